#pragma once
// Creating companies, accounts and memberships outside the client's actions:
// the `init` command, the first-run page of a fresh embedded database, and
// test fixtures.
#include "server/storage/database.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace mercavo::server::setup {

struct Created {
    QString companyId;
    QString uid;
    QString memberId;
};

bool hasUsers(Database &db);

// A new company whose creator (and administrator) is the named user. An
// existing user must give their own password; a new one is created with it.
// The user, the company and the membership are written in one transaction.
// FirstRun: only while the database has no users at all, checked inside that
// transaction (two first-run pages racing make one company, not two); the
// other gets `*alreadySetUp` = true.
enum class CreateMode { Any, FirstRun };
std::optional<Created> createCompany(Database &db, const QString &companyName, const QString &username,
                                     const QString &password, QString *error, CreateMode mode = CreateMode::Any,
                                     bool *alreadySetUp = nullptr);

// A new sign-in account (no company yet).
std::optional<QString> createUser(Database &db, const QString &username, const QString &password,
                                  const QString &nickname, QString *error);

// A new account inside the caller's transaction, with the password already
// hashed (hashing is slow: done before the transaction starts). Members
// waiting for an account of this name or mobile are bound to it.
std::optional<QString> insertUser(Database &db, const QString &username, const QString &passwordHash,
                                  const QString &nickname, const QString &mobile, QString *error);

// Binds members whose mobile names this account and that wait for one (a
// member added before its person had an account).
void bindWaitingMembers(Database &db, const QString &uid, const QString &username, const QString &mobile);

// Adds a user to a company as a member with the given roles and own codes.
QString addMember(Database &db, const QString &companyId, const QString &uid, const QString &memberName,
                  const QStringList &roleIds = {}, const QStringList &permissions = {}, int state = 1);

QString createRole(Database &db, const QString &companyId, const QString &roleName, const QStringList &codes);

} // namespace mercavo::server::setup
