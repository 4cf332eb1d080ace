#pragma once
// Keeps the desktop program up to date: reads the update manifest, announces a
// newer version, and on request downloads the package, checks its signature
// against the configured public key and swaps it in for the running executable.
// A package whose signature does not verify is never written. Failures end the
// attempt quietly (the program runs on); failed() reports them for logs and tests.
#include "updatemanifest.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace mercavo {

// The release a package is signed as: the "version:" field of the signature's
// trusted comment (the release tool writes "timestamp:… file:… version:X").
QString signedVersionOf(const QString &trustedComment);

struct UpdateSettings {
    QUrl manifestUrl;  // by default the server's "/package/updater.json"
    QString publicKey; // Base64 of the minisign public key text

    // The manifest address for a server address ("http://host:8080" ->
    // "http://host:8080/package/updater.json"; a path prefix is kept).
    static QUrl manifestUrlFor(const QUrl &server);
    // The key this build trusts (empty when the build names none: then there
    // is nothing to check packages against and updates stay off).
    static QString builtInPublicKey();
    bool isUsable() const { return manifestUrl.isValid() && !publicKey.isEmpty(); }
};

class Updater : public QObject
{
    Q_OBJECT
public:
    enum class Failure {
        Busy,            // a check or download is already running
        BadPublicKey,
        Network,         // unreachable, HTTP error, timeout, too large
        BadManifest,
        NoPackage,       // the manifest offers nothing for this platform
        NothingPending,  // downloadAndInstall() without an announced update
        BadSignature,
        InstallFailed,
    };
    Q_ENUM(Failure)

    explicit Updater(const QString &publicKey, QObject *parent = nullptr);

    // The file the package replaces; the running executable by default.
    void setTargetExecutable(const QString &path) { m_target = path; }
    QString targetExecutable() const { return m_target; }
    // A transfer that receives nothing for this long counts as a network failure.
    void setTransferTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // Fetches the manifest; emits updateAvailable() when it announces a version
    // newer than `currentVersion` with a package for `platform`, else upToDate()
    // or failed().
    void check(const QUrl &manifestUrl, const QString &currentVersion,
               const QString &platform = currentUpdatePlatform());
    // Downloads, verifies and installs the announced package; emits installed().
    void downloadAndInstall();

    bool isBusy() const { return !m_reply.isNull(); }

Q_SIGNALS:
    void updateAvailable(const QString &version, const QString &notes);
    void upToDate();
    // The new executable is in place; the program should restart into it.
    void installed(const QString &executable);
    void failed(mercavo::Updater::Failure failure, const QString &detail);

private:
    QNetworkReply *get(const QUrl &url, qint64 maxBytes);
    bool install(const QByteArray &package, QString *error) const;
    void fail(Failure failure, const QString &detail);

    QString m_publicKey;
    QString m_target;
    int m_timeoutMs = 60000;
    QNetworkAccessManager *m_network; // owned (QObject child)
    QPointer<QNetworkReply> m_reply;  // the transfer in flight, if any
    QString m_platform;
    QUrl m_manifestUrl;
    std::optional<UpdateManifest> m_pending; // the announced update
};

} // namespace mercavo
