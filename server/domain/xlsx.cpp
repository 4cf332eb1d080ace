#include "server/domain/xlsx.h"

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::xlsx {

struct Writer::State {
    QTemporaryDir dir;
    QByteArray path;
    QByteArray tmp;
    lxw_workbook *book = nullptr;
    lxw_worksheet *sheet = nullptr;
    int rows = 0;
};

Writer::Writer(const QString &sheetName, const QList<Column> &columns)
    : m_state(std::make_unique<State>())
{
    State &s = *m_state;
    // This libxlsxwriter writes to a file only: a private temporary one.
    if (!s.dir.isValid())
        return;
    s.path = QFile::encodeName(s.dir.filePath(u"export.xlsx"_s));
    s.tmp = QFile::encodeName(s.dir.path());
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    options.tmpdir = s.tmp.data();
    s.book = workbook_new_opt(s.path.constData(), &options);
    if (!s.book)
        return;
    s.sheet = workbook_add_worksheet(s.book, sheetName.toUtf8().constData());
    lxw_format *bold = workbook_add_format(s.book);
    format_set_bold(bold);
    for (int c = 0; c < columns.size(); ++c) {
        worksheet_set_column(s.sheet, lxw_col_t(c), lxw_col_t(c), columns[c].width, nullptr);
        worksheet_write_string(s.sheet, 0, lxw_col_t(c), columns[c].title.toUtf8().constData(), bold);
    }
}

Writer::~Writer()
{
    if (m_state->book)
        workbook_close(m_state->book);
}

void Writer::add(const QVariantList &row)
{
    State &s = *m_state;
    if (!s.sheet)
        return;
    const lxw_row_t at = lxw_row_t(++s.rows);
    for (int c = 0; c < row.size(); ++c) {
        const QVariant &v = row[c];
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::Double:
            worksheet_write_number(s.sheet, at, lxw_col_t(c), v.toDouble(), nullptr);
            break;
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            break;
        default:
            worksheet_write_string(s.sheet, at, lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
        }
    }
}

int Writer::rows() const
{
    return m_state->rows;
}

std::optional<QByteArray> Writer::finish()
{
    State &s = *m_state;
    if (!s.book)
        return std::nullopt;
    const lxw_error closed = workbook_close(s.book);
    s.book = nullptr;
    s.sheet = nullptr;
    if (closed != LXW_NO_ERROR)
        return std::nullopt;
    QFile f(QString::fromLocal8Bit(s.path));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

} // namespace mercavo::server::xlsx
