#pragma once
// The result record every answered call returns: errCode 0 with data on
// success, a non-empty errCode text and a readable Chinese errMsg on failure.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace mercavo::server {

// Error codes, one place. Messages are what the user reads.
namespace err {
inline const QString TokenRequired = QStringLiteral("token-required");
inline const QString TokenInvalid = QStringLiteral("uni-id-check-token-failed");
inline const QString TokenExpired = QStringLiteral("uni-id-token-expired");
inline const QString NoCompany = QStringLiteral("no-company");
inline const QString NotMember = QStringLiteral("not-member");
inline const QString Forbidden = QStringLiteral("forbidden");
inline const QString NotFound = QStringLiteral("not-found");
inline const QString InvalidParam = QStringLiteral("invalid-param");
inline const QString InvalidState = QStringLiteral("invalid-state");
inline const QString Conflict = QStringLiteral("conflict");
inline const QString InUse = QStringLiteral("in-use");
inline const QString StockInsufficient = QStringLiteral("stock-insufficient");
inline const QString CaptchaRequired = QStringLiteral("uni-id-captcha-required");
inline const QString PasswordError = QStringLiteral("uni-id-password-error");
inline const QString AccountLocked = QStringLiteral("uni-id-account-locked");
inline const QString ActionNotFound = QStringLiteral("action-not-found");
inline const QString ActionNotImplemented = QStringLiteral("action-not-implemented");
inline const QString BadRequest = QStringLiteral("bad-request");
inline const QString TooLarge = QStringLiteral("payload-too-large");
inline const QString Internal = QStringLiteral("internal-error");
} // namespace err

struct Reply {
    QJsonObject record;
    // `data` as JSON text instead of a value in `record` (see listJson).
    QByteArray dataJson;

    static Reply ok(const QJsonValue &data = QJsonValue());
    static Reply error(const QString &code, const QString &message);
    // A list answer: one page of records and the number of all matches.
    static Reply list(const QJsonArray &data, qint64 totalCount);
    // The same answer with its page already written as JSON text (see
    // ColumnMap::recordsJson): a page of wide records costs a fraction of
    // building them as objects.
    static Reply listJson(QByteArray data, qint64 totalCount);
    // A success whose `data` is JSON text already written (an object or an
    // array), e.g. an answer the server keeps between calls.
    static Reply okJson(QByteArray data);
    // The answer's JSON text.
    QByteArray body() const;
    // The answer's `data`, wherever it is held; setData keeps it as a value.
    bool hasData() const;
    QJsonValue data() const;
    void setData(const QJsonValue &data);
    bool failed() const;
    QString errCode() const;
    Reply &with(const QString &key, const QJsonValue &value)
    {
        record.insert(key, value);
        return *this;
    }
};

} // namespace mercavo::server
