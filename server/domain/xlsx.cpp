#include "server/domain/xlsx.h"

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::xlsx {

std::optional<QByteArray> sheet(const QString &sheetName, const QList<Column> &columns, const QList<QVariantList> &rows)
{
    // This libxlsxwriter writes to a file only: a private temporary one.
    QTemporaryDir dir;
    if (!dir.isValid())
        return std::nullopt;
    const QByteArray path = QFile::encodeName(dir.filePath(u"export.xlsx"_s));
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE; // rows go to disk as they are written
    const QByteArray tmp = QFile::encodeName(dir.path());
    options.tmpdir = const_cast<char *>(tmp.constData());
    lxw_workbook *book = workbook_new_opt(path.constData(), &options);
    if (!book)
        return std::nullopt;
    lxw_worksheet *ws = workbook_add_worksheet(book, sheetName.toUtf8().constData());
    lxw_format *bold = workbook_add_format(book);
    format_set_bold(bold);
    for (int c = 0; c < columns.size(); ++c) {
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), columns[c].width, nullptr);
        worksheet_write_string(ws, 0, lxw_col_t(c), columns[c].title.toUtf8().constData(), bold);
    }
    for (int r = 0; r < rows.size(); ++r) {
        const QVariantList &row = rows[r];
        for (int c = 0; c < row.size(); ++c) {
            const QVariant &v = row[c];
            const lxw_row_t at = lxw_row_t(r + 1);
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::Double:
                worksheet_write_number(ws, at, lxw_col_t(c), v.toDouble(), nullptr);
                break;
            default:
                worksheet_write_string(ws, at, lxw_col_t(c), v.toString().toUtf8().constData(), nullptr);
            }
        }
    }
    if (workbook_close(book) != LXW_NO_ERROR)
        return std::nullopt;
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

} // namespace mercavo::server::xlsx
