#pragma once
// Spreadsheets for exports: one sheet, a bold header row and text or number
// cells, written as a real .xlsx (libxlsxwriter) row by row: rows go to a
// private temporary file as they are added, so a large export holds no more
// than one row in memory until the finished file is read back.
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
