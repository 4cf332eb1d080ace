/*
 * Works out a user's standing in one company from the members, companies, users and roles tables.
 * loadMembership reads one joined row and merges the member's own codes with the codes of each
 * enabled role. expandAliases then adds the codes implied by other spellings of the same right.
 * The cached variants look up a FreshCache keyed by uid and company and take the cache's stamp
 * before reading the database. defaultMembership picks the last-used or the earliest company,
 * rememberCompany records the choice, and companyRecord and listCompanies shape what the client
 * receives. jsonList and jsonText convert between stored JSON array text and string lists.
 */
#include "server/domain/membership.h"

#include "server/domain/records.h"

#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

QStringList jsonList(const QVariant &storedText)
{
    QStringList out;
    // Malformed or non-array text yields an empty array and so an empty list.
    const QJsonArray arr = QJsonDocument::fromJson(storedText.toString().toUtf8()).array();
    for (const QJsonValue &v : arr) {
        // Non-string items are skipped; ["a",1,"b"] gives ["a","b"].
        if (v.isString())
            out.append(v.toString());
    }
    return out;
}

QString jsonText(const QStringList &list)
{
    // Compact output, for example ["a","b"], and [] for an empty list.
    return QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

bool Membership::holdsAny(const QStringList &wanted) const
{
    // An administrator, the creator included, holds every code.
    if (isAdmin)
        return true;
    for (const QString &c : wanted) {
        if (codes.contains(c))
            return true;
    }
    return false;
}

bool Membership::mayManageSettings() const
{
    return isAdmin || roleIds.contains(kCreatorRole);
}

QSet<QString> expandAliases(QSet<QString> codes)
{
    // One-way grants: holding the left code also grants the right ones.
    static const QList<QPair<QString, QStringList>> oneWay = {
        {u"sales-orders-query"_s, {u"sales-prepare-query"_s}},
        {u"sales-orders-create"_s, {u"sales-prepare-create"_s, u"sales-prepare-orders-create"_s}},
        {u"sales-orders-approve"_s, {u"sales-prepare-approve"_s}},
        {u"sales-orders-delete"_s, {u"sales-prepare-delete"_s}},
        {u"purchase-refund-query"_s, {u"purchase-orders-refund-query"_s}},
        {u"purchase-refund-create"_s, {u"purchase-orders-refund-create"_s}},
        {u"purchase-orders-cancel"_s, {u"purchase-intostock-cancel"_s}},
        {u"purchase-orders-intostock-cancel"_s, {u"purchase-intostock-cancel"_s}},
        {u"goods-units-query"_s, {u"goods-props-query"_s}},
        {u"purchase-orders-query"_s, {u"purchase-orders-export"_s}},
        {u"receipt-orders-query"_s, {u"receipt-orders-export"_s}},
        {u"payment-orders-query"_s, {u"payment-orders-export"_s}},
    };
    // Two spellings of one right: either grants the other.
    static const QList<QPair<QString, QString>> twoWay = {
        {u"sales-refund-create"_s, u"sales-orders-refund-create"_s},
        {u"sales-refund-query"_s, u"sales-orders-refund-query"_s},
        {u"sales-refund-delete"_s, u"sales-orders-refund-delete"_s},
        {u"sales-refund-intostock"_s, u"sales-orders-refund-intostock"_s},
        {u"sales-refund-cancel"_s, u"sales-orders-refund-intostock-cancel"_s},
        {u"sales-refund-query-all"_s, u"sales-orders-refund-query-all"_s},
        {u"purchase-orders-cancel"_s, u"purchase-orders-intostock-cancel"_s},
    };
    // The two-way pass runs first, so the one-way pass also sees what it added. For example,
    // purchase-orders-intostock-cancel adds purchase-orders-cancel, and both then grant
    // purchase-intostock-cancel. Each list is walked once, so a one-way grant never feeds a
    // two-way pair.
    for (const auto &[a, b] : twoWay) {
        if (codes.contains(a))
            codes.insert(b);
        else if (codes.contains(b))
            codes.insert(a);
    }
    for (const auto &[held, grants] : oneWay) {
        if (codes.contains(held)) {
            for (const QString &g : grants)
                codes.insert(g);
        }
    }
    return codes;
}

std::optional<Membership> loadMembership(Database &db, const QString &uid, const QString &companyId)
{
    // An empty id is refused without a query.
    if (uid.isEmpty() || companyId.isEmpty())
        return std::nullopt;
    // Inner joins require a live member, not disabled (state 2), in a live company with an
    // existing user row.
    auto row = db.selectOne(
        u"SELECT m._id AS member_id, m.member_name, m.role_ids, m.role_name, m.permissions, "
        "c._id, c.name, c.trade, c.contact, c.telephone, c.address, c.admin_name, c.create_time, "
        "c.create_uid, c.theme_data, c.print_data, u.last_company_id "
        "FROM members m JOIN companies c ON c._id = m.company_id JOIN users u ON u._id = m.uid "
        "WHERE m.uid = ? AND m.company_id = ? AND m.is_deleted = 0 AND m.state <> 2 AND c.is_deleted = 0"_s,
        {uid, companyId});
    if (!row)
        return std::nullopt;
    Membership m;
    m.memberId = row->value(u"member_id"_s).toString();
    m.companyId = companyId;
    m.uid = uid;
    m.memberName = row->value(u"member_name"_s).toString();
    m.roleName = row->value(u"role_name"_s).toString();
    m.lastCompanyId = row->value(u"last_company_id"_s).toString();
    m.roleIds = jsonList(row->value(u"role_ids"_s));
    m.ownPermissions = jsonList(row->value(u"permissions"_s));
    m.isCreator = row->value(u"create_uid"_s).toString() == uid;
    // Either flag spelling makes an administrator, and so does being the creator.
    m.isAdmin = m.isCreator || m.roleIds.contains(kAdminRole) || m.roleIds.contains(kAdminRoleAlt);
    // The whole row is kept for companyRecord.
    m.company = *row;

    QSet<QString> codes(m.ownPermissions.cbegin(), m.ownPermissions.cend());
    QStringList realRoles;
    for (const QString &r : std::as_const(m.roleIds)) {
        // Flags and the creator role are not rows of roles.
        if (r != kAdminRole && r != kAdminRoleAlt && r != kCreatorRole)
            realRoles.append(r);
    }
    if (!realRoles.isEmpty()) {
        // Roles are few per member; one query per role keeps the SQL static.
        for (const QString &roleId : std::as_const(realRoles)) {
            // A deleted or disabled role, or one from another company, adds no codes, but the
            // member's own codes still apply.
            auto role = db.selectOne(
                u"SELECT permission FROM roles WHERE _id = ? AND company_id = ? AND is_deleted = 0 AND state <> 2"_s,
                {roleId, companyId});
            if (!role)
                continue;
            for (const QString &c : jsonList(role->value(u"permission"_s)))
                codes.insert(c);
        }
    }
    m.codes = expandAliases(codes);
    return m;
}

namespace {
QString membershipKey(const QString &uid, const QString &companyId)
{
    // The newline separates the two ids so that different pairs give different keys, as long as
    // neither id contains a newline.
    return uid + u'\n' + companyId;
}
} // namespace

std::optional<Membership> keptMembership(MembershipCache &cache, const QString &uid, const QString &companyId)
{
    // Only the cache is consulted; the database is never read.
    return cache.get(membershipKey(uid, companyId));
}

std::optional<Membership> loadMembership(Database &db, MembershipCache &cache, const QString &uid,
                                         const QString &companyId)
{
    const QString key = membershipKey(uid, companyId);
    if (auto m = cache.get(key))
        return m;
    // The stamp is taken before the read and handed to put with the result.
    const quint64 stamp = cache.stamp();
    auto m = loadMembership(db, uid, companyId);
    // Only a found membership is kept, so a refused lookup reads the database again next time.
    // recordJson is filled only when the cache is on.
    if (m && cache.enabled()) {
        m->recordJson = QJsonDocument(companyRecord(*m)).toJson(QJsonDocument::Compact);
        cache.put(key, *m, stamp);
    }
    return m;
}

std::optional<Membership> defaultMembership(Database &db, const QString &uid)
{
    auto user = db.selectOne(u"SELECT last_company_id FROM users WHERE _id = ?"_s, {uid});
    if (user) {
        const QString last = user->value(u"last_company_id"_s).toString();
        if (!last.isEmpty()) {
            // loadMembership refuses a company the user may no longer use, and the search then
            // falls through to the earliest one.
            if (auto m = loadMembership(db, uid, last))
                return m;
        }
    }
    // The earliest membership by create_time, with _id breaking ties.
    auto first = db.selectOne(
        u"SELECT m.company_id FROM members m JOIN companies c ON c._id = m.company_id "
        "WHERE m.uid = ? AND m.is_deleted = 0 AND m.state <> 2 AND c.is_deleted = 0 "
        "ORDER BY m.create_time, m._id LIMIT 1"_s,
        {uid});
    if (!first)
        return std::nullopt;
    return loadMembership(db, uid, first->value(u"company_id"_s).toString());
}

void rememberCompany(Database &db, const Membership &m)
{
    // Most calls name the company already remembered: no write then.
    if (m.lastCompanyId == m.companyId)
        return;
    Transaction tx(db); // SQLite: through the writers' queue like every other write
    db.exec(u"UPDATE users SET last_company_id = ? WHERE _id = ?"_s, {m.companyId, m.uid});
    tx.commit();
}

QJsonObject companyRecord(const Membership &m)
{
    const Row &c = m.company;
    QJsonObject o = records::company().record(c);
    o.insert(u"_id"_s, m.companyId);
    o.insert(u"create_uid"_s, c.value(u"create_uid"_s).toString());
    o.insert(u"member_name"_s, m.memberName);
    // "creater" is the spelling the client compares against.
    o.insert(u"role"_s, m.isCreator ? u"creater"_s : (m.isAdmin ? u"admin"_s : u"member"_s));
    QStringList roleIds = m.roleIds;
    // A non-creator administrator is shown with both flag spellings; the creator gets the creator
    // role instead.
    if (m.isAdmin && !m.isCreator) {
        if (!roleIds.contains(kAdminRole))
            roleIds.append(kAdminRole);
        if (!roleIds.contains(kAdminRoleAlt))
            roleIds.append(kAdminRoleAlt);
    }
    if (m.isCreator && !roleIds.contains(kCreatorRole))
        roleIds.append(kCreatorRole);
    o.insert(u"role_ids"_s, QJsonArray::fromStringList(roleIds));
    QStringList codes(m.codes.cbegin(), m.codes.cend());
    // A QSet has no fixed order, so the codes are sorted to give the same output for the same set.
    codes.sort();
    o.insert(u"permission"_s, QJsonArray::fromStringList(codes));
    // Text that is not a JSON object becomes an empty object.
    o.insert(u"theme_data"_s, QJsonDocument::fromJson(c.value(u"theme_data"_s).toString().toUtf8()).object());
    o.insert(u"print_data"_s, QJsonDocument::fromJson(c.value(u"print_data"_s).toString().toUtf8()).object());
    return o;
}

QJsonArray listCompanies(Database &db, const QString &uid)
{
    QJsonArray out;
    const auto rows = db.select(
        u"SELECT c._id, c.name, m.role_name, c.create_uid FROM members m JOIN companies c ON c._id = m.company_id "
        "WHERE m.uid = ? AND m.is_deleted = 0 AND m.state <> 2 AND c.is_deleted = 0 "
        "ORDER BY m.create_time, m._id"_s,
        {uid});
    for (const Row &r : rows) {
        QJsonObject o;
        o.insert(u"_id"_s, r.value(u"_id"_s).toString());
        o.insert(u"name"_s, r.value(u"name"_s).toString());
        QString roleName = r.value(u"role_name"_s).toString();
        // A creator whose member row has no role name is shown with a fixed label instead.
        if (roleName.isEmpty() && r.value(u"create_uid"_s).toString() == uid)
            roleName = u"创建者"_s;
        o.insert(u"role_name"_s, roleName);
        out.append(o);
    }
    return out;
}

QJsonArray listCompanies(Database &db, CompanyListCache &cache, const QString &uid)
{
    // Any list, empty ones included, is answered from memory while fresh; the stamp is taken
    // before the read, as in loadMembership.
    if (auto list = cache.get(uid))
        return *list;
    const quint64 stamp = cache.stamp();
    QJsonArray list = listCompanies(db, uid);
    cache.put(uid, list, stamp);
    return list;
}

} // namespace mercavo::server
