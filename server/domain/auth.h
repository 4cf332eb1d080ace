#pragma once
// Sign-in and tokens: password sign-in with a captcha after repeated failures,
// bearer tokens (stored only as hashes, 7-day life, renewed near expiry),
// image captchas and QR-code sign-in approved from another signed-in device.
#include "server/domain/reply.h"
#include "server/domain/freshcache.h"
#include "server/storage/database.h"

#include <QJsonValue>
#include <QString>
#include <functional>
#include <optional>

namespace mercavo::server {

struct AuthSettings {
    qint64 tokenLifetimeMs = 7LL * 24 * 3600 * 1000;
    qint64 tokenRenewMs = 24LL * 3600 * 1000;    // renew when less than this remains
    qint64 tokenGraceMs = 60 * 1000;             // a renewed token still works this long (calls in flight)
    qint64 qrLifetimeMs = 120 * 1000;
    qint64 captchaLifetimeMs = 5 * 60 * 1000;
    int failuresBeforeCaptcha = 3;             // per user name
    int failuresBeforeLock = 10;               // per user name
    int failuresBeforeCaptchaPerSource = 10;   // per address and per device, whatever the user name
    qint64 failureWindowMs = 15 * 60 * 1000;   // counts start again after this long without a failure
    // How long a checked token (and a loaded membership) may be answered from
    // memory; changes made by this process are seen at once, changes made by
    // another server process on the same database within this time. 0: off.
    qint64 freshCacheMs = 1000;
    // In-process observers only (tests, never the network): sees each new
    // captcha's answer.
    std::function<void(const QString &device, const QString &answer)> onCaptchaIssued;
};

struct IssuedToken {
    QString token;
    qint64 expiresAt = 0;
};

struct TokenCheck {
    enum Status { Ok, Missing, Invalid, Expired } status = Missing;
    QString uid;
    qint64 expiresAt = 0;
    QString tokenHash; // of the checked token, when found
};

class Auth {
public:
    Auth(Database &db, AuthSettings settings);

    IssuedToken issueToken(const QString &uid);
    TokenCheck checkToken(const QString &token);
    // The same check answered from memory only: nothing when the token is not
    // kept there (checkToken would have to read it).
    std::optional<TokenCheck> keptTokenCheck(const QString &token);
    // Whether the next call with this token renews it (a write).
    bool renewalDue(const TokenCheck &check) const;
    // A fresh token when the checked one is close to expiry, once: the
    // checked token is cut to a short grace and is not renewed again.
    std::optional<IssuedToken> renewIfDue(const TokenCheck &check);
    void revoke(const QString &token);
    // Ends the session of a valid token; the token error otherwise.
    Reply signOut(const QString &token);
    // The error record for a token that did not check out.
    static Reply tokenError(const TokenCheck &check);

    // `device`: the caller's device id (captchas are bound to it); `address`:
    // the caller's network address. Failures are counted per user name, per
    // device and per address.
    Reply login(const QString &username, const QString &password, const QString &captcha, const QString &device,
                const QString &address);
    Reply captcha(const QString &scene, const QString &device);

    Reply createQrScene(const QString &baseUrl);
    Reply pollQrScene(const QString &sceneId);
    Reply scanQr(const QString &sceneId, const QString &uid);
    // `approve`: true or absent approves, false refuses; anything else is
    // refused as a bad parameter and changes nothing.
    Reply confirmQr(const QString &sceneId, const QString &uid, const QJsonValue &approve);
    Reply qrInfo(const QString &sceneId);

    // The signed-in user's own record, without secrets.
    std::optional<QJsonObject> userRecord(const QString &uid);

    const AuthSettings &settings() const { return m_settings; }

private:
    bool consumeCaptcha(const QString &device, const QString &answer);
    bool countAttempt(const QStringList &keys, const QList<int> &limits, qint64 now);
    Reply tokenReply(const QString &uid);
    IssuedToken insertToken(const QString &uid); // inside the caller's transaction

    struct TokenRow {
        QString uid;
        qint64 expiresAt = 0;
    };

    Database &m_db;
    AuthSettings m_settings;
    FreshCache<TokenRow> m_tokens;
};

QJsonObject newTokenJson(const IssuedToken &t);

} // namespace mercavo::server
