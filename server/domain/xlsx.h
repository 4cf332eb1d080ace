#pragma once
// Spreadsheets for exports: one sheet, a bold header row and text or number
// cells, written as a real .xlsx (libxlsxwriter).
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace mercavo::server::xlsx {

struct Column {
    QString title;
    double width = 16; // in characters
};

// The workbook's bytes; nothing when it could not be written. Cells are
// QString (text) or numbers (int, qint64, double).
std::optional<QByteArray> sheet(
    const QString &sheetName, const QList<Column> &columns, const QList<QVariantList> &rows);

} // namespace mercavo::server::xlsx
