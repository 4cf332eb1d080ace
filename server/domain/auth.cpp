/*
 * Implements Auth using three tables. Bearer tokens are stored in the tokens table only as SHA-256
 * hex hashes and are read through the m_tokens memory cache. Password sign-in is guarded by
 * login_counters and by device-bound captchas, and QR sign-in scenes move through states 0, 1, 9
 * or -1. Each write path opens its own Transaction except insertToken, which runs inside its
 * caller's so a new token commits together with the row change that allowed it. Callers check a
 * token with checkToken (or keptTokenCheck from memory) and may then call renewIfDue; login and
 * pollQrScene end by issuing a token.
 */
#include "server/domain/auth.h"

#include "server/domain/crypto.h"
#include "server/domain/images.h"

#include <QHash>
#include <QJsonObject>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

// The plain token is never stored; every lookup, insert and delete of a token row goes by this
// hash.
QString tokenHash(const QString &token)
{
    return sha256Hex(token.toUtf8());
}

// Tokens are Base64url text (randomSecret); anything else is never looked up.
bool wellFormedToken(const QString &token)
{
    // Anything over 128 characters is refused before hashing; an empty token passes the loop, so
    // callers test for emptiness themselves.
    if (token.size() > 128)
        return false;
    for (QChar c : token) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_'))
            return false;
    }
    return true;
}

// Salted with the captcha's id and normalised by trimming and upper-casing, so " ab12 " and "AB12"
// give the same hash for one id, while the same answer under two ids hashes differently.
QString captchaHash(const QString &id, const QString &answer)
{
    return sha256Hex((id + u':' + answer.trimmed().toUpper()).toUtf8());
}

} // namespace

// The shape of the newToken field in tokenReply; pollQrScene builds the same two keys inline.
QJsonObject newTokenJson(const IssuedToken &t)
{
    return QJsonObject{{u"token"_s, t.token}, {u"tokenExpired"_s, t.expiresAt}};
}

// m_tokens is built from m_settings, not from settings, which has already been moved from; this
// works only because m_settings is declared before m_tokens.
Auth::Auth(Database &db, AuthSettings settings)
    : m_db(db)
    , m_settings(std::move(settings))
    , m_tokens(db, m_settings.freshCacheMs)
{
}

// Wraps insertToken in its own transaction, for callers that are not already inside one.
IssuedToken Auth::issueToken(const QString &uid)
{
    Transaction tx(m_db);
    const IssuedToken t = insertToken(uid);
    tx.commit();
    return t;
}

IssuedToken Auth::insertToken(const QString &uid)
{
    IssuedToken t;
    t.token = randomSecret();
    const qint64 now = nowMs();
    t.expiresAt = now + m_settings.tokenLifetimeMs;
    // Each issue sweeps only this user's expired tokens; other users' expired rows wait for their
    // own next issue.
    m_db.exec(u"DELETE FROM tokens WHERE uid = ? AND expires_at < ?"_s, {uid, now});
    m_db.exec(u"INSERT INTO tokens (token_hash, uid, expires_at, create_time) VALUES (?, ?, ?, ?)"_s,
              {tokenHash(t.token), uid, t.expiresAt, now});
    return t;
}

std::optional<TokenCheck> Auth::keptTokenCheck(const QString &token)
{
    // Unlike checkToken, an empty or malformed token gives nothing rather than Missing or Invalid,
    // and a cache miss is not read from the database, so nothing here means "ask checkToken", not
    // "invalid".
    if (token.isEmpty() || !wellFormedToken(token))
        return std::nullopt;
    const QString hash = tokenHash(token);
    const std::optional<TokenRow> found = m_tokens.get(hash);
    if (!found)
        return std::nullopt;
    TokenCheck c;
    c.tokenHash = hash;
    c.uid = found->uid;
    c.expiresAt = found->expiresAt;
    // Expiry is judged at call time against the cached expiresAt, so a kept row turns Expired
    // without a reread.
    c.status = c.expiresAt <= nowMs() ? TokenCheck::Expired : TokenCheck::Ok;
    return c;
}

bool Auth::renewalDue(const TokenCheck &check) const
{
    // Only Ok tokens renew; with the default 7-day life and 1-day renew window, a token becomes
    // due six days after it is issued.
    return check.status == TokenCheck::Ok && check.expiresAt - nowMs() < m_settings.tokenRenewMs;
}

TokenCheck Auth::checkToken(const QString &token)
{
    TokenCheck c;
    // An empty token keeps the default Missing status, which tokenError answers as sign-in
    // required rather than invalid.
    if (token.isEmpty())
        return c;
    if (!wellFormedToken(token)) {
        c.status = TokenCheck::Invalid;
        return c;
    }
    const QString hash = tokenHash(token);
    std::optional<TokenRow> found = m_tokens.get(hash);
    if (!found) {
        // The cache stamp is taken before the database read and handed to put together with the
        // row read after it.
        const quint64 stamp = m_tokens.stamp();
        auto row = m_db.selectOne(u"SELECT uid, expires_at FROM tokens WHERE token_hash = ?"_s, {hash});
        if (!row) {
            c.status = TokenCheck::Invalid;
            return c;
        }
        found = TokenRow{row->value(u"uid"_s).toString(), row->value(u"expires_at"_s).toLongLong()};
        m_tokens.put(hash, *found, stamp);
    }
    c.tokenHash = hash;
    c.uid = found->uid;
    c.expiresAt = found->expiresAt;
    c.status = c.expiresAt <= nowMs() ? TokenCheck::Expired : TokenCheck::Ok;
    return c;
}

std::optional<IssuedToken> Auth::renewIfDue(const TokenCheck &check)
{
    if (!renewalDue(check))
        return std::nullopt;
    const qint64 now = nowMs();
    // Whoever cuts the old token to its grace renews it; a token already cut
    // (expiring within the grace) is never renewed again, so calls at once
    // or in a row get one new token between them.
    Transaction tx(m_db);
    // Example with a 60 s grace at now = T: the first caller sets expires_at to T+60000 and gets
    // 1. Any later caller needs expires_at > now+60000, which T+60000 never exceeds once now ≥ T,
    // so it gets 0 and no new token.
    const int cut = m_db.exec(u"UPDATE tokens SET expires_at = ? WHERE token_hash = ? AND expires_at > ?"_s,
                              {now + m_settings.tokenGraceMs, check.tokenHash, now + m_settings.tokenGraceMs});
    if (cut != 1)
        return std::nullopt;
    // The replacement is inserted in the same transaction as the cut, so the old token is
    // shortened only together with a committed successor.
    const IssuedToken t = insertToken(check.uid);
    tx.commit();
    return t;
}

void Auth::revoke(const QString &token)
{
    if (token.isEmpty())
        return;
    Transaction tx(m_db);
    // An unknown or malformed token simply deletes nothing and is not reported.
    m_db.exec(u"DELETE FROM tokens WHERE token_hash = ?"_s, {tokenHash(token)});
    tx.commit();
}

Reply Auth::signOut(const QString &token)
{
    // An expired or unknown token gets its token error and nothing is revoked.
    const TokenCheck check = checkToken(token);
    if (check.status != TokenCheck::Ok)
        return tokenError(check);
    revoke(token);
    return Reply::ok();
}

Reply Auth::tokenError(const TokenCheck &check)
{
    // Missing and Ok both fall through to the sign-in-required error, so even an Ok check passed
    // here yields an error record.
    switch (check.status) {
    case TokenCheck::Expired:
        return Reply::error(err::TokenExpired, u"登录已过期，请重新登录"_s);
    case TokenCheck::Invalid:
        return Reply::error(err::TokenInvalid, u"登录状态无效，请重新登录"_s);
    case TokenCheck::Missing:
    case TokenCheck::Ok:
        break;
    }
    return Reply::error(err::TokenRequired, u"请先登录"_s);
}

Reply Auth::tokenReply(const QString &uid)
{
    const IssuedToken t = issueToken(uid);
    Reply r = Reply::ok();
    r.with(u"uid"_s, uid).with(u"newToken"_s, newTokenJson(t));
    return r;
}

// Sign-in attempts are counted in login_counters, one row per user name
// ("u:"), device ("d:") and address ("a:"). An attempt is counted before its
// password is checked, and only while its counters are under their limits, by
// one conditional upsert per counter in one transaction: however many attempts
// arrive at once, no more of them get their password checked than a sequence
// would. A success takes its own attempt back from the device and address and
// clears the user name's count.
Reply Auth::login(const QString &rawUsername, const QString &password, const QString &captcha, const QString &device,
                  const QString &address)
{
    // Only the user name is trimmed; the password is checked exactly as sent.
    const QString username = rawUsername.trimmed();
    if (username.isEmpty() || password.isEmpty())
        return Reply::error(err::InvalidParam, u"请输入用户名和密码"_s);
    const qint64 now = nowMs();
    // A longer name cannot exist; cut, it still counts against its prefix.
    QStringList keys{u"u:"_s + username.left(64), u"d:"_s + device.left(64)};
    // Without an address only two counters exist; the counts query still binds three values, with
    // keys.value(2) supplying a default instead of failing.
    if (!address.isEmpty())
        keys.append(u"a:"_s + address.left(64));

    // Re-read each time it is called; counters whose last failure is older than the failure window
    // are ignored, matching the restart that countAttempt applies.
    auto counts = [&] {
        QHash<QString, int> n;
        for (const Row &row : m_db.select(u"SELECT counter_key, failures FROM login_counters "
                                          "WHERE counter_key IN (?, ?, ?) AND last_at >= ?"_s,
                                          {keys.value(0), keys.value(1), keys.value(2),
                                           nowMs() - m_settings.failureWindowMs}))
            n.insert(row.value(u"counter_key"_s).toString(), row.value(u"failures"_s).toInt());
        return n;
    };
    auto locked = [] { return Reply::error(err::AccountLocked, u"登录失败次数过多，请 15 分钟后再试"_s); };
    auto captchaNeeded = [](const QString &message) {
        Reply r = Reply::error(err::CaptchaRequired, message);
        r.with(u"code"_s, err::CaptchaRequired);
        return r;
    };

    QHash<QString, int> n = counts();
    const int userFailures = n.value(keys.at(0));
    int sourceFailures = 0;
    for (qsizetype i = 1; i < keys.size(); ++i)
        sourceFailures = qMax(sourceFailures, n.value(keys.at(i)));
    // With the defaults, 10 counted attempts on a user name within 15 minutes lock it, whether or
    // not a captcha is solved.
    if (userFailures >= m_settings.failuresBeforeLock)
        return locked();
    const bool withCaptcha = userFailures >= m_settings.failuresBeforeCaptcha
                             || sourceFailures >= m_settings.failuresBeforeCaptchaPerSource;
    // The captcha is consumed before the attempt is counted, so a wrong answer spends the captcha
    // but raises no counter.
    if (withCaptcha) {
        if (captcha.trimmed().isEmpty())
            return captchaNeeded(u"请输入验证码"_s);
        if (!consumeCaptcha(device, captcha))
            return captchaNeeded(u"验证码错误"_s);
    }
    // With a solved captcha only the lock limits the user name.
    QList<int> limits{withCaptcha ? m_settings.failuresBeforeLock : m_settings.failuresBeforeCaptcha};
    // Per-source limits are lifted entirely once a captcha is solved. Example with the defaults
    // and no captcha: a user name at 2 failures has limit 3, the upsert raises it to 3 and the
    // password is checked; the next attempt reads 3 ≥ 3 and is asked for a captcha.
    for (qsizetype i = 1; i < keys.size(); ++i)
        limits.append(withCaptcha ? std::numeric_limits<int>::max() : m_settings.failuresBeforeCaptchaPerSource);
    if (!countAttempt(keys, limits, now)) {
        // Others got there first: answer as the next of a sequence would.
        return counts().value(keys.at(0)) >= m_settings.failuresBeforeLock ? locked()
                                                                            : captchaNeeded(u"请输入验证码"_s);
    }

    // The count raised by countAttempt is already committed, so a wrong password leaves it in
    // place; only the success branch below undoes it.
    auto user = m_db.selectOne(u"SELECT _id, password_hash FROM users WHERE username = ?"_s, {username});
    bool ok = false;
    if (user)
        ok = verifyPassword(user->value(u"password_hash"_s).toString(), password);
    else
        dummyPasswordCheck(password);
    if (!ok) {
        // One message for an unknown user and a wrong password alike.
        return Reply::error(err::PasswordError, u"用户名或密码错误"_s);
    }
    {
        Transaction tx(m_db);
        // Success deletes the user name's counter outright but lowers each source counter by one
        // only, never below zero, so other failures from the same device or address still count.
        m_db.exec(u"DELETE FROM login_counters WHERE counter_key = ?"_s, {keys.at(0)});
        for (qsizetype i = 1; i < keys.size(); ++i)
            m_db.exec(u"UPDATE login_counters SET failures = failures - 1 WHERE counter_key = ? AND failures > 0"_s,
                      {keys.at(i)});
        tx.commit();
    }
    return tokenReply(user->value(u"_id"_s).toString());
}

// Counts one attempt on every key or on none: the keys are raised in order inside one transaction,
// and the first counter already at its limit refuses the whole attempt, including when concurrent
// attempts reached the limit after login read the counts.
bool Auth::countAttempt(const QStringList &keys, const QList<int> &limits, qint64 now)
{
    const qint64 since = now - m_settings.failureWindowMs;
    Transaction tx(m_db);
    // The CASE in the upsert also restarts at 1 any row older than the window.
    m_db.exec(u"DELETE FROM login_counters WHERE last_at < ?"_s, {since});
    for (qsizetype i = 0; i < keys.size(); ++i) {
        // Inserts at 1, or adds one while under the limit; on PostgreSQL the
        // row stays locked until commit, so concurrent attempts queue here.
        const int counted = m_db.exec(
            u"INSERT INTO login_counters (counter_key, failures, last_at) VALUES (?, 1, ?) "
            "ON CONFLICT (counter_key) DO UPDATE SET failures = CASE WHEN login_counters.last_at < ? THEN 1 "
            "ELSE login_counters.failures + 1 END, last_at = excluded.last_at "
            "WHERE login_counters.last_at < ? OR login_counters.failures < ?"_s,
            {keys.at(i), now, since, since, limits.at(i)});
        // Example with limit 3: a row at 2 within the window becomes 3 and the upsert reports 1; a
        // row at 3 fails the WHERE and reports 0, refusing the attempt; a row older than the
        // window passes whatever its count.
        if (counted != 1)
            return false; // rolls back the counters already raised
    }
    tx.commit();
    return true;
}

Reply Auth::captcha(const QString &scene, const QString &device)
{
    if (scene.trimmed().isEmpty())
        return Reply::error(err::InvalidParam, u"scene不能为空"_s);
    // scene is only stored with the captcha; consumeCaptcha matches by device alone.
    if (scene.size() > 64)
        return Reply::error(err::InvalidParam, u"scene无效"_s);
    const Captcha c = makeCaptcha();
    const QString id = newId();
    const qint64 now = nowMs();
    Transaction tx(m_db);
    // Expired captchas of every device are swept on each issue.
    m_db.exec(u"DELETE FROM captchas WHERE expires_at < ?"_s, {now});
    m_db.exec(u"INSERT INTO captchas (_id, device, scene, answer_hash, expires_at, used, create_time) VALUES (?, ?, ?, ?, ?, 0, ?)"_s,
              {id, device, scene, captchaHash(id, c.answer), now + m_settings.captchaLifetimeMs, now});
    tx.commit();
    if (m_settings.onCaptchaIssued)
        m_settings.onCaptchaIssued(device, c.answer);
    Reply r = Reply::ok();
    r.with(u"captchaBase64"_s, c.dataUrl);
    return r;
}

// The captcha is marked used before its answer is compared, so a wrong answer spends it too.
bool Auth::consumeCaptcha(const QString &device, const QString &answer)
{
    // Only the newest captcha shown to this device counts, and only once.
    auto row = m_db.selectOne(
        u"SELECT _id, answer_hash FROM captchas WHERE device = ? AND used = 0 AND expires_at > ? "
        "ORDER BY create_time DESC LIMIT 1"_s,
        {device, nowMs()});
    if (!row)
        return false;
    const QString id = row->value(u"_id"_s).toString();
    Transaction tx(m_db);
    // The used = 0 condition lets only one of two concurrent callers take the same captcha.
    const int taken = m_db.exec(u"UPDATE captchas SET used = 1 WHERE _id = ? AND used = 0"_s, {id});
    tx.commit();
    return taken == 1 && row->value(u"answer_hash"_s).toString() == captchaHash(id, answer);
}

Reply Auth::createQrScene(const QString &baseUrl)
{
    const QString sceneId = randomHex(16);
    const qint64 now = nowMs();
    Transaction tx(m_db);
    // Scenes are kept for one lifetime past expiry, so a poll shortly after expiry still finds the
    // row and reports it expired rather than invalid.
    m_db.exec(u"DELETE FROM qr_scenes WHERE expires_at < ?"_s, {now - m_settings.qrLifetimeMs});
    m_db.exec(u"INSERT INTO qr_scenes (scene_id, state, uid, expires_at, delivered, create_time) VALUES (?, 0, NULL, ?, 0, ?)"_s,
              {sceneId, now + m_settings.qrLifetimeMs, now});
    tx.commit();
    return Reply::ok(QJsonObject{{u"sceneId"_s, sceneId}, {u"qrcode"_s, qrDataUrl(baseUrl + u"/v1/qr/"_s + sceneId)}});
}

Reply Auth::pollQrScene(const QString &sceneId)
{
    auto state = [](int s, const QString &message) {
        return Reply::ok(QJsonObject{{u"state"_s, s}, {u"message"_s, message}});
    };
    if (sceneId.isEmpty() || sceneId.size() > 64)
        return state(-1, u"二维码无效"_s);
    auto row = m_db.selectOne(u"SELECT state, uid, expires_at, delivered FROM qr_scenes WHERE scene_id = ?"_s, {sceneId});
    if (!row)
        return state(-1, u"二维码无效"_s);
    // States: 0 waiting for a scan, 1 scanned, 9 approved, -1 refused; expiry is not stored as a
    // state but judged from expires_at.
    const int s = row->value(u"state"_s).toInt();
    // Approval is tested before expiry, so an approved scene still hands over its token after
    // expires_at, until the sweep deletes the row.
    if (s == 9) {
        // The token goes to the first poll after approval and to no other;
        // the scene is marked delivered in the same transaction that issues
        // it, so a failure in between leaves the scene to be polled again.
        Transaction tx(m_db);
        const int taken = m_db.exec(
            u"UPDATE qr_scenes SET delivered = 1 WHERE scene_id = ? AND state = 9 AND delivered = 0"_s, {sceneId});
        if (taken != 1)
            return state(-1, u"二维码已使用"_s);
        const IssuedToken t = insertToken(row->value(u"uid"_s).toString());
        tx.commit();
        return Reply::ok(QJsonObject{{u"state"_s, 9},
                                     {u"message"_s, u"登录成功"_s},
                                     {u"token"_s, t.token},
                                     {u"tokenExpired"_s, t.expiresAt}});
    }
    if (s == -1)
        return state(-1, u"已取消登录"_s);
    if (row->value(u"expires_at"_s).toLongLong() <= nowMs())
        return state(-1, u"二维码已过期"_s);
    if (s == 1)
        return state(1, u"已扫码，请在手机上确认登录"_s);
    return state(0, u"请使用微信扫码登录"_s);
}

Reply Auth::scanQr(const QString &sceneId, const QString &uid)
{
    Transaction tx(m_db);
    // Only an unexpired scene still in state 0 can be scanned, and the scanner's uid is bound to
    // it; a second scan changes 0 rows and gets the invalid-state error.
    const int n = m_db.exec(u"UPDATE qr_scenes SET state = 1, uid = ? WHERE scene_id = ? AND state = 0 AND expires_at > ?"_s,
                            {uid, sceneId, nowMs()});
    tx.commit();
    if (n != 1)
        return Reply::error(err::InvalidState, u"二维码已失效，请刷新后重试"_s);
    return Reply::ok(QJsonObject{{u"state"_s, 1}});
}

Reply Auth::confirmQr(const QString &sceneId, const QString &uid, const QJsonValue &approveValue)
{
    // Only a real boolean decides; "false", 0 or null must never read as yes.
    if (!approveValue.isUndefined() && !approveValue.isBool())
        return Reply::error(err::InvalidParam, u"approve 必须是 true 或 false"_s);
    // An absent approve counts as approval.
    const bool approve = approveValue.isUndefined() || approveValue.toBool();
    Transaction tx(m_db);
    // Only the user who scanned the scene can answer it, and only once, while it is still in state
    // 1 and unexpired.
    const int n = m_db.exec(
        u"UPDATE qr_scenes SET state = ? WHERE scene_id = ? AND state = 1 AND uid = ? AND expires_at > ?"_s,
        {approve ? 9 : -1, sceneId, uid, nowMs()});
    tx.commit();
    if (n != 1)
        return Reply::error(err::InvalidState, u"二维码已失效，请刷新后重试"_s);
    return Reply::ok(QJsonObject{{u"state"_s, approve ? 9 : -1}});
}

Reply Auth::qrInfo(const QString &sceneId)
{
    auto row = m_db.selectOne(u"SELECT state, expires_at FROM qr_scenes WHERE scene_id = ?"_s, {sceneId});
    if (!row)
        return Reply::error(err::NotFound, u"二维码无效"_s);
    int s = row->value(u"state"_s).toInt();
    // An expired scene is reported as -1, except an approved one, which keeps 9.
    if (s != 9 && row->value(u"expires_at"_s).toLongLong() <= nowMs())
        s = -1;
    return Reply::ok(QJsonObject{{u"sceneId"_s, sceneId}, {u"state"_s, s}});
}

std::optional<QJsonObject> Auth::userRecord(const QString &uid)
{
    auto row = m_db.selectOne(u"SELECT _id, username, nickname, mobile, email, avatar FROM users WHERE _id = ?"_s, {uid});
    if (!row)
        return std::nullopt;
    QJsonObject o;
    for (const QString &k : {u"_id"_s, u"username"_s, u"nickname"_s, u"mobile"_s, u"email"_s, u"avatar"_s})
        o.insert(k, row->value(k).toString());
    const QString avatar = row->value(u"avatar"_s).toString();
    // avatar_file is null for an empty avatar, otherwise an object carrying it as url, beside the
    // plain avatar text.
    o.insert(u"avatar_file"_s, avatar.isEmpty() ? QJsonValue() : QJsonValue(QJsonObject{{u"url"_s, avatar}}));
    return o;
}

} // namespace mercavo::server
