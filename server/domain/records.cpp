/*
 * Converts between stored rows and the JSON records sent to clients. Money, quantities and base
 * quantities are stored as scaled integers and go out as Decimal turned into double. JSON columns
 * hold compact text written by jsonColumn. A ColumnMap pairs each wire key with an SQL expression
 * and a Wire kind: its select list names every expression by its key, and record() or
 * recordsJson() then read the row by those same keys. The records namespace builds one map per
 * kind of record on first use and hands it out by reference.
 */
#include "server/domain/records.h"

#include "server/domain/jsontext.h"

#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

// When toScaled gives no value (a figure it cannot hold at `places`), 0 is stored instead of
// failing.
qint64 scaled(const Decimal &value, int places)
{
    return value.toScaled(places).value_or(0);
}

// toLongLong gives 0 for a null or non-numeric value, so an absent figure reads as zero.
Decimal unscaled(const QVariant &stored, int places)
{
    return Decimal::fromScaled(stored.toLongLong(), places);
}

QJsonValue jsonNumber(const Decimal &value)
{
    // Shortest text → double is exact for the 15 digits a stored figure has.
    return QJsonValue(value.toDouble());
}

// Anything other than an array or an object, null included, is stored as an empty list. The column
// therefore always holds a JSON document.
QString jsonColumn(const QJsonValue &value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return u"[]"_s;
}

ColumnMap::ColumnMap(std::initializer_list<Column> columns)
    : ColumnMap(QList<Column>(columns))
{
}

ColumnMap::ColumnMap(QList<Column> columns)
    : m_columns(std::move(columns))
{
    QStringList parts;
    for (Column &c : m_columns) {
        // An empty expression means the table's own column of the same name. Key "name" becomes
        // t.name AS "name", while {desc, t.description} becomes t.description AS "desc".
        if (c.column.isEmpty())
            c.column = u"t."_s + c.key;
        // Quoted: some wire keys ("desc", "values") are SQL words.
        parts.append(c.column + u" AS \""_s + c.key + u'"');
    }
    // The select list keeps the column order. recordsJson writes its keys in that same order.
    m_select = parts.join(u", "_s);
}

// A key the row lacks reads as a null QVariant and then follows the null rule of its kind.
QJsonObject ColumnMap::record(const Row &row) const
{
    QJsonObject o;
    for (const Column &c : m_columns) {
        const QVariant v = row.value(c.key);
        switch (c.kind) {
        case Wire::Text:
            // Each kind fixes how a null column reads. Text gives "" and Int or Time give 0; only
            // NullableInt keeps null.
            o.insert(c.key, v.isNull() ? QString() : v.toString());
            break;
        case Wire::Int:
        case Wire::Time:
            o.insert(c.key, v.toLongLong());
            break;
        case Wire::NullableInt:
            o.insert(c.key, v.isNull() ? QJsonValue() : QJsonValue(v.toLongLong()));
            break;
        case Wire::Money:
            // Money, Quantity and BaseQty differ only in how many places the stored integer is
            // scaled by.
            o.insert(c.key, jsonNumber(unscaled(v, kMoneyPlaces)));
            break;
        case Wire::Quantity:
            o.insert(c.key, jsonNumber(unscaled(v, kQuantityPlaces)));
            break;
        case Wire::BaseQty:
            o.insert(c.key, jsonNumber(unscaled(v, kBaseQtyPlaces)));
            break;
        case Wire::Json: {
            // Broken or empty text parses to a null document, whose array() is empty, so such a
            // column goes out as []. A stored object stays an object.
            const QJsonDocument doc = QJsonDocument::fromJson(v.toString().toUtf8());
            o.insert(c.key, doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
            break;
        }
        }
    }
    return o;
}

QJsonArray ColumnMap::records(const QList<Row> &rows) const
{
    QJsonArray out;
    for (const Row &r : rows)
        out.append(record(r));
    return out;
}

// Writes the same records as record() straight into JSON text, without building QJsonObject. Each
// Wire case below must stay in step with the matching case in record(), or the two kinds of answer
// differ.
QByteArray ColumnMap::recordsJson(
    const QList<Row> &rows, const std::function<void(qsizetype i, QByteArray &out)> &extra) const
{
    QByteArray out;
    // The reservation is an estimate of 1 KiB per row plus the two brackets; the buffer still
    // grows if rows are larger.
    out.reserve(rows.size() * 1024 + 2);
    out.append('[');
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &row = rows.at(i);
        // Every row after the first opens with a comma, so an empty list gives [].
        out.append(i == 0 ? "{" : ",{");
        bool first = true;
        for (const Column &c : m_columns) {
            if (!first)
                out.append(',');
            first = false;
            jsontext::appendKey(out, c.key);
            const QVariant v = row.value(c.key);
            switch (c.kind) {
            case Wire::Text:
                jsontext::appendString(out, v.isNull() ? QString() : v.toString());
                break;
            case Wire::Int:
            case Wire::Time:
                jsontext::appendInteger(out, v.toLongLong());
                break;
            case Wire::NullableInt:
                if (v.isNull())
                    out.append("null", 4);
                else
                    jsontext::appendInteger(out, v.toLongLong());
                break;
            case Wire::Money:
                jsontext::appendValue(out, jsonNumber(unscaled(v, kMoneyPlaces)));
                break;
            case Wire::Quantity:
                jsontext::appendValue(out, jsonNumber(unscaled(v, kQuantityPlaces)));
                break;
            case Wire::BaseQty:
                jsontext::appendValue(out, jsonNumber(unscaled(v, kBaseQtyPlaces)));
                break;
            case Wire::Json: {
                // Stored by jsonColumn: copied as it is when whole, else read
                // as record() reads it (an empty list for broken text).
                const QByteArray text = v.toString().toUtf8();
                if (jsontext::isDocument(text)) {
                    out.append(text);
                } else {
                    const QJsonDocument doc = QJsonDocument::fromJson(text);
                    jsontext::appendValue(out, doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
                }
                break;
            }
            }
        }
        // `extra` runs after the row's own columns and before its closing brace, and gets the row
        // index. Whatever it appends must start with its own comma when the map has any columns.
        if (extra)
            extra(i, out);
        out.append('}');
    }
    out.append(']');
    return out;
}

namespace records {

const ColumnMap &company()
{
    // Each map is a function-local static. C++ builds it once, on the first call, even when
    // several threads call at the same time. Later calls share the same object by reference.
    static const ColumnMap m{
        {u"_id"_s},
        {u"name"_s},
        {u"trade"_s, {}, Wire::NullableInt},
        {u"contact"_s},
        {u"telephone"_s},
        {u"address"_s},
        {u"admin_name"_s},
        {u"create_time"_s, {}, Wire::Time},
    };
    return m;
}

const ColumnMap &warehouse()
{
    static const ColumnMap m{
        {u"_id"_s},
        {u"name"_s},
        {u"remark"_s},
        {u"state"_s, {}, Wire::Int},
        {u"create_time"_s, {}, Wire::Time},
    };
    return m;
}

const ColumnMap &supplier()
{
    static const ColumnMap m{
        {u"_id"_s},
        {u"name"_s},
        {u"code"_s},
        {u"remark"_s},
        {u"state"_s, {}, Wire::Int},
        {u"contact"_s},
        {u"telephone"_s},
        {u"address"_s},
        {u"location"_s},
        {u"qq"_s},
        {u"weixin"_s},
        {u"email"_s},
        {u"postal"_s},
        {u"create_time"_s, {}, Wire::Time},
    };
    return m;
}

const ColumnMap &category()
{
    static const ColumnMap m{{u"_id"_s}, {u"name"_s}, {u"pid"_s}, {u"sort"_s, {}, Wire::Int}};
    return m;
}

const ColumnMap &brand()
{
    static const ColumnMap m{{u"_id"_s}, {u"brand_name"_s}, {u"sort"_s, {}, Wire::Int}};
    return m;
}

const ColumnMap &unit()
{
    static const ColumnMap m{{u"_id"_s}, {u"name"_s}, {u"sort"_s, {}, Wire::Int}};
    return m;
}

const ColumnMap &property()
{
    // The wire key values reads the column t.value_list as JSON.
    static const ColumnMap m{{u"_id"_s}, {u"code"_s}, {u"name"_s}, {u"values"_s, u"t.value_list"_s, Wire::Json}};
    return m;
}

const ColumnMap &goods()
{
    // goods_id repeats t._id under a second key, and desc reads t.description.
    static const ColumnMap m{
        {u"_id"_s},
        {u"goods_id"_s, u"t._id"_s},
        {u"name"_s},
        {u"code"_s},
        {u"img"_s},
        {u"imgs"_s, {}, Wire::Json},
        {u"cids"_s, {}, Wire::Json},
        {u"cid"_s},
        {u"unit"_s},
        {u"unit_list"_s, {}, Wire::Json},
        {u"unit_desc"_s},
        {u"spec"_s},
        {u"spec_list"_s, {}, Wire::Json},
        {u"sku_datas"_s, {}, Wire::Json},
        {u"price"_s, {}, Wire::Money},
        {u"market_price"_s, {}, Wire::Money},
        {u"bid_price"_s, {}, Wire::Money},
        {u"min_price"_s, {}, Wire::Money},
        {u"price_range_text"_s},
        {u"unit_prices"_s, {}, Wire::Json},
        {u"brand_id"_s},
        {u"brand_name"_s},
        {u"weight"_s, {}, Wire::Quantity},
        {u"warranty"_s, {}, Wire::Quantity},
        {u"supplier_id"_s},
        {u"supplier_name"_s},
        {u"producer"_s},
        {u"state"_s, {}, Wire::Int},
        {u"remark"_s},
        {u"desc"_s, u"t.description"_s},
        {u"create_time"_s, {}, Wire::Time},
        {u"update_time"_s, {}, Wire::Time},
    };
    return m;
}

const ColumnMap &store()
{
    // area_ids here is the same JSON text that scope::stores matches with LIKE.
    static const ColumnMap m{
        {u"_id"_s},
        {u"name"_s},
        {u"code"_s},
        {u"area_id"_s},
        {u"area_ids"_s, {}, Wire::Json},
        {u"area_name"_s},
        {u"sale_mid"_s},
        {u"state"_s, {}, Wire::Int},
        {u"remark"_s},
        {u"sale_grade"_s, {}, Wire::Int},
        {u"max_debt_amount"_s, {}, Wire::Money},
        {u"contact"_s},
        {u"telephone"_s},
        {u"address"_s},
        {u"location"_s},
        {u"qq"_s},
        {u"weixin"_s},
        {u"email"_s},
        {u"postal"_s},
        {u"create_time"_s, {}, Wire::Time},
    };
    return m;
}

const ColumnMap &storeSimple()
{
    static const ColumnMap m{
        {u"_id"_s},
        {u"name"_s},
        {u"contact"_s},
        {u"telephone"_s},
        {u"address"_s},
        {u"sale_grade"_s, {}, Wire::Int},
    };
    return m;
}

const ColumnMap &area()
{
    static const ColumnMap m{{u"_id"_s}, {u"name"_s}, {u"parent_id"_s}};
    return m;
}

namespace {

// What every order document carries: number, date, state, lines, the goods
// count under three names, totals, what is still to be settled, settlement
// and stock links, approval and making.
QList<Column> documentColumns(QList<Column> own)
{
    // The common columns come first and `own` is appended after them; keys in `own` are not
    // checked against these. Three keys read t.goods_total_count, and should_settle_money is the
    // order total itself.
    QList<Column> c{
        {u"_id"_s},
        {u"orders_no"_s},
        {u"orders_date"_s, {}, Wire::Time},
        {u"orders_type"_s, {}, Wire::Int},
        {u"state"_s, {}, Wire::Int},
        {u"sale_manid"_s},
        {u"sales_name"_s},
        {u"orders_goods"_s, {}, Wire::Json},
        {u"goods_total_count"_s, {}, Wire::Quantity},
        {u"total_goods_count"_s, u"t.goods_total_count"_s, Wire::Quantity},
        {u"orders_goods_count"_s, u"t.goods_total_count"_s, Wire::Quantity},
        {u"goods_original_money"_s, {}, Wire::Money},
        {u"goods_discount_money"_s, {}, Wire::Money},
        {u"goods_total_money"_s, {}, Wire::Money},
        {u"orders_extend_fee"_s, {}, Wire::Money},
        {u"orders_discount_money"_s, {}, Wire::Money},
        {u"orders_total_money"_s, {}, Wire::Money},
        {u"should_settle_money"_s, u"t.orders_total_money"_s, Wire::Money},
        {u"unsettle_money"_s,
            u"CASE WHEN t.orders_total_money - t.settle_money - t.settle_chargeoff_money > 0 "
            "THEN t.orders_total_money - t.settle_money - t.settle_chargeoff_money ELSE 0 END"_s,
            Wire::Money},
        {u"orders_remark"_s},
        {u"remark"_s, u"t.orders_remark"_s},
        {u"create_remark"_s},
        {u"settle_state"_s, {}, Wire::Int},
        {u"settle_money"_s, {}, Wire::Money},
        {u"settle_discount_money"_s, {}, Wire::Money},
        {u"settle_chargeoff_money"_s, {}, Wire::Money},
        {u"settle_orders_ids"_s, {}, Wire::Json},
        {u"stock_ids"_s, {}, Wire::Json},
        {u"rel_stock_id"_s},
        {u"warehouse_id"_s},
        {u"approved_uid"_s},
        {u"approved_uname"_s},
        {u"approved_time"_s, {}, Wire::Time},
        {u"create_uid"_s},
        {u"create_uname"_s},
        {u"create_time"_s, {}, Wire::Time},
        {u"update_time"_s, {}, Wire::Time},
    };
    // unsettle_money above is the order total less settle_money and settle_chargeoff_money,
    // floored at zero in SQL. A total of 100.00 with 80.00 settled and 30.00 charged off gives
    // -10.00, which is sent as 0. The subtraction runs on the scaled integers, so no rounding
    // enters.
    c.append(own);
    return c;
}

} // namespace

// A sales order with the aliases the pages read: the customer also as
// store_id / store.
const ColumnMap &salesOrder()
{
    // orders_kind is the SQL literal 'sales', so every sales record carries its kind as text.
    // store_id and store repeat receiver_id and receiver under the names the pages read.
    static const ColumnMap m(documentColumns({
        {u"receiver_id"_s},
        {u"receiver"_s, {}, Wire::Json},
        {u"store_id"_s, u"t.receiver_id"_s},
        {u"store"_s, u"t.receiver"_s, Wire::Json},
        {u"prepare_id"_s},
        {u"orders_identifys"_s, {}, Wire::Json},
        {u"orders_kind"_s, u"'sales'"_s},
    }));
    return m;
}

// A purchase order: the supplier and its copy.
const ColumnMap &purchaseOrder()
{
    // Same common columns as a sales order; orders_kind is the literal 'purchase'.
    static const ColumnMap m(documentColumns({
        {u"supplier_id"_s},
        {u"supplier"_s, {}, Wire::Json},
        {u"orders_kind"_s, u"'purchase'"_s},
    }));
    return m;
}

const ColumnMap &stockRecord()
{
    // A blank rel_extend is turned into '{}' in SQL. Without this, an empty column would go out as
    // the [] that record() makes of empty Json text, instead of an object.
    static const ColumnMap m{
        {u"_id"_s},
        {u"opt_no"_s},
        {u"opt_time"_s, {}, Wire::Time},
        {u"opt_type"_s, {}, Wire::Int},
        {u"warehouse_id"_s},
        {u"warehouse_name"_s},
        {u"rel_extend"_s, u"CASE WHEN t.rel_extend = '' THEN '{}' ELSE t.rel_extend END"_s, Wire::Json},
        {u"goods_total_count"_s, {}, Wire::Quantity},
        {u"goods_total_money"_s, {}, Wire::Money},
        {u"total_price"_s, {}, Wire::Money},
        {u"rel_orders_id"_s},
        {u"rel_orders_no"_s},
        {u"rel_orders_type"_s},
        {u"state"_s, {}, Wire::Int},
        {u"remark"_s},
        {u"create_uname"_s},
        {u"create_time"_s, {}, Wire::Time},
    };
    return m;
}

const ColumnMap &stockRecordLine()
{
    static const ColumnMap m{
        {u"goods_id"_s},
        {u"goods_sku_id"_s},
        {u"goods_no"_s},
        {u"goods_img"_s},
        {u"goods_name"_s},
        {u"goods_spec"_s},
        {u"goods_unit"_s},
        {u"goods_cnt"_s, {}, Wire::Quantity},
        {u"goods_price"_s, {}, Wire::Money},
        {u"total_money"_s, {}, Wire::Money},
        {u"scale"_s, {}, Wire::Quantity},
        {u"base_cnt"_s, {}, Wire::BaseQty},
        {u"cost_price"_s, {}, Wire::Money},
        {u"remark"_s},
    };
    return m;
}

const ColumnMap &stockGoods()
{
    static const ColumnMap m{
        {u"_id"_s},
        {u"goods_id"_s, u"t._id"_s},
        {u"name"_s},
        {u"code"_s},
        {u"img"_s},
        {u"spec"_s},
        {u"spec_list"_s, {}, Wire::Json},
        {u"unit"_s},
        {u"unit_list"_s, {}, Wire::Json},
        {u"sku_datas"_s, {}, Wire::Json},
        {u"price"_s, {}, Wire::Money},
        {u"state"_s, {}, Wire::Int},
    };
    return m;
}

const ColumnMap &stockSku()
{
    // The b, s and w columns come from tables the query must join under those aliases. COALESCE
    // gives an empty name when no s or w row matches. cost_price is read from b, not from the
    // goods row.
    static const ColumnMap m{
        {u"_id"_s},
        {u"goods_id"_s, u"t._id"_s},
        {u"name"_s},
        {u"code"_s},
        {u"img"_s},
        {u"spec"_s},
        {u"spec_list"_s, {}, Wire::Json},
        {u"unit"_s},
        {u"sku_datas"_s, {}, Wire::Json},
        {u"price"_s, {}, Wire::Money},
        {u"state"_s, {}, Wire::Int},
        {u"sku_id"_s, u"b.sku_id"_s},
        {u"sku_name"_s, u"COALESCE(s.name, '')"_s},
        {u"warehouse_id"_s, u"b.warehouse_id"_s},
        {u"warehouse_name"_s, u"COALESCE(w.name, '')"_s},
        {u"remain_count"_s, u"b.remain_count"_s, Wire::BaseQty},
        {u"cost_price"_s, u"b.cost_price"_s, Wire::Money},
    };
    return m;
}

// PAYMENT_TYPES: the account a receipt went into, the way a payment went.
static QString accountNameSql()
{
    // Maps each listed t.account_type code to a fixed label and any other code to a catch-all
    // label. This runs in SQL, so the label comes out of the select list like any other column.
    return u"CASE t.account_type WHEN 10 THEN '微信支付' WHEN 11 THEN '支付宝支付' WHEN 12 THEN '现金支付' "
           "WHEN 13 THEN '银行转账' WHEN 14 THEN '银行支票' ELSE '其他' END"_s;
}

// The kind of source order a settlement kind settles.
static QString refOrdersTypeSql()
{
    // Several settle_type codes share one order kind; an unlisted code gives an empty string.
    return u"CASE t.settle_type WHEN 10 THEN 'sales' WHEN 30 THEN 'sales' WHEN 11 THEN 'sales-refund' "
           "WHEN 20 THEN 'purchase' WHEN 40 THEN 'purchase' WHEN 21 THEN 'purchase-refund' ELSE '' END"_s;
}

// A receipt or payment: the number, date, amount, account and party under
// the names its pages read, which differ only in their prefixes ("receipt_"
// and "payer_" for money in, "payment_" and "payee_" for money out; the
// editor sends them as orders_no, orders_date, account_id); the approver
// under both spellings.
static QList<Column> settleColumns(const QString &doc, const QString &party)
{
    // For receiptOrder, doc "receipt" and party "payer" give receipt_no from t.settle_no,
    // receipt_money from t.money and payer_id from t.party_id. approved_name is also sent as
    // approved_uname.
    return {
        {u"_id"_s},
        {doc + u"_no"_s, u"t.settle_no"_s},
        {doc + u"_date"_s, u"t.settle_date"_s, Wire::Time},
        {u"settle_type"_s, {}, Wire::Int},
        {u"refOrdersType"_s, refOrdersTypeSql()},
        {doc + u"_money"_s, u"t.money"_s, Wire::Money},
        {u"discount_money"_s, {}, Wire::Money},
        {doc + u"_type"_s, u"t.account_type"_s, Wire::Int},
        {u"account_name"_s, accountNameSql()},
        {party + u"_type"_s, u"t.party_type"_s, Wire::Int},
        {party + u"_id"_s, u"t.party_id"_s},
        {party + u"_name"_s, u"t.party_name"_s},
        {u"remark"_s},
        {u"state"_s, {}, Wire::Int},
        {u"create_uid"_s},
        {u"create_uname"_s},
        {u"create_time"_s, {}, Wire::Time},
        {u"approved_name"_s},
        {u"approved_uname"_s, u"t.approved_name"_s},
        {u"approved_time"_s, {}, Wire::Time},
    };
}

const ColumnMap &receiptOrder()
{
    // Receipts and payments read the same columns and differ only in their key prefixes.
    static const ColumnMap m(settleColumns(u"receipt"_s, u"payer"_s));
    return m;
}

const ColumnMap &paymentOrder()
{
    static const ColumnMap m(settleColumns(u"payment"_s, u"payee"_s));
    return m;
}

// A source order settled by a receipt or payment: the order as it stood when
// the row was made, this row's amount and discount share, and the order's
// settlement state after the row was booked.
const ColumnMap &settleRow()
{
    // orders_type is sent as Text here, and settle_discount_money reads t.discount_share.
    static const ColumnMap m{
        {u"orders_id"_s},
        {u"orders_no"_s},
        {u"orders_date"_s, {}, Wire::Time},
        {u"orders_type"_s},
        {u"orders_goods_cnt"_s, {}, Wire::Quantity},
        {u"orders_total_money"_s, {}, Wire::Money},
        {u"should_settle_money"_s, u"t.orders_total_money"_s, Wire::Money},
        {u"settle_money"_s, {}, Wire::Money},
        {u"settle_discount_money"_s, u"t.discount_share"_s, Wire::Money},
        {u"settle_state"_s, {}, Wire::Int},
        {u"remark"_s},
    };
    return m;
}

const ColumnMap &member()
{
    // The list fields (departments, roles, permissions, warehouses, areas) are JSON columns and go
    // out as lists or objects. warehouse_ids and area_ids are the columns scope reads through
    // memberList.
    static const ColumnMap m{
        {u"_id"_s},
        {u"member_name"_s},
        {u"member_mobile"_s},
        {u"member_code"_s},
        {u"department_ids"_s, {}, Wire::Json},
        {u"telephone"_s},
        {u"email"_s},
        {u"state"_s, {}, Wire::Int},
        {u"remark"_s},
        {u"role_ids"_s, {}, Wire::Json},
        {u"role_name"_s},
        {u"permissions"_s, {}, Wire::Json},
        {u"warehouse_ids"_s, {}, Wire::Json},
        {u"area_ids"_s, {}, Wire::Json},
        {u"area_names"_s, {}, Wire::Json},
        {u"create_time"_s, {}, Wire::Time},
    };
    return m;
}

const ColumnMap &role()
{
    static const ColumnMap m{
        {u"_id"_s},
        {u"role_name"_s},
        {u"remark"_s},
        {u"state"_s, {}, Wire::Int},
        {u"permission"_s, {}, Wire::Json},
        {u"create_time"_s, {}, Wire::Time},
    };
    return m;
}

} // namespace records

} // namespace mercavo::server
