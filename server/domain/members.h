#pragma once
// A company's members and roles: who may sign in to the company, with which
// roles and own rights, and the accounts behind them.
//
// A member is bound to a sign-in account through `member_mobile`: the account
// whose user name or mobile equals it. A member whose mobile has no account
// yet either gets one at once (an initial password given by the
// administrator) or stays unbound until an account of that name is made.
// A bound member keeps its account when the mobile is edited later; the
// mobile is then only contact data.
//
// The company's creator is always an administrator and always enabled;
// nobody deletes, disables or demotes themselves.
#include "server/domain/reply.h"
#include "server/storage/database.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace mercavo::server::members {

// Who is making the change.
struct Actor {
    QString companyId;
    QString uid;
    QString memberId;
};

struct MemberDraft {
    QString id; // empty: a new member
    QString name;
    QString mobile;
    QString code;
    QStringList departmentIds;
    QString position; // stored in `telephone`
    QString email;
    int state = 1;
    QString remark;
    QStringList roleIds; // role ids, plus the administrator flag
    QStringList permissions;
    QStringList warehouseIds;
    QStringList areaIds;
    QStringList areaNames;
    QString password; // initial or new password; empty: unchanged
};

// The member's own codes a member record may hold: price visibility and
// rights over other members' documents and customers.
const QStringList &ownCodes();

// Creates or updates a member -> the member's _id.
Reply save(Database &db, const Actor &actor, MemberDraft draft);
// Soft delete. Refused for the creator and for oneself.
Reply remove(Database &db, const Actor &actor, const QString &memberId);
// The member record as the editor reads it (no account secrets; the
// creator's record always carries the administrator flag).
std::optional<QJsonObject> record(Database &db, const QString &companyId, const QString &memberId);

// Creates or renames a role -> its _id. Names are unique in the company;
// a rename reaches the role names shown on members.
Reply saveRole(Database &db, const Actor &actor, const QString &id, const QString &name, const QString &remark);
// Replaces the role's codes (kept in the order given, duplicates dropped).
Reply saveRolePermission(Database &db, const Actor &actor, const QString &id, const QStringList &codes);
// Deletes the role and takes it from every member holding it.
Reply removeRole(Database &db, const Actor &actor, const QString &id);

// The names of the roles among `roleIds`, in the role list's order, joined by ",".
QString roleNames(Database &db, const QString &companyId, const QStringList &roleIds);

// Sets the password of the account `username` (created when missing) for the
// command line; the account is bound to members waiting for it.
Reply setAccountPassword(Database &db, const QString &username, const QString &password, bool create);

} // namespace mercavo::server::members
