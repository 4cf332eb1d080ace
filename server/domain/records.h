#pragma once
// Stored rows as the records the client reads: one column map per entity,
// the only place that knows how a column becomes a wire field. Numbers are
// stored as scaled integers and come out as exact JSON numbers: money in
// tenths of a cent (1250.5 cents), quantities in hundredths, base-unit stock
// quantities in ten-thousandths.
#include "common/decimal.h"
#include "server/storage/database.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

namespace mercavo::server {

enum class Wire {
    Text,     // text column → string ("" for null)
    Int,      // integer → number
    Time,     // ms since epoch → number
    Money,    // tenths of a cent → cents
    Quantity, // hundredths → quantity
    BaseQty,  // ten-thousandths → base units
    Json,     // JSON text → list or record
    NullableInt, // integer or null
};

// Scale of each stored number kind (decimal places kept).
constexpr int kMoneyPlaces = 1;
constexpr int kQuantityPlaces = 2;
constexpr int kBaseQtyPlaces = 4;

// A decimal as the scaled integer a column stores (0 for NaN or overflow,
// which the payload reader has already refused).
qint64 scaled(const Decimal &value, int places);
Decimal unscaled(const QVariant &stored, int places);
// JSON number of an exact decimal.
QJsonValue jsonNumber(const Decimal &value);
// JSON text of a list or record for a JSON column.
QString jsonColumn(const QJsonValue &value);

struct Column {
    Column(QString k, QString c = {}, Wire w = Wire::Text)
        : key(std::move(k))
        , column(std::move(c))
        , kind(w)
    {
    }
    QString key;    // wire field
    QString column; // SQL expression over the table alias "t" ("t.name"); empty: "t." + key
    Wire kind = Wire::Text;
};

class ColumnMap {
public:
    ColumnMap(std::initializer_list<Column> columns);
    explicit ColumnMap(QList<Column> columns);

    // The select list: every column as its wire key.
    const QString &selectList() const { return m_select; }
    QJsonObject record(const Row &row) const;
    QJsonArray records(const QList<Row> &rows) const;
    // The same records as JSON text (an array), written without building
    // them as objects: for list answers (see Reply::listJson). `extra`, when
    // given, appends fields of row i to its record, each as `,"key":value`.
    QByteArray recordsJson(
        const QList<Row> &rows, const std::function<void(qsizetype i, QByteArray &out)> &extra = {}) const;
    const QList<Column> &columns() const { return m_columns; }

private:
    QList<Column> m_columns;
    QString m_select;
};

// The entities' maps. Tables are read under the alias "t".
namespace records {
const ColumnMap &company();
const ColumnMap &warehouse();
const ColumnMap &supplier();
const ColumnMap &category();
const ColumnMap &brand();
const ColumnMap &unit();
const ColumnMap &property();
const ColumnMap &goods();
const ColumnMap &store();
const ColumnMap &storeSimple(); // the customer picker's rows
const ColumnMap &area();
const ColumnMap &salesOrder();
const ColumnMap &purchaseOrder();
const ColumnMap &stockRecord(); // without its lines (see stockRecordLine)
const ColumnMap &stockRecordLine();
// Rows of the stock pages before their figures are added: the goods, and
// (stockSku) its balance b in warehouse w with the SKU s.
const ColumnMap &stockGoods();
const ColumnMap &stockSku();
const ColumnMap &receiptOrder();
const ColumnMap &paymentOrder();
const ColumnMap &settleRow(); // a source order of a receipt or payment (table settle_rows)
const ColumnMap &member();
const ColumnMap &role();
} // namespace records

} // namespace mercavo::server
