/*
 * Turns a member's permission codes and their own member row into read limits: SQL conditions on
 * alias t for documents and customers, lists of warehouse ids, and names of price fields to blank.
 * Each Condition carries its SQL and its bound values together, in the shape CompanyQuery::where
 * takes. hidePrices then sets the named fields to null in an answer's JSON.
 */
#include "server/domain/readscope.h"

#include "server/domain/query.h"
#include "server/domain/stockledger.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::scope {

namespace {

const QString kQueryOrdersAll = u"query-orders-all"_s;

QStringList memberList(Database &db, const Membership &m, const QString &column)
{
    // The column name is pasted into the SQL text, so only the fixed names used below may reach
    // it. The row must match both the member id and the company. A missing member row gives an
    // empty list, which the callers here read as no limit.
    auto row = db.selectOne(
        u"SELECT "_s + column + u" AS v FROM members WHERE _id = ? AND company_id = ?"_s, {m.memberId, m.companyId});
    return row ? jsonList(row->value(u"v"_s)) : QStringList();
}

} // namespace

Condition documents(const Membership &m, const QString &queryAllCode)
{
    // Holding either code lifts the limit entirely: the empty Condition adds nothing to the query.
    if (m.holdsAny({kQueryOrdersAll, queryAllCode}))
        return {};
    return {u"(t.create_uid = ? OR t.sale_manid = ?)"_s, {m.uid, m.memberId}};
}

bool mayReadDocument(
    const Membership &m, const QString &queryAllCode, const QString &createUid, const QString &saleManid)
{
    if (m.holdsAny({kQueryOrdersAll, queryAllCode}))
        return true;
    // The emptiness check keeps a document with no salesperson from matching a member whose
    // memberId is also empty. create_uid is compared as it is.
    return createUid == m.uid || (!saleManid.isEmpty() && saleManid == m.memberId);
}

Condition stores(Database &db, const Membership &m)
{
    if (m.isAdmin)
        return {};
    Condition c;
    QStringList parts;
    // The two parts are joined with AND. A member without the all-codes but with areas sees only
    // their own customers that also lie in one of the areas. With the codes, the areas alone
    // narrow the list. With neither, the SQL stays empty.
    if (!m.holdsAny({u"query-store-all"_s, u"store-query-all"_s})) {
        parts.append(u"(t.sale_mid = ? OR t.create_uid = ?)"_s);
        c.args << m.memberId << m.uid;
    }
    const QStringList areas = memberList(db, m, u"area_ids"_s);
    if (!areas.isEmpty()) {
        // area_ids is the customer's path (province, city, district) as JSON
        // text; the member's area may be any level of it.
        QStringList any;
        for (const QString &a : areas) {
            any.append(u"t.area_ids LIKE ? ESCAPE '\\'"_s);
            // The quotes around the id make it match one whole element of the JSON text. For area
            // "a1", the pattern %"a1"% matches ["p","a1"] but not ["p","a12"]. Escaping makes a %
            // or _ inside an id match itself.
            c.args.append(QString(u"%\""_s + likeEscaped(a) + u"\"%"_s));
        }
        parts.append(u'(' + any.join(u" OR "_s) + u')');
    }
    c.sql = parts.join(u" AND "_s);
    return c;
}

QStringList salesWarehouses(Database &db, const Membership &m)
{
    if (m.isAdmin)
        return {};
    return memberList(db, m, u"warehouse_ids"_s);
}

QStringList stockWarehouses(Database &db, const Membership &m)
{
    if (m.isAdmin)
        return {};
    return memberList(db, m, u"warehouse_ids"_s);
}

QStringList hiddenPriceFields(const Membership &m)
{
    if (m.isAdmin)
        return {};
    QStringList fields;
    if (!m.codes.contains(u"bid-price"_s))
        fields << u"bid_price"_s;
    if (!m.codes.contains(u"cost-price"_s))
        fields << u"cost_price"_s << u"cost_amount"_s << u"profit_amount"_s << u"profit_rate"_s << u"sales_total_cost"_s
               << u"sales_profit_amount"_s << u"sales_profit_rate"_s;
    return fields;
}

QStringList hiddenMovementFields(const Membership &m, int optType)
{
    // Sales and sales-return movements are never narrowed here. For every other movement, either
    // bid-price or cost-price is enough to see all four figures.
    if (m.isAdmin || optType == stockkind::Sales || optType == stockkind::SalesReturn
        || m.holdsAny({u"bid-price"_s, u"cost-price"_s}))
        return {};
    return {u"goods_price"_s, u"total_money"_s, u"goods_total_money"_s, u"total_price"_s};
}

QStringList hiddenPurchaseFields(const Membership &m)
{
    if (m.isAdmin || m.codes.contains(u"bid-price"_s))
        return {};
    return {u"goods_price"_s, u"total_money"_s, u"goods_total_money"_s, u"orders_total_money"_s,
        u"should_settle_money"_s, u"unsettle_money"_s};
}

void hidePrices(QJsonValue &value, const QStringList &fields)
{
    if (fields.isEmpty())
        return;
    // QJsonValue holds arrays and objects by value, so each level is changed in a copy and then
    // written back. Scalars inside an array are left as they are.
    if (value.isArray()) {
        QJsonArray a = value.toArray();
        for (qsizetype i = 0; i < a.size(); ++i) {
            QJsonValue v = a.at(i);
            if (v.isArray() || v.isObject()) {
                hidePrices(v, fields);
                a.replace(i, v);
            }
        }
        value = a;
    } else if (value.isObject()) {
        QJsonObject o = value.toObject();
        for (auto it = o.begin(); it != o.end(); ++it) {
            // A matching key keeps its place with a null value rather than being removed. Its
            // content is not searched any further.
            if (fields.contains(it.key())) {
                *it = QJsonValue();
            } else if (it->isArray() || it->isObject()) {
                QJsonValue v = *it;
                hidePrices(v, fields);
                *it = v;
            }
        }
        value = o;
    }
}

} // namespace mercavo::server::scope
