/*
 * Reads and writes a company's members and roles and binds each member to a sign-in account, all
 * through the shared Database. save checks the password and hashes it before opening a
 * Transaction. Inside it, save checks the chosen roles, warehouses and areas, the mobile's
 * uniqueness and the creator and self guards, then resolves or creates the account, writes any new
 * password and finally writes the member row. A member row stores role_ids as JSON text and
 * role_name as a denormalised copy of the role names, so saveRole and removeRole rewrite the
 * members holding a role in the same transaction. Every writing call commits only after all of its
 * checks have passed.
 */
#include "server/domain/members.h"

#include "common/validation.h"
#include "server/domain/crypto.h"
#include "server/domain/membership.h"
#include "server/domain/query.h"
#include "server/domain/records.h"
#include "server/domain/setup.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::members {

namespace {

const QString kMembers = u"members"_s;
const QString kRoles = u"roles"_s;

// The account a member's mobile names: user name first, then mobile.
std::optional<QString> accountFor(Database &db, const QString &mobile)
{
    // An empty mobile binds no account, so an unbound member with no mobile stays unbound.
    if (mobile.isEmpty())
        return std::nullopt;
    // A user-name match wins over a mobile match; when several users share the mobile, the
    // earliest created one is taken.
    if (auto u = db.selectOne(u"SELECT _id FROM users WHERE username = ?"_s, {mobile}))
        return u->value(u"_id"_s).toString();
    if (auto u = db.selectOne(u"SELECT _id FROM users WHERE mobile = ? ORDER BY create_time LIMIT 1"_s, {mobile}))
        return u->value(u"_id"_s).toString();
    return std::nullopt;
}

// Gives an empty string when the company row is missing, so callers also require a non-empty uid
// before comparing against it.
QString creatorOf(Database &db, const QString &companyId)
{
    auto c = db.selectOne(u"SELECT create_uid FROM companies WHERE _id = ?"_s, {companyId});
    return c ? c->value(u"create_uid"_s).toString() : QString();
}

bool isAdminFlag(const QString &r)
{
    return r == kAdminRoleAlt || r == kAdminRole;
}

// A new account whose user name and mobile are the member's mobile.
std::optional<QString> newAccount(
    Database &db, const QString &mobile, const QString &nickname, const QString &passwordHash, QString *error)
{
    return setup::insertUser(db, mobile, passwordHash, nickname, mobile, error);
}

// Whether an administrator of companyId may set the password of account uid:
// only for an account that belongs to no other company, so nobody can take
// over an account that also works elsewhere.
bool mayResetPassword(Database &db, const QString &companyId, const QString &uid)
{
    // Any live membership of uid in another live company refuses the reset; a membership in a
    // deleted company does not count.
    return !db.selectOne(u"SELECT m._id FROM members m JOIN companies c ON c._id = m.company_id "
                         "WHERE m.uid = ? AND m.company_id <> ? AND m.is_deleted = 0 AND c.is_deleted = 0 LIMIT 1"_s,
        {uid, companyId});
}

void recomputeRoleNames(Database &db, const QString &companyId, const QString &roleId)
{
    // LIKE with the pattern %"id"% finds the quoted id inside the stored JSON array text, so role
    // r1 matches ["r0","r1"]; the exact list still comes from jsonList below.
    const auto holders = db.select(u"SELECT _id, role_ids FROM members WHERE company_id = ? AND is_deleted = 0 "
                                   "AND role_ids LIKE ?"_s,
        {companyId, QString(u"%\""_s + roleId + u"\"%"_s)});
    for (const Row &m : holders) {
        // Names are rebuilt from the member's whole id list; roleNames itself drops the
        // administrator flags.
        const QStringList ids = jsonList(m.value(u"role_ids"_s));
        db.exec(u"UPDATE members SET role_name = ?, update_time = ? WHERE _id = ?"_s,
            {roleNames(db, companyId, ids), nowMs(), m.value(u"_id"_s)});
    }
}

} // namespace

const QStringList &ownCodes()
{
    // Built once on first call; the returned reference stays valid for the life of the program.
    static const QStringList codes{
        u"price"_s,
        u"bid-price"_s,
        u"min-price"_s,
        u"cost-price"_s,
        u"market-price"_s,
        u"query-orders-all"_s,
        u"approve-orders-all"_s,
        u"delete-orders-all"_s,
        u"query-store-all"_s,
    };
    return codes;
}

QString roleNames(Database &db, const QString &companyId, const QStringList &roleIds)
{
    QStringList wanted;
    for (const QString &r : roleIds) {
        // The administrator flags and the creator role have no row in roles, so they would never
        // match and are left out of the query.
        if (!isAdminFlag(r) && r != kCreatorRole)
            wanted.append(r);
    }
    // No ids left gives an empty name without touching the database.
    if (wanted.isEmpty())
        return {};
    CompanyQuery q(db, kRoles, records::role(), companyId);
    // The names follow the query's create_time order, not the order of roleIds; ids that are not
    // roles of this company add no name.
    q.whereIn(u"t._id"_s, QVariantList(wanted.cbegin(), wanted.cend())).sortBy(u"t.create_time"_s, false);
    QStringList names;
    for (const Row &r : q.rows())
        names.append(r.value(u"role_name"_s).toString());
    return names.join(u","_s);
}

std::optional<QJsonObject> record(Database &db, const QString &companyId, const QString &memberId)
{
    CompanyQuery q(db, kMembers, records::member(), companyId);
    // The lookup is scoped to companyId, so an id from another company gives nothing.
    auto row = q.byId(memberId);
    if (!row)
        return std::nullopt;
    QJsonObject o = records::member().record(*row);
    // The bound uid is read straight from the members table; an empty uid means the member has no
    // account.
    auto bound = db.selectOne(u"SELECT uid FROM members WHERE _id = ?"_s, {memberId});
    const QString uid = bound ? bound->value(u"uid"_s).toString() : QString();
    const bool creator = !uid.isEmpty() && uid == creatorOf(db, companyId);
    if (creator) {
        // Only the spelling that save stores is added, and only once.
        QJsonArray roles = o.value(u"role_ids"_s).toArray();
        if (!roles.contains(kAdminRoleAlt))
            roles.append(kAdminRoleAlt);
        o.insert(u"role_ids"_s, roles);
    }
    o.insert(u"is_creator"_s, creator);
    o.insert(u"has_account"_s, !uid.isEmpty());
    return o;
}

Reply save(Database &db, const Actor &actor, MemberDraft d)
{
    // The administrator flag has two spellings; one is stored.
    // Hashing is slow: done before the transaction holds the writer.
    QString hash;
    // Validation and hashing happen before the Transaction so the slow hash never runs while the
    // writer is held.
    if (!d.password.isEmpty()) {
        if (auto v = rules::newPassword(d.password))
            return Reply::error(err::InvalidParam, *v);
        hash = hashPassword(d.password);
        // An empty hash marks a hashing failure.
        if (hash.isEmpty())
            return Reply::error(err::Internal, u"密码处理失败"_s);
    }
    QStringList roleIds;
    bool admin = false;
    // Splits the flags from real role ids and removes duplicate ids. For example,
    // ["manager-admin","r1","r1"] gives admin true and roleIds ["r1"].
    for (const QString &r : std::as_const(d.roleIds)) {
        if (isAdminFlag(r))
            admin = true;
        else if (!roleIds.contains(r))
            roleIds.append(r);
    }
    Transaction tx(db);
    if (!roleIds.isEmpty()) {
        CompanyQuery roles(db, kRoles, records::role(), actor.companyId);
        roles.whereIn(u"t._id"_s, QVariantList(roleIds.cbegin(), roleIds.cend()));
        // The count matches only when every id is a role of this company; this works because
        // roleIds has no duplicates. For example, two ids with one found gives an error.
        if (roles.count() != roleIds.size())
            return Reply::error(err::InvalidParam, u"所选角色不存在"_s);
    }
    if (!d.warehouseIds.isEmpty()) {
        // Duplicates go first for the same count check, and the list is stored without them.
        d.warehouseIds.removeDuplicates();
        CompanyQuery stores(db, u"warehouses"_s, records::warehouse(), actor.companyId);
        stores.whereIn(u"t._id"_s, QVariantList(d.warehouseIds.cbegin(), d.warehouseIds.cend()));
        if (stores.count() != d.warehouseIds.size())
            return Reply::error(err::InvalidParam, u"所选仓库不存在"_s);
    }
    if (!d.areaIds.isEmpty()) {
        // Areas are the national list, shared by every company.
        QStringList distinct = d.areaIds;
        distinct.removeDuplicates();
        // One placeholder per id; three ids give "?, ?, ?".
        const QStringList marks(distinct.size(), u"?"_s);
        auto n = db.selectOne(u"SELECT COUNT(*) AS n FROM areas WHERE _id IN ("_s + marks.join(u", "_s) + u')',
            QVariantList(distinct.cbegin(), distinct.cend()));
        if (!n || n->value(u"n"_s).toLongLong() != distinct.size())
            return Reply::error(err::InvalidParam, u"所选区域不存在"_s);
    }
    // The row being edited is excluded by its _id, so saving a member under its own mobile is not
    // a conflict.
    if (db.selectOne(
            u"SELECT _id FROM members WHERE company_id = ? AND is_deleted = 0 AND member_mobile = ? AND _id <> ?"_s,
            {actor.companyId, d.mobile, d.id}))
        return Reply::error(err::Conflict, u"手机号「"_s + d.mobile + u"」已是本企业员工"_s);

    QString uid;
    if (!d.id.isEmpty()) {
        // find is scoped to the actor's company; another company's member reports NotFound.
        auto existing = CompanyTable(db, kMembers, actor.companyId).find(d.id, u"_id, uid"_s);
        if (!existing)
            return Reply::error(err::NotFound, u"员工不存在"_s);
        uid = existing->value(u"uid"_s).toString();
        // State 2 is the disabled state; the creator can be neither disabled nor stripped of the
        // administrator flag.
        if (!uid.isEmpty() && uid == creatorOf(db, actor.companyId)) {
            if (d.state == 2)
                return Reply::error(err::InvalidState, u"不能停用企业创建者"_s);
            if (!admin)
                return Reply::error(err::InvalidState, u"不能取消企业创建者的管理员权限"_s);
        }
        if (d.id == actor.memberId) {
            if (d.state == 2)
                return Reply::error(err::InvalidState, u"不能停用自己"_s);
            // A member may drop their own administrator flag only while unbound or as the creator;
            // the creator case was already refused above.
            if (!admin && !uid.isEmpty() && uid != creatorOf(db, actor.companyId))
                return Reply::error(err::InvalidState, u"不能取消自己的管理员权限"_s);
        }
    }

    // The account behind the member.
    QString error;
    // An unbound member is bound to the account its mobile names. If no such account exists, one
    // is created only when a password is given; otherwise the member stays unbound.
    if (uid.isEmpty()) {
        if (auto account = accountFor(db, d.mobile)) {
            // An account made elsewhere keeps the password its owner chose.
            if (!d.password.isEmpty())
                return Reply::error(err::Conflict, u"该手机号已有登录账号，无需设置密码"_s);
            // One account may be bound to only one live member of a company.
            if (db.selectOne(
                    u"SELECT _id FROM members WHERE company_id = ? AND uid = ? AND is_deleted = 0 AND _id <> ?"_s,
                    {actor.companyId, *account, d.id}))
                return Reply::error(err::Conflict, u"该账号已是本企业员工"_s);
            uid = *account;
        } else if (!d.password.isEmpty()) {
            auto made = newAccount(db, d.mobile, d.name, hash, &error);
            if (!made)
                return Reply::error(err::InvalidParam, error);
            uid = *made;
            // Clearing the password stops the write below from storing the same hash again and
            // from ending the new account's sessions.
            d.password.clear(); // set with the account
        }
    } else if (!d.password.isEmpty() && uid != actor.uid) {
        if (uid == creatorOf(db, actor.companyId))
            return Reply::error(err::Forbidden, u"不能重置企业创建者的密码"_s);
        if (!mayResetPassword(db, actor.companyId, uid))
            return Reply::error(err::Forbidden, u"该账号还属于其他企业，不能在此重置密码"_s);
    }
    if (!d.password.isEmpty() && !uid.isEmpty()) {
        // The actor's own sessions are kept; any other account loses all of its tokens.
        db.exec(u"UPDATE users SET password_hash = ? WHERE _id = ?"_s, {hash, uid});
        // A new password ends the account's other sessions.
        if (uid != actor.uid)
            db.exec(u"DELETE FROM tokens WHERE uid = ?"_s, {uid});
    }

    // Only one flag spelling is stored, while role_name is computed from the real role ids alone.
    QStringList stored = roleIds;
    if (admin)
        stored.append(kAdminRoleAlt);
    QVariantMap values{
        {u"member_name"_s, d.name},
        {u"member_mobile"_s, d.mobile},
        {u"member_code"_s, d.code},
        {u"department_ids"_s, jsonText(d.departmentIds)},
        {u"telephone"_s, d.position},
        {u"email"_s, d.email},
        {u"state"_s, d.state},
        {u"remark"_s, d.remark},
        {u"role_ids"_s, jsonText(stored)},
        {u"role_name"_s, roleNames(db, actor.companyId, roleIds)},
        {u"permissions"_s, jsonText(d.permissions)},
        {u"warehouse_ids"_s, jsonText(d.warehouseIds)},
        {u"area_ids"_s, jsonText(d.areaIds)},
        {u"area_names"_s, jsonText(d.areaNames)},
        {u"uid"_s, uid.isEmpty() ? QVariant() : QVariant(uid)},
    };
    CompanyTable table(db, kMembers, actor.companyId);
    QString id = d.id;
    // An empty id inserts a new row, and the id that insert returns becomes the reply.
    if (id.isEmpty())
        id = table.insert(actor.uid, values);
    else
        table.update(id, values);
    tx.commit();
    return Reply::ok(id);
}

Reply remove(Database &db, const Actor &actor, const QString &memberId)
{
    Transaction tx(db);
    CompanyTable table(db, kMembers, actor.companyId);
    auto row = table.find(memberId, u"_id, uid"_s);
    // Existence is checked first, so an unknown id reports NotFound rather than a self or creator
    // refusal.
    if (!row)
        return Reply::error(err::NotFound, u"员工不存在"_s);
    if (memberId == actor.memberId)
        return Reply::error(err::InvalidState, u"不能删除自己"_s);
    const QString uid = row->value(u"uid"_s).toString();
    if (!uid.isEmpty() && uid == creatorOf(db, actor.companyId))
        return Reply::error(err::InvalidState, u"不能删除企业创建者"_s);
    table.remove(memberId);
    tx.commit();
    return Reply::ok();
}

Reply saveRole(Database &db, const Actor &actor, const QString &id, const QString &name, const QString &remark)
{
    Transaction tx(db);
    // Names are unique among the company's live roles, excluding the role being renamed.
    if (db.selectOne(u"SELECT _id FROM roles WHERE company_id = ? AND is_deleted = 0 AND role_name = ? AND _id <> ?"_s,
            {actor.companyId, name, id}))
        return Reply::error(err::Conflict, u"角色名称「"_s + name + u"」已存在"_s);
    CompanyTable table(db, kRoles, actor.companyId);
    const QVariantMap values{{u"role_name"_s, name}, {u"remark"_s, remark}};
    QString saved = id;
    if (id.isEmpty()) {
        saved = table.insert(actor.uid, values);
    } else {
        // A false update means no such role in this company.
        if (!table.update(id, values))
            return Reply::error(err::NotFound, u"角色不存在"_s);
        // A rename reaches role_name on every member holding the role before the commit.
        recomputeRoleNames(db, actor.companyId, id);
    }
    tx.commit();
    return Reply::ok(saved);
}

Reply saveRolePermission(Database &db, const Actor &actor, const QString &id, const QStringList &codes)
{
    QStringList kept = codes;
    // removeDuplicates keeps the first occurrence in place, so ["a","b","a"] becomes ["a","b"].
    kept.removeDuplicates();
    Transaction tx(db);
    if (!CompanyTable(db, kRoles, actor.companyId).update(id, {{u"permission"_s, jsonText(kept)}}))
        return Reply::error(err::NotFound, u"角色不存在"_s);
    tx.commit();
    return Reply::ok();
}

Reply removeRole(Database &db, const Actor &actor, const QString &id)
{
    Transaction tx(db);
    CompanyTable table(db, kRoles, actor.companyId);
    // A false remove means no such role in this company; no member is touched then.
    if (!table.remove(id))
        return Reply::error(err::NotFound, u"角色不存在"_s);
    // Members holding the role lose it now, not at some later read.
    const auto holders = db.select(u"SELECT _id, role_ids FROM members WHERE company_id = ? AND is_deleted = 0 "
                                   "AND role_ids LIKE ?"_s,
        {actor.companyId, QString(u"%\""_s + id + u"\"%"_s)});
    for (const Row &m : holders) {
        QStringList ids = jsonList(m.value(u"role_ids"_s));
        // removeAll drops every copy of the id from the member's list.
        ids.removeAll(id);
        db.exec(u"UPDATE members SET role_ids = ?, role_name = ?, update_time = ? WHERE _id = ?"_s,
            {jsonText(ids), roleNames(db, actor.companyId, ids), nowMs(), m.value(u"_id"_s)});
    }
    tx.commit();
    return Reply::ok();
}

Reply setAccountPassword(Database &db, const QString &rawUsername, const QString &password, bool create)
{
    // Leading and trailing blanks are dropped before both the lookup and the create.
    const QString username = rawUsername.trimmed();
    if (auto v = rules::newPassword(password))
        return Reply::error(err::InvalidParam, *v);
    auto user = db.selectOne(u"SELECT _id FROM users WHERE username = ?"_s, {username});
    // With create set, an existing user name is a conflict; without it, the user must already
    // exist.
    if (create) {
        if (user)
            return Reply::error(err::Conflict, u"用户名已存在"_s);
        QString error;
        auto uid = setup::createUser(db, username, password, username, &error);
        if (!uid)
            return Reply::error(err::InvalidParam, error);
        return Reply::ok(*uid);
    }
    if (!user)
        return Reply::error(err::NotFound, u"用户不存在"_s);
    // The hash is made before the transaction, as in save; all of the account's tokens are then
    // deleted together with the password write.
    const QString hash = hashPassword(password);
    if (hash.isEmpty())
        return Reply::error(err::Internal, u"密码处理失败"_s);
    const QString uid = user->value(u"_id"_s).toString();
    Transaction tx(db);
    db.exec(u"UPDATE users SET password_hash = ? WHERE _id = ?"_s, {hash, uid});
    db.exec(u"DELETE FROM tokens WHERE uid = ?"_s, {uid});
    tx.commit();
    return Reply::ok(uid);
}

} // namespace mercavo::server::members
