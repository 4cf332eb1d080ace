#pragma once
// Spreadsheets for exports: one sheet, a bold header row and text (inline
// strings) or number cells, written as a real .xlsx row by row: each row's
// markup is deflated into the file as it comes, so a large export holds the
// compressed file and a piece of markup, never the rows.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

namespace mercavo::server::xlsx {

struct Column {
    QString title;
    double width = 16; // in characters
};

class Writer {
public:
    Writer(const QString &sheetName, const QList<Column> &columns);
    ~Writer();
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // Cells are QString (text) or numbers (int, qint64, double); null: empty.
    void add(const QVariantList &row);
    int rows() const;
    // The workbook's bytes; nothing when it could not be written.
    std::optional<QByteArray> finish();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace mercavo::server::xlsx
