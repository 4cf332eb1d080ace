#include "server/domain/setup.h"

#include "common/validation.h"
#include "server/domain/crypto.h"
#include "server/domain/membership.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::setup {

bool hasUsers(Database &db)
{
    return db.selectOne(u"SELECT _id FROM users LIMIT 1"_s).has_value();
}

std::optional<QString> createUser(Database &db, const QString &rawUsername, const QString &password,
                                  const QString &nickname, QString *error)
{
    const QString username = rawUsername.trimmed();
    if (auto v = rules::username(username)) {
        *error = *v;
        return std::nullopt;
    }
    if (auto v = rules::newPassword(password)) {
        *error = *v;
        return std::nullopt;
    }
    const QString hash = hashPassword(password);
    if (hash.isEmpty()) {
        *error = u"密码处理失败"_s;
        return std::nullopt;
    }
    const QString uid = newId();
    Transaction tx(db);
    if (db.selectOne(u"SELECT _id FROM users WHERE username = ?"_s, {username})) {
        *error = u"用户名已存在"_s;
        return std::nullopt;
    }
    db.exec(u"INSERT INTO users (_id, username, nickname, password_hash, create_time) VALUES (?, ?, ?, ?, ?)"_s,
            {uid, username, nickname.isEmpty() ? username : nickname, hash, nowMs()});
    tx.commit();
    return uid;
}

QString addMember(Database &db, const QString &companyId, const QString &uid, const QString &memberName,
                  const QStringList &roleIds, const QStringList &permissions, int state)
{
    const QString id = newId();
    const qint64 now = nowMs();
    Transaction tx(db);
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
                                     const QString &password, QString *error)
{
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
    QString uid;
    if (auto existing = db.selectOne(u"SELECT _id, password_hash FROM users WHERE username = ?"_s, {username})) {
        if (!verifyPassword(existing->value(u"password_hash"_s).toString(), password)) {
            *error = u"该用户已存在，密码不正确"_s;
            return std::nullopt;
        }
        uid = existing->value(u"_id"_s).toString();
    } else {
        auto made = createUser(db, username, password, username, error);
        if (!made)
            return std::nullopt;
        uid = *made;
    }
    Created c;
    c.uid = uid;
    c.companyId = newId();
    c.memberId = newId();
    const qint64 now = nowMs();
    Transaction tx(db);
    db.exec(u"INSERT INTO companies (_id, name, admin_name, create_time, create_uid, update_time) VALUES (?, ?, ?, ?, ?, ?)"_s,
            {c.companyId, companyName, username, now, uid, now});
    db.exec(u"INSERT INTO members (_id, company_id, uid, member_name, role_name, state, create_time, create_uid, update_time) "
            "VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?)"_s,
            {c.memberId, c.companyId, uid, username, u"管理员"_s, now, uid, now});
    tx.commit();
    return c;
}

} // namespace mercavo::server::setup
