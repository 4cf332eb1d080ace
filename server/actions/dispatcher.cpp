/*
 * Runs one call of a cloud function. dispatch() checks the shape of the request record (a
 * non-empty text `action`, and `data` and `companyId` either absent, null or of the right type),
 * then finds the ActionSpec for the function and action. run() then checks the token unless the
 * action is Public, and loads the caller's membership unless the action is Public or Signed. It
 * then applies the spec's access rule, calls the handler and strips price fields the member may
 * not see. answeredFromMemory() predicts, without touching storage, whether two kept reads can be
 * answered at once.
 */
#include "server/actions/dispatcher.h"

#include "server/domain/readscope.h"

#include <QDebug>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

// Public, Signed and Member need nothing further here, because run() has already checked the token
// and membership. Settings, Admin and Codes consult the membership, and any access value outside
// the switch is refused.
bool allowed(const ActionSpec &spec, const Membership &m)
{
    switch (spec.access) {
    case Access::Public:
    case Access::Signed:
    case Access::Member:
        return true;
    case Access::Settings:
        return m.mayManageSettings();
    case Access::Admin:
        return m.isAdmin;
    case Access::Codes:
        return m.holdsAny(spec.codes);
    }
    return false;
}

// The request record after dispatch() has checked its shape; handlers get
// `data` and the company from here and never read the body again.
struct Request {
    QJsonObject data;
    QString companyId;
};

Reply run(Services &services, const ActionSpec &spec, const Request &req, const QString &token,
          const QString &baseUrl, const QString &idempotencyKey, std::optional<IssuedToken> *renewed)
{
    // The context starts with no uid and no member, so a Public handler runs with both empty.
    CallContext ctx{services, {}, req.companyId, std::nullopt, req.data, baseUrl, idempotencyKey};
    if (spec.access != Access::Public) {
        const TokenCheck check = services.auth.checkToken(token);
        if (check.status != TokenCheck::Ok)
            return Auth::tokenError(check);
        // The renewal goes back through the pointer, so dispatch() attaches it even when a later
        // check in this function refuses the call.
        ctx.uid = check.uid;
        *renewed = services.auth.renewIfDue(check);
    }
    // A Signed action needs only a valid token. Every other non-Public level also needs a company
    // and a membership in it.
    if (spec.access != Access::Public && spec.access != Access::Signed) {
        if (ctx.companyId.isEmpty())
            return Reply::error(err::NoCompany, u"请先选择企业"_s);
        ctx.member = loadMembership(services.db, services.memberships, ctx.uid, ctx.companyId);
        if (!ctx.member)
            return Reply::error(err::NotMember, u"您不是该企业的成员"_s);
        if (!allowed(spec, *ctx.member))
            return Reply::error(err::Forbidden, u"无权限执行该操作"_s);
    }
    if (!spec.handler)
        return Reply::error(err::ActionNotImplemented, u"功能暂未开放"_s);
    Reply reply = spec.handler(ctx);
    // Prices the member may not see leave no answer, whichever action made it.
    if (ctx.member && reply.hasData()) {
        // Because this filter runs on every reply that has data once a member was loaded, no
        // handler can leak a hidden price. Public and Signed replies never reach it because their
        // member stays empty.
        const QStringList hidden = scope::hiddenPriceFields(*ctx.member);
        if (!hidden.isEmpty()) {
            QJsonValue data = reply.data();
            scope::hidePrices(data, hidden);
            reply.setData(data);
        }
    }
    return reply;
}

} // namespace

DispatchResult dispatch(Services &services, const QString &function, const QJsonObject &body, const QString &token,
                        const QString &baseUrl, const QString &idempotencyKey)
{
    DispatchResult out;
    const QJsonValue action = body.value(u"action"_s);
    const QJsonValue data = body.value(u"data"_s);
    const QJsonValue company = body.value(u"companyId"_s);
    if (!action.isString() || action.toString().isEmpty()) {
        out.reply = Reply::error(err::BadRequest, u"缺少 action"_s);
        return out;
    }
    // The action name is cut to 100 characters for the log, and findAction receives the cut name.
    out.action = action.toString().left(100);
    if (!data.isUndefined() && !data.isNull() && !data.isObject()) {
        out.reply = Reply::error(err::InvalidParam, u"data 必须是对象"_s);
        return out;
    }
    if (!company.isUndefined() && !company.isNull() && !company.isString()) {
        out.reply = Reply::error(err::InvalidParam, u"companyId 必须是文本"_s);
        return out;
    }
    out.companyId = company.toString().left(64);
    // Only the log copy of companyId is cut to 64 characters; the handler gets the full text.
    const Request req{data.toObject(), company.toString()};
    const ActionSpec *spec = findAction(function, out.action);
    if (!spec) {
        out.reply = Reply::error(err::ActionNotFound, u"未知的操作"_s);
        return out;
    }
    std::optional<IssuedToken> renewed;
    // Only DbError is caught here, and any other exception leaves dispatch().
    try {
        out.reply = run(services, *spec, req, token, baseUrl, idempotencyKey, &renewed);
    } catch (const DbError &e) {
        if (e.unavailable)
            throw; // the transport answers 503: the database is away, not the call at fault
        qWarning().noquote() << "storage failure in" << out.action << ":" << e.message;
        out.reply = Reply::error(err::Internal, u"服务器内部错误，请稍后重试"_s);
    }
    // The new token is attached even to an error reply, since the renewal has already happened.
    if (renewed)
        out.reply.with(u"newToken"_s, newTokenJson(*renewed));
    return out;
}

bool answeredFromMemory(Services &services, const QString &function, const QJsonObject &body, const QString &token)
{
    // Only the "dorvi" function's two company reads qualify. The token check must be kept, Ok and
    // not due for renewal, because renewing writes.
    if (function != u"dorvi"_s)
        return false;
    const QString action = body.value(u"action"_s).toString();
    const bool current = action == u"mine/getMyCompany"_s;
    if (!current && action != u"mine/listMyCompanys"_s)
        return false;
    const std::optional<TokenCheck> check = services.auth.keptTokenCheck(token);
    if (!check || check->status != TokenCheck::Ok || services.auth.renewalDue(*check))
        return false;
    if (!current)
        return services.companyLists && services.companyLists->get(check->uid).has_value();
    // The company the payload names, else the request's (without one the
    // earliest joined is looked up); kept, and already the one remembered.
    QString companyId = body.value(u"data"_s).toObject().value(u"companyId"_s).toString();
    if (companyId.isEmpty())
        companyId = body.value(u"companyId"_s).toString();
    // Without a company id, the earliest joined company would have to be looked up, so the call is
    // not answered from memory.
    if (companyId.isEmpty())
        return false;
    const std::optional<Membership> m = keptMembership(services.memberships, check->uid, companyId);
    // A different remembered company means the switch must be stored, which is a write.
    return m && m->lastCompanyId == companyId;
}

} // namespace mercavo::server
