#pragma once
// A user's standing in one company: the member record, the company, whether
// the user administers it, and the permission codes held there.
#include "server/domain/freshcache.h"
#include "server/storage/database.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace mercavo::server {

inline const QString kAdminRole = QStringLiteral("manager-admin");
// The member editor stores the administrator flag under this spelling.
inline const QString kAdminRoleAlt = QStringLiteral("manage-admin");
inline const QString kCreatorRole = QStringLiteral("creator");

struct Membership {
    QString memberId;
    QString companyId;
    QString uid;
    QString memberName;
    QString roleName;
    QStringList roleIds;        // as stored
    QStringList ownPermissions; // the member's own codes
    bool isCreator = false;
    bool isAdmin = false;
    QSet<QString> codes;        // roles' codes + own codes + aliases
    QString lastCompanyId;      // the company the user last worked in
    Row company;
    // companyRecord() as JSON text, written once when the membership is
    // kept in memory (empty otherwise): the client asks for its current
    // company on every start and switch, and many times an hour besides.
    QByteArray recordJson;

    bool holdsAny(const QStringList &wanted) const;
    // Settings pages: administrators and holders of the role "creator".
    bool mayManageSettings() const;
};

// Grants the codes that other spellings of the same right imply.
QSet<QString> expandAliases(QSet<QString> codes);

// The membership of uid in companyId, if the user is an enabled member of a
// live company; otherwise nothing.
std::optional<Membership> loadMembership(Database &db, const QString &uid, const QString &companyId);

// The same, answered from memory while fresh (see FreshCache): the
// dispatcher loads the caller's membership this way on every company call.
using MembershipCache = FreshCache<Membership>;
std::optional<Membership> loadMembership(Database &db, MembershipCache &cache, const QString &uid,
                                         const QString &companyId);
// The membership if the cache holds it fresh; nothing otherwise (not read).
std::optional<Membership> keptMembership(MembershipCache &cache, const QString &uid, const QString &companyId);

// The membership in the company the user last worked in if still allowed,
// else in the earliest joined one; nothing when the user belongs to none.
std::optional<Membership> defaultMembership(Database &db, const QString &uid);
// Remembers m's company as the one the user last worked in.
void rememberCompany(Database &db, const Membership &m);

// The record the client keeps as the current company.
QJsonObject companyRecord(const Membership &m);
// Companies the user may switch to: _id, name, role_name.
QJsonArray listCompanies(Database &db, const QString &uid);
// The same, answered from memory while fresh (see FreshCache), per user: the
// client asks for it on every start and company switch. Any write this
// process makes drops it, so a membership added, disabled or removed here,
// or a company renamed here, shows in the very next list; a change made by
// another server process on the same database shows within the time to live.
using CompanyListCache = FreshCache<QJsonArray>;
QJsonArray listCompanies(Database &db, CompanyListCache &cache, const QString &uid);

QStringList jsonList(const QVariant &storedText);
QString jsonText(const QStringList &list);

} // namespace mercavo::server
