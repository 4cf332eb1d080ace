#pragma once
// The `user` module's actions: sign-in, loading the user's record and current
// company, sign-out and company switch. State lives in the store's UserStore;
// this class makes the back-end calls and applies their results through the
// store's mutations.
#include "client/nav/gateway.h"

#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <functional>

namespace mercavo {

class Store;
class Router;

// What getInfo resolves with.
struct UserInfo {
    QString uid;
    QString avatar;
    QString name;  // nickname
    QString uname; // username
    QString mobile;
    QString introduction;
    QStringList roles;
    QStringList permissions;
};

class Session : public QObject {
    Q_OBJECT
public:
    Session(Store *store, Gateway *gateway, Router *router, QObject *parent = nullptr);

    Store *store() const { return m_store; }
    Gateway *gateway() const { return m_gateway; }

    // Password sign-in through uni-id-co/login; the user name is trimmed. On
    // failure the result's errCode tells whether a captcha is now required
    // ("uni-id-captcha-required"); the error has already been shown.
    void login(const QString &username, const QString &password, const QString &captcha, QObject *context,
               CallCallback done);
    // Sign-in with a token handed over by the QR sign-in: all user data is
    // cleared, then the token is set.
    void loginByToken(const QString &token);
    // Image captcha for the password form: done gets captchaBase64 (empty on
    // failure; the error's message has been shown).
    void getImageCaptcha(QObject *context, std::function<void(const QString &base64)> done);

    // Loads the user's own record, then the current company ("mine/getMyCompany"),
    // and sets uid/name/avatar/introduction/roles/companyInfo/companyId/permissions.
    // On failure `error` carries the text to show (may be empty).
    void getInfo(QObject *context, std::function<void(bool ok, const UserInfo &info, const QString &error)> done);

    // Makes `companyId` current (company data cleared, routes reset, the new
    // record applied), then calls `callback`. On failure nothing changes.
    void switchCompany(const QString &companyId, QObject *context, std::function<void()> callback);
    // What the company switcher does: switch, show "正在切换, 请稍候～", go to "/"
    // and reload the window.
    void switchCompanyAndReload(const QString &companyId);

    // Signs out: tells the back end without waiting, clears all user data and
    // reloads the window at "/login?redirect=" + `fromFullPath` (or "/login").
    void logout(const QString &fromFullPath = {});

    // Token and roles emptied, the three stored keys removed.
    void resetToken();
    // Everything of the user: token, company, roles, permissions, tabs, caches.
    void clearAllData();
    // Everything of the company; the token stays. The router is reset.
    void clearCompanyData();

Q_SIGNALS:
    // Client-side caches of company data (goods cache, dictionaries) must be
    // emptied: emitted by clearAllData and clearCompanyData.
    void cachesCleared();
    // A short notice for the user ("正在切换, 请稍候～").
    void notice(const QString &text);

private:
    void applyCompany(const QJsonObject &company, bool rolesFromRoleIds);

    Store *m_store;     // not owned
    Gateway *m_gateway; // not owned
    Router *m_router;   // not owned
};

} // namespace mercavo
