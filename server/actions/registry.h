#pragma once
// Every back-end action the client may call, with the access it needs. The
// dispatcher checks token, company membership and access before a handler
// runs; a handler only ever sees its own company.
#include "server/domain/auth.h"
#include "server/domain/goodssearch.h"
#include "server/domain/membership.h"
#include "server/domain/reply.h"
#include "server/storage/database.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace mercavo::server {

enum class Access {
    Public,   // no sign-in (QR sign-in)
    Signed,   // a valid token, no company needed
    Member,   // any enabled member of the request's company
    Settings, // administrators (and holders of the role "creator")
    Admin,    // administrators only
    Codes,    // any one of the listed codes (administrators always pass)
};

struct Services {
    Database &db;
    Auth &auth;
    MembershipCache &memberships;
    goodssearch::KeptCounts *keywordCounts = nullptr; // goods keyword counts; none: not kept
    CompanyListCache *companyLists = nullptr; // "mine/listMyCompanys" per user; none: read every time
};

struct CallContext {
    Services &services;
    QString uid;
    QString companyId;                // empty for Public/Signed actions
    std::optional<Membership> member; // set for company actions
    QJsonObject data;
    QString baseUrl;                  // this server's address as the caller sees it
    QString idempotencyKey;           // the Idempotency-Key header of a replayable write, or ""

    Database &db() const { return services.db; }
    // Finer checks than the index's: whether the member holds any of the codes
    // (administrators always do).
    bool holds(const QStringList &codes) const { return member && member->holdsAny(codes); }
    QString memberName() const { return member ? member->memberName : QString(); }
};

// The answer to a call the member's codes do not allow.
inline Reply forbidden()
{
    return Reply::error(err::Forbidden, QStringLiteral("无权限执行该操作"));
}

using Handler = std::function<Reply(CallContext &)>;

struct ActionSpec {
    QString function; // "dorvi" or "durudor"
    QString name;     // "module/verb"
    Access access = Access::Member;
    QStringList codes;
    Handler handler;  // empty: not built yet
};

// All registered actions, in index order.
const QList<ActionSpec> &actionTable();
// Sets the handler of an indexed action (used by the action modules).
void setHandler(QList<ActionSpec> &table, const QString &name, Handler handler);
const ActionSpec *findAction(const QString &function, const QString &name);

// Handlers of each action module register themselves through these.
void registerMineActions(QList<ActionSpec> &table);
void registerCompanyActions(QList<ActionSpec> &table);
void registerLoginActions(QList<ActionSpec> &table);
void registerWarehouseActions(QList<ActionSpec> &table);
void registerSupplierActions(QList<ActionSpec> &table);
void registerDictionaryActions(QList<ActionSpec> &table);
void registerGoodsActions(QList<ActionSpec> &table);
void registerStoreActions(QList<ActionSpec> &table);
void registerAreaActions(QList<ActionSpec> &table);
void registerOrdersActions(QList<ActionSpec> &table);
void registerPurchaseActions(QList<ActionSpec> &table);
void registerStockRecordActions(QList<ActionSpec> &table);
void registerSettleActions(QList<ActionSpec> &table);
void registerMemberActions(QList<ActionSpec> &table);

} // namespace mercavo::server
