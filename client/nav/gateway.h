#pragma once
// The one door to the back end. Every page call goes through callCloud: it
// names an action, passes a payload and the current company, unwraps the
// result record, turns an error record into a failed call and shows it once as
// an error toast. Calls run asynchronously on the interface thread; each call
// is independent (no queue, no merging, no cancelling).
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace mercavo {

class KeyValueStore;

// Options of one call. Keys other than functionName, objectName and showModal
// travel as the cloud object's own options (they are not sent on the wire).
struct CallOptions {
    QString functionName;                            // "dorvi" / "durudor": call a function
    QString objectName = QStringLiteral("uni-id-co"); // used when functionName is empty
    bool showModal = true;                           // error toast on failure
    QJsonObject objectOptions{{QStringLiteral("customUI"), true},
                              {QStringLiteral("loadingOptions"),
                               QJsonObject{{QStringLiteral("title"), QStringLiteral("正在加载")}}}};

    static CallOptions function(const QString &name);
    static CallOptions object(const QString &name);
};

// Outcome of a call. On success `record` is the result record (possibly
// empty); on failure it is the error record ({errCode, errMsg} from the back
// end, or {message} for a transport failure).
struct CallResult {
    bool ok = false;
    bool transportError = false; // no answer: network down, refused, time-out
    QJsonObject record;

    QJsonValue data() const { return record.value(QStringLiteral("data")); }
    QJsonObject dataObject() const { return data().toObject(); }
    QJsonArray dataArray() const { return data().toArray(); }
    qint64 totalCount() const;
    // errCode as text; empty on success.
    QString errCode() const;
    // Text of the failure as shown to the user: errMsg, else message, else "Error".
    QString errorText() const;
};

using CallCallback = std::function<void(const CallResult &)>;

class Gateway : public QObject {
    Q_OBJECT
public:
    // baseUrl: "http://host:port" of the back end. kv holds the sign-in
    // token and the device id (not owned; must outlive the gateway).
    Gateway(const QUrl &baseUrl, KeyValueStore *kv, QObject *parent = nullptr);
    ~Gateway() override;

    QUrl baseUrl() const { return m_baseUrl; }

    // Where the current company id comes from; read when each call starts,
    // so a call started before a company switch carries the old company.
    void setCompanyIdSource(std::function<QString()> source);

    // How an error toast is shown. The default shows the widget kit's error
    // toast over the active window. errorToast() is emitted either way.
    void setToastHandler(std::function<void(const QString &text, int ms)> handler);
    // The window toasts appear over when no window is active.
    void setToastParent(QWidget *parent);

    // functionName set: POST /v1/functions/{name} {action, data, companyId}.
    // Otherwise: POST /v1/objects/{objectName}/{action} with data as the body.
    // The callback runs on the interface thread, unless `context` has been
    // destroyed by then, in which case it is dropped.
    void callCloud(const QString &action, const QJsonObject &data, const CallOptions &options,
                   QObject *context, CallCallback callback);
    // The business function: callCloud with functionName "dorvi".
    void dorvi(const QString &action, const QJsonObject &data, QObject *context, CallCallback callback);

    // Plain calls on other paths of the protocol ("/v1/users/me", "/v1/setup",
    // "/v1/qr/{sceneId}/scan"); same token, unwrapping and toast rules.
    void get(const QString &path, QObject *context, CallCallback callback, bool showModal = true);
    void post(const QString &path, const QJsonObject &body, QObject *context, CallCallback callback,
              bool showModal = true);

    // Number of calls still waiting for an answer.
    int pendingCalls() const { return m_pending; }

    // Milliseconds an error toast stays.
    static constexpr int ToastMs = 3000;

Q_SIGNALS:
    void errorToast(const QString &text);
    void callFinished(const QString &action, bool ok);

private:
    void send(const QString &method, const QString &path, const QJsonObject *body, const QString &label,
              bool showModal, QObject *context, CallCallback callback);
    void finish(QNetworkReply *reply, const QString &label, bool showModal, QPointer<QObject> context,
                bool hadContext, CallCallback callback);
    void storeRenewedToken(const QJsonObject &record);
    QString deviceId();

    QUrl m_baseUrl;
    KeyValueStore *m_kv; // not owned
    QNetworkAccessManager *m_nam; // owned (child)
    std::function<QString()> m_companyId;
    std::function<void(const QString &, int)> m_toast;
    QPointer<QWidget> m_toastParent;
    int m_pending = 0;
};

} // namespace mercavo
