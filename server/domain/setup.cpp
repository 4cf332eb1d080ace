/*
 * Sets up accounts and companies: names and passwords are validated and new passwords hashed
 * before any transaction opens, then the rows are written inside one. insertUser adds a user and
 * binds it to member records waiting under its username or mobile; it opens no transaction, so
 * createUser and createCompany, its callers here, each wrap it in one. addMember and createRole
 * each write one row in their own transaction. createCompany either reuses an existing account
 * whose password matches or makes a new one, then inserts the company and its first member in the
 * same transaction.
 */
#include "server/domain/setup.h"

#include "common/validation.h"
#include "server/domain/crypto.h"
#include "server/domain/membership.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::setup {

bool hasUsers(Database &db)
{
    // True as soon as any user row exists; no column is read.
    return db.selectOne(u"SELECT _id FROM users LIMIT 1"_s).has_value();
}

namespace {

// The checks and the costly hashing of a new account, done before any
// transaction so the writer lock is never held through Argon2id.
std::optional<QString> newAccountHash(const QString &username, const QString &password, QString *error)
{
    // Both rules pass before hashing, so a rejected username or password never pays for the hash.
    if (auto v = rules::username(username)) {
        *error = *v;
        return std::nullopt;
    }
    if (auto v = rules::newPassword(password)) {
        *error = *v;
        return std::nullopt;
    }
    const QString hash = hashPassword(password);
    // An empty result from hashPassword is taken as its failure.
    if (hash.isEmpty()) {
        *error = u"密码处理失败"_s;
        return std::nullopt;
    }
    return hash;
}

} // namespace

std::optional<QString> insertUser(Database &db, const QString &username, const QString &hash, const QString &nickname,
                                  const QString &mobile, QString *error)
{
    // Checked again here because callers pass only a hash; the duplicate lookup and the insert
    // share the caller's transaction.
    if (auto v = rules::username(username)) {
        *error = *v;
        return std::nullopt;
    }
    if (db.selectOne(u"SELECT _id FROM users WHERE username = ?"_s, {username})) {
        *error = u"用户名已存在"_s;
        return std::nullopt;
    }
    const QString uid = newId();
    // An empty nickname falls back to the username.
    db.exec(u"INSERT INTO users (_id, username, nickname, mobile, password_hash, create_time) VALUES (?, ?, ?, ?, ?, ?)"_s,
            {uid, username, nickname.isEmpty() ? username : nickname, mobile, hash, nowMs()});
    bindWaitingMembers(db, uid, username, mobile);
    return uid;
}

void bindWaitingMembers(Database &db, const QString &uid, const QString &username, const QString &mobile)
{
    // One membership per account and company: where the account is a member
    // already, the waiting record stays unbound.
    QStringList names{username};
    // The mobile is matched only when set and different from the username, so the same value is
    // never matched twice.
    if (!mobile.isEmpty() && mobile != username)
        names.append(mobile);
    for (const QString &n : std::as_const(names)) {
        // Waiting records are matched on member_mobile for both names; the second pass sees
        // memberships bound by the first, so a company matched by both the username and the mobile
        // is bound only once.
        db.exec(u"UPDATE members SET uid = ? WHERE (uid IS NULL OR uid = '') AND is_deleted = 0 AND member_mobile = ? "
                "AND company_id NOT IN (SELECT company_id FROM members WHERE uid = ? AND is_deleted = 0)"_s,
                {uid, n, uid});
    }
}

std::optional<QString> createUser(Database &db, const QString &rawUsername, const QString &password,
                                  const QString &nickname, QString *error)
{
    // The trimmed name is the one validated, hashed for and stored.
    const QString username = rawUsername.trimmed();
    const auto hash = newAccountHash(username, password, error);
    if (!hash)
        return std::nullopt;
    Transaction tx(db);
    auto uid = insertUser(db, username, *hash, nickname, {}, error);
    // Committed only when the insert succeeded; on a validation or duplicate error nothing is
    // committed.
    if (uid)
        tx.commit();
    return uid;
}

QString addMember(Database &db, const QString &companyId, const QString &uid, const QString &memberName,
                  const QStringList &roleIds, const QStringList &permissions, int state)
{
    const QString id = newId();
    const qint64 now = nowMs();
    Transaction tx(db);
    // Role ids and permissions are stored as JSON text; a member's state is taken as given.
    db.exec(u"INSERT INTO members (_id, company_id, uid, member_name, state, role_ids, permissions, create_time, update_time) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"_s,
            {id, companyId, uid, memberName, state, jsonText(roleIds), jsonText(permissions), now, now});
    tx.commit();
    return id;
}

QString createRole(Database &db, const QString &companyId, const QString &roleName, const QStringList &codes)
{
    const QString id = newId();
    const qint64 now = nowMs();
    Transaction tx(db);
    db.exec(u"INSERT INTO roles (_id, company_id, role_name, permission, create_time, update_time) VALUES (?, ?, ?, ?, ?, ?)"_s,
            {id, companyId, roleName, jsonText(codes), now, now});
    tx.commit();
    return id;
}

std::optional<Created> createCompany(Database &db, const QString &rawCompanyName, const QString &rawUsername,
                                     const QString &password, QString *error, CreateMode mode, bool *alreadySetUp)
{
    // Reset first, so every failure except the first-run check reports false.
    if (alreadySetUp)
        *alreadySetUp = false;
    const QString companyName = rawCompanyName.trimmed();
    const QString username = rawUsername.trimmed();
    if (auto v = rules::companyName(companyName)) {
        *error = *v;
        return std::nullopt;
    }
    if (auto v = rules::username(username)) {
        *error = *v;
        return std::nullopt;
    }
    // The password is checked (or hashed) before the transaction; inside it
    // the account is found again, so a user made or removed meanwhile is seen.
    QString existingUid;
    QString newHash;
    if (auto existing = db.selectOne(u"SELECT _id, password_hash FROM users WHERE username = ?"_s, {username})) {
        // An existing account is only reused with its own password; the hash of a new one is made
        // here, outside the transaction.
        if (!verifyPassword(existing->value(u"password_hash"_s).toString(), password)) {
            *error = u"该用户已存在，密码不正确"_s;
            return std::nullopt;
        }
        existingUid = existing->value(u"_id"_s).toString();
    } else {
        auto hash = newAccountHash(username, password, error);
        if (!hash)
            return std::nullopt;
        newHash = *hash;
    }

    Transaction tx(db);
    if (mode == CreateMode::FirstRun)
        db.serialize(7347002); // "no users yet" must still hold when this commits
    if (mode == CreateMode::FirstRun && hasUsers(db)) {
        *error = u"系统已初始化"_s;
        if (alreadySetUp)
            *alreadySetUp = true;
        return std::nullopt;
    }
    Created c;
    if (!existingUid.isEmpty()) {
        auto still = db.selectOne(u"SELECT _id FROM users WHERE _id = ?"_s, {existingUid});
        // The account may have been removed since it was checked; the caller is asked to retry
        // rather than binding a company to a missing user.
        if (!still) {
            *error = u"该用户已不存在，请重试"_s;
            return std::nullopt;
        }
        c.uid = existingUid;
    } else {
        // A new account's nickname is its username.
        auto made = insertUser(db, username, newHash, username, {}, error);
        if (!made)
            return std::nullopt;
        c.uid = *made;
    }
    c.companyId = newId();
    c.memberId = newId();
    const qint64 now = nowMs();
    db.exec(u"INSERT INTO companies (_id, name, admin_name, create_time, create_uid, update_time) VALUES (?, ?, ?, ?, ?, ?)"_s,
            {c.companyId, companyName, username, now, c.uid, now});
    // The creator joins as the company's first member with state 1, its username also stored as
    // member_mobile.
    db.exec(u"INSERT INTO members (_id, company_id, uid, member_name, member_mobile, role_name, state, create_time, "
            "create_uid, update_time) VALUES (?, ?, ?, ?, ?, ?, 1, ?, ?, ?)"_s,
            {c.memberId, c.companyId, c.uid, username, username, u"管理员"_s, now, c.uid, now});
    tx.commit();
    return c;
}

} // namespace mercavo::server::setup
