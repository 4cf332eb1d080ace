/*
 * Handles sign-in, loading the user and their current company, switching company and signing out,
 * on top of a store, a gateway and a router. Back-end answers are written into the store's
 * UserStore. applyCompany is the one place a company record becomes roles, company info, company
 * id and permissions; getInfo and switchCompany both go through it. Clearing data emits
 * cachesCleared, and the connection made in the constructor then empties the store's goods cache,
 * seen customers and dictionary. Reloads after switching company or signing out go through the
 * router's reloadWindow.
 */
#include "client/nav/session.h"

#include "client/nav/router.h"
#include "client/state/store.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
// Turns a JSON array into text. Elements that are not strings go through QVariant, so 3 becomes
// "3". A value that is not an array gives an empty list.
QStringList toStringList(const QJsonValue &v)
{
    QStringList out;
    for (const auto &e : v.toArray())
        out.append(e.isString() ? e.toString() : e.toVariant().toString());
    return out;
}
} // namespace

// The store is the connection's context object, so the clearing lambda runs only while both the
// session and the store exist.
Session::Session(Store *store, Gateway *gateway, Router *router, QObject *parent)
    : QObject(parent), m_store(store), m_gateway(gateway), m_router(router)
{
    // The caches of company data held by the store go with the user's data.
    connect(this, &Session::cachesCleared, store, [store] {
        store->goodsCache().clear();
        store->seenCustomers().clear();
        store->dictionary().clearDictionary();
    });
}

// The QPointer lets the reply write uid and token only while the session still exists. done is
// still called on failure, and also after the session is gone.
void Session::login(const QString &username, const QString &password, const QString &captcha, QObject *context,
                    CallCallback done)
{
    const QJsonObject args{{u"username"_s, username.trimmed()}, {u"password"_s, password}, {u"captcha"_s, captcha}};
    const QPointer<Session> self(this);
    m_gateway->callCloud(u"login"_s, args, CallOptions::object(u"uni-id-co"_s), context,
                         [self, done = std::move(done)](const CallResult &r) {
                             if (r.ok && self) {
                                 self->m_store->user().setUid(r.record.value(u"uid"_s).toString());
                                 self->m_store->user().setToken(
                                     r.record.value(u"newToken"_s).toObject().value(u"token"_s).toString());
                             }
                             if (done)
                                 done(r);
                         });
}

// Clearing comes first because clearAllData also empties the token; the other order would erase
// the token just set.
void Session::loginByToken(const QString &token)
{
    clearAllData();
    m_store->user().setToken(token);
}

// done is called on every reply without a null check, so a callable must always be given.
void Session::getImageCaptcha(QObject *context, std::function<void(const QString &)> done)
{
    m_gateway->callCloud(u"getImageCaptcha"_s, QJsonObject{{u"scene"_s, u"login-by-pwd"_s}},
                         CallOptions::object(u"uni-captcha-co"_s), context,
                         [done = std::move(done)](const CallResult &r) {
                             done(r.ok ? r.record.value(u"captchaBase64"_s).toString() : QString());
                         });
}

// Sends two chained requests; the company request goes out only after the user record arrives.
// hadContext tells a null context apart from a destroyed one, so a caller that passed none is
// bound only to the session's lifetime.
void Session::getInfo(QObject *context,
                      std::function<void(bool, const UserInfo &, const QString &)> done)
{
    const QPointer<Session> self(this);
    const QPointer<QObject> ctx(context);
    const bool hadContext = context != nullptr;
    auto fail = [done](const QString &error) { done(false, UserInfo{}, error); };

    m_gateway->get(u"/v1/users/me"_s, context, [=](const CallResult &me) {
        if (!self)
            return;
        if (!me.ok)
            return fail(me.errorText());
        // Only the first element of the data array is used. An empty array, or a first element
        // that is not an object, ends the load with the sign-in failure text.
        const QJsonArray rows = me.dataArray();
        if (rows.isEmpty() || !rows.first().isObject())
            return fail(u"Verification failed, please Login again."_s);
        const QJsonObject row = rows.first().toObject();
        UserStore &user = self->m_store->user();
        user.setUid(row.value(u"_id"_s).toString());
        user.setName(row.value(u"nickname"_s).toString());
        user.setAvatar(row.value(u"avatar"_s).toString());
        user.setIntroduction(u"您好，欢迎回来。"_s);

        // The company id sent is the one the store holds at this moment; this callback does not
        // set it.
        self->m_gateway->dorvi(
            u"mine/getMyCompany"_s, QJsonObject{{u"companyId"_s, user.companyId()}}, context,
            [=](const CallResult &r) {
                if (!self || (hadContext && !ctx))
                    return;
                if (!r.ok)
                    return fail(r.errorText());
                // A user who belongs to no company gets no record: nothing can be
                // shown, so the load fails and the user is sent back to sign-in.
                if (!r.data().isObject() || r.dataObject().isEmpty())
                    return fail(u"当前账号尚未加入任何企业"_s);
                const QJsonObject company = r.dataObject();
                // false means roles come from roleIds when the record has it, otherwise from its
                // single role field.
                self->applyCompany(company, false);
                UserStore &u = self->m_store->user();
                UserInfo info;
                info.uid = u.uid();
                info.avatar = u.avatar();
                info.name = u.name();
                info.uname = row.value(u"username"_s).toString();
                info.mobile = row.value(u"mobile"_s).toString();
                info.introduction = u.introduction();
                // Taken straight from the record's role field, so this can differ from the roles
                // applyCompany stored from roleIds.
                info.roles = QStringList{company.value(u"role"_s).toString()};
                info.permissions = u.permissions();
                done(true, info, {});
            });
    });
}

// Picks where roles come from. With the flag set, role_ids is used. Otherwise roleIds is used when
// present, and failing that a one-item list. Example: {"role":"admin"} with false gives ["admin"].
// A record without permission gives an empty permission list.
void Session::applyCompany(const QJsonObject &company, bool rolesFromRoleIds)
{
    UserStore &user = m_store->user();
    if (rolesFromRoleIds)
        user.setRoles(toStringList(company.value(u"role_ids"_s)));
    else if (company.contains(u"roleIds"_s))
        user.setRoles(toStringList(company.value(u"roleIds"_s)));
    else
        user.setRoles(QStringList{company.value(u"role"_s).toString()});
    user.setCompanyInfo(company);
    user.setCompanyId(company.value(u"_id"_s).toString());
    user.setPermissions(toStringList(company.value(u"permission"_s)));
}

void Session::switchCompany(const QString &companyId, QObject *context, std::function<void()> callback)
{
    const QPointer<Session> self(this);
    m_gateway->dorvi(u"mine/getMyCompany"_s, QJsonObject{{u"companyId"_s, companyId}}, context,
                     [self, callback = std::move(callback)](const CallResult &r) {
                         // Company data is cleared only after a successful object reply, so a
                         // failed switch leaves the old company, its routes and its caches in
                         // place.
                         if (!self || !r.ok || !r.data().isObject())
                             return; // the gateway has shown the failure; the company stays
                         self->clearCompanyData();
                         self->applyCompany(r.dataObject(), true);
                         if (callback)
                             callback();
                     });
}

void Session::switchCompanyAndReload(const QString &companyId)
{
    // Because the session is the context, the notice and reload are dropped if the session is
    // destroyed before the reply arrives.
    switchCompany(companyId, this, [this] {
        Q_EMIT notice(u"正在切换, 请稍候～"_s);
        m_router->reloadWindow(u"/"_s);
    });
}

// The empty callback and null context make the logout call fire-and-forget. Example:
// "/sales/orders?x=1" reloads at "/login?redirect=/sales/orders?x=1"; the path is appended without
// encoding.
void Session::logout(const QString &fromFullPath)
{
    // The back end is told without waiting: signing out never hangs on it.
    m_gateway->callCloud(u"logout"_s, {}, CallOptions::object(u"uni-id-co"_s), nullptr, {});
    clearAllData();
    m_router->reloadWindow(fromFullPath.isEmpty() ? u"/login"_s : u"/login?redirect="_s + fromFullPath);
}

void Session::resetToken()
{
    m_store->user().resetToken();
}

void Session::clearAllData()
{
    m_store->clearAllData();
    // Permission routes are emptied here as well as by the store, so no stale menu survives into
    // the next sign-in.
    m_store->permission().setRoutes({});
    Q_EMIT cachesCleared();
}

void Session::clearCompanyData()
{
    m_store->clearCompanyData();
    m_store->permission().setRoutes({});
    // Dropping the added routes means the new company's routes must be added again after the
    // switch.
    if (m_router)
        m_router->resetRouter();
    Q_EMIT cachesCleared();
}

} // namespace mercavo
