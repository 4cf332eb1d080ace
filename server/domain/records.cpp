#include "server/domain/records.h"

#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

qint64 scaled(const Decimal &value, int places)
{
    return value.toScaled(places).value_or(0);
}

Decimal unscaled(const QVariant &stored, int places)
{
    return Decimal::fromScaled(stored.toLongLong(), places);
}

QJsonValue jsonNumber(const Decimal &value)
{
    // Shortest text → double is exact for the 15 digits a stored figure has.
    return QJsonValue(value.toDouble());
}

QString jsonColumn(const QJsonValue &value)
{
    if (value.isArray())
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    if (value.isObject())
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    return u"[]"_s;
}

ColumnMap::ColumnMap(std::initializer_list<Column> columns)
    : m_columns(columns)
{
    QStringList parts;
    for (Column &c : m_columns) {
        if (c.column.isEmpty())
            c.column = u"t."_s + c.key;
        // Quoted: some wire keys ("desc", "values") are SQL words.
        parts.append(c.column + u" AS \""_s + c.key + u'"');
    }
    m_select = parts.join(u", "_s);
}

QJsonObject ColumnMap::record(const Row &row) const
{
    QJsonObject o;
    for (const Column &c : m_columns) {
        const QVariant v = row.value(c.key);
        switch (c.kind) {
        case Wire::Text:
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
            o.insert(c.key, jsonNumber(unscaled(v, kMoneyPlaces)));
            break;
        case Wire::Quantity:
            o.insert(c.key, jsonNumber(unscaled(v, kQuantityPlaces)));
            break;
        case Wire::BaseQty:
            o.insert(c.key, jsonNumber(unscaled(v, kBaseQtyPlaces)));
            break;
        case Wire::Json: {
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

namespace records {

const ColumnMap &company()
{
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
        {u"_id"_s}, {u"name"_s}, {u"remark"_s}, {u"state"_s, {}, Wire::Int}, {u"create_time"_s, {}, Wire::Time},
    };
    return m;
}

const ColumnMap &supplier()
{
    static const ColumnMap m{
        {u"_id"_s},       {u"name"_s},     {u"code"_s},   {u"remark"_s}, {u"state"_s, {}, Wire::Int},
        {u"contact"_s},   {u"telephone"_s}, {u"address"_s}, {u"location"_s}, {u"qq"_s},
        {u"weixin"_s},    {u"email"_s},    {u"postal"_s}, {u"create_time"_s, {}, Wire::Time},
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
    static const ColumnMap m{{u"_id"_s}, {u"code"_s}, {u"name"_s}, {u"values"_s, u"t.value_list"_s, Wire::Json}};
    return m;
}

const ColumnMap &goods()
{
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

} // namespace records

} // namespace mercavo::server
