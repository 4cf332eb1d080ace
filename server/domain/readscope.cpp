#include "server/domain/readscope.h"

#include "server/domain/query.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::scope {

namespace {

const QString kQueryOrdersAll = u"query-orders-all"_s;

QStringList memberList(Database &db, const Membership &m, const QString &column)
{
    auto row = db.selectOne(
        u"SELECT "_s + column + u" AS v FROM members WHERE _id = ? AND company_id = ?"_s, {m.memberId, m.companyId});
    return row ? jsonList(row->value(u"v"_s)) : QStringList();
}

} // namespace

Condition documents(const Membership &m, const QString &queryAllCode)
{
    if (m.holdsAny({kQueryOrdersAll, queryAllCode}))
        return {};
    return {u"(t.create_uid = ? OR t.sale_manid = ?)"_s, {m.uid, m.memberId}};
}

bool mayReadDocument(
    const Membership &m, const QString &queryAllCode, const QString &createUid, const QString &saleManid)
{
    if (m.holdsAny({kQueryOrdersAll, queryAllCode}))
        return true;
    return createUid == m.uid || (!saleManid.isEmpty() && saleManid == m.memberId);
}

Condition stores(Database &db, const Membership &m)
{
    if (m.isAdmin)
        return {};
    Condition c;
    QStringList parts;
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

} // namespace mercavo::server::scope
