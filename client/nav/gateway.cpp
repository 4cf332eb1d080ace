/*
 * Sends back-end calls as JSON HTTP requests that carry the stored bearer token and a device id,
 * and turns each reply into a CallResult. callCloud, dorvi, get and post all end in send, which
 * builds the request, counts the call as pending and hands the finished reply to finish. finish
 * parses the body and keeps any renewed token. For failed calls that asked for it, it raises the
 * error toast. It then emits callFinished and runs the callback unless its context object has been
 * destroyed. The company-id source and the toast handler are read per call.
 */
#include "client/nav/gateway.h"

#include "client/state/keyvaluestore.h"
#include "client/kit/toast.h"

#include <QApplication>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRandomGenerator>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
const QString DeviceIdKey = u"mercavo-device-id"_s;
const QString ErrCode = u"errCode"_s;
const QString ErrMsg = u"errMsg"_s;
const QString Message = u"message"_s;

// errCode 0, "", null or absent means success; anything else is a failure.
bool isFailureCode(const QJsonValue &v)
{
    // A true flag, a non-zero number or any non-empty text counts as a failure: errCode 0 and
    // false succeed, but the text "0" fails.
    switch (v.type()) {
    case QJsonValue::Undefined:
    case QJsonValue::Null:
        return false;
    case QJsonValue::Bool:
        return v.toBool();
    case QJsonValue::Double:
        return v.toDouble() != 0;
    case QJsonValue::String:
        return !v.toString().isEmpty();
    default:
        return true; // an object or list as a code is no success
    }
}
} // namespace

CallOptions CallOptions::function(const QString &name)
{
    CallOptions o;
    o.functionName = name;
    return o;
}

CallOptions CallOptions::object(const QString &name)
{
    CallOptions o;
    o.objectName = name;
    return o;
}

qint64 CallResult::totalCount() const
{
    // A missing totalCount gives 0; text such as "42" converts through QVariant to 42.
    return record.value(u"totalCount"_s).toVariant().toLongLong();
}

QString CallResult::errCode() const
{
    const QJsonValue v = record.value(ErrCode);
    if (!isFailureCode(v))
        return {};
    // Non-text codes are turned into text through QVariant, so a numeric 401 reads "401".
    return v.isString() ? v.toString() : v.toVariant().toString();
}

QString CallResult::errorText() const
{
    const QString msg = record.value(ErrMsg).toString();
    if (!msg.isEmpty())
        return msg;
    const QString message = record.value(Message).toString();
    return message.isEmpty() ? u"Error"_s : message;
}

Gateway::Gateway(const QUrl &baseUrl, KeyValueStore *kv, QObject *parent)
    : QObject(parent), m_baseUrl(baseUrl), m_kv(kv), m_nam(new QNetworkAccessManager(this))
{
    // Redirects are followed except those going from https to http.
    m_nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    // The default handler reads m_toastParent when the toast is shown, so a parent set after
    // construction is used.
    m_toast = [this](const QString &text, int ms) { Toast::error(m_toastParent.data(), text, ms); };
}

Gateway::~Gateway() = default;

void Gateway::setCompanyIdSource(std::function<QString()> source)
{
    m_companyId = std::move(source);
}

void Gateway::setToastHandler(std::function<void(const QString &, int)> handler)
{
    m_toast = std::move(handler);
}

void Gateway::setToastParent(QWidget *parent)
{
    m_toastParent = parent;
}

void Gateway::callCloud(const QString &action, const QJsonObject &data, const CallOptions &options,
                        QObject *context, CallCallback callback)
{
    if (!options.functionName.isEmpty()) {
        // The company is read now: a call started before a switch keeps the old one.
        const QJsonObject body{{u"action"_s, action},
                               {u"data"_s, data},
                               {u"companyId"_s, m_companyId ? m_companyId() : QString()}};
        // The action name, not the path, is the label that callFinished reports for this call.
        send(u"POST"_s, u"/v1/functions/"_s + options.functionName, &body, action, options.showModal, context,
             std::move(callback));
    } else {
        send(u"POST"_s, u"/v1/objects/"_s + options.objectName + u'/' + action, &data, action,
             options.showModal, context, std::move(callback));
    }
}

void Gateway::dorvi(const QString &action, const QJsonObject &data, QObject *context, CallCallback callback)
{
    callCloud(action, data, CallOptions::function(u"dorvi"_s), context, std::move(callback));
}

void Gateway::get(const QString &path, QObject *context, CallCallback callback, bool showModal)
{
    send(u"GET"_s, path, nullptr, path, showModal, context, std::move(callback));
}

void Gateway::post(const QString &path, const QJsonObject &body, QObject *context, CallCallback callback,
                   bool showModal)
{
    send(u"POST"_s, path, &body, path, showModal, context, std::move(callback));
}

QString Gateway::deviceId()
{
    if (!m_kv)
        return {};
    QString id = m_kv->value(DeviceIdKey);
    if (id.isEmpty()) {
        // Four random 32-bit words, each padded to eight hex digits (0xabc becomes "00000abc"),
        // give a 32-character id that is stored once and reused on every later call.
        quint32 words[4];
        QRandomGenerator::system()->fillRange(words);
        for (quint32 w : words)
            id += QString::number(w, 16).rightJustified(8, u'0');
        m_kv->setValue(DeviceIdKey, id);
    }
    return id;
}

void Gateway::send(const QString &method, const QString &path, const QJsonObject *body, const QString &label,
                   bool showModal, QObject *context, CallCallback callback)
{
    QUrl url = m_baseUrl;
    url.setPath(url.path() + path);
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, u"application/json"_s);
    // The 60-second limit applies to time without data moving, not to the whole call.
    req.setTransferTimeout(60000);
    // The token is read at each send, so a token renewed by an earlier answer is used by the next
    // call.
    const QString token = m_kv ? m_kv->value(QString(storagekeys::token)) : QString();
    if (!token.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    const QString device = deviceId();
    if (!device.isEmpty())
        req.setRawHeader("X-Device-Id", device.toUtf8());

    QNetworkReply *reply = nullptr;
    if (body)
        reply = m_nam->sendCustomRequest(req, method.toLatin1(), QJsonDocument(*body).toJson(QJsonDocument::Compact));
    else
        reply = m_nam->sendCustomRequest(req, method.toLatin1());
    // Balanced by the decrement at the start of finish, so pendingCalls counts requests sent but
    // not yet answered.
    ++m_pending;
    const QPointer<QObject> ctx(context);
    const bool hadContext = context != nullptr;
    connect(reply, &QNetworkReply::finished, this, [=, this, cb = std::move(callback)]() mutable {
        finish(reply, label, showModal, ctx, hadContext, std::move(cb));
    });
}

void Gateway::finish(QNetworkReply *reply, const QString &label, bool showModal, QPointer<QObject> context,
                     bool hadContext, CallCallback callback)
{
    reply->deleteLater();
    --m_pending;
    CallResult result;
    const QByteArray bytes = reply->readAll();
    QJsonParseError perr{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &perr);
    // Any HTTP status means the server answered: a 500 with a JSON error record is parsed like a
    // normal answer, while a refused connection has no status.
    const bool answered = reply->error() == QNetworkReply::NoError
                          || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (answered && perr.error == QJsonParseError::NoError && doc.isObject()) {
        result.record = doc.object();
        result.ok = !isFailureCode(result.record.value(ErrCode));
        storeRenewedToken(result.record);
    } else if (answered && bytes.trimmed().isEmpty() && reply->error() == QNetworkReply::NoError) {
        result.ok = true; // an empty answer is an empty success
    } else {
        // Replies that were answered but are unusable get the errCode "invalid-response"; only
        // replies with no answer at all are marked transportError.
        result.transportError = !answered;
        result.record = QJsonObject{{Message, reply->errorString()}};
        if (answered)
            result.record.insert(ErrCode, u"invalid-response"_s);
    }

    if (!result.ok && showModal) {
        const QString text = result.errorText();
        Q_EMIT errorToast(text);
        if (m_toast)
            m_toast(text, ToastMs);
    }
    // Emitted before the context check, so listeners hear of every call, including those whose
    // page has closed.
    Q_EMIT callFinished(label, result.ok);
    // The asking page may have been closed meanwhile: then nobody is told.
    if (hadContext && !context)
        return;
    if (callback)
        callback(result);
}

void Gateway::storeRenewedToken(const QJsonObject &record)
{
    // Only a non-empty newToken.token replaces the stored one; the expiry is stored as text, and
    // only when it is present and not null.
    const QJsonObject renewed = record.value(u"newToken"_s).toObject();
    const QString token = renewed.value(u"token"_s).toString();
    if (!m_kv || token.isEmpty())
        return;
    m_kv->setValue(QString(storagekeys::token), token);
    const QJsonValue expired = renewed.value(u"tokenExpired"_s);
    if (!expired.isUndefined() && !expired.isNull())
        m_kv->setValue(QString(storagekeys::tokenExpired), expired.toVariant().toString());
}

} // namespace mercavo
