/*
 * Drives the self-update in two asynchronous steps: check fetches and parses the manifest and
 * stores an announced update in m_pending, and downloadAndInstall fetches that update's package,
 * verifies it and swaps it in. Both go through get, which records the reply in m_reply so that
 * isBusy refuses a second transfer until the finished handler clears it. downloadAndInstall needs
 * a successful check first and reuses the platform and manifest address that check stored.
 * Problems are reported only through fail and the failed signal.
 */
#include "updater.h"

#include "minisign.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <filesystem>

using namespace Qt::Literals::StringLiterals;

#ifndef MERCAVO_UPDATE_PUBLIC_KEY
// With no key given at build time the macro is empty, so builtInPublicKey returns an empty string
// and UpdateSettings::isUsable is false.
#define MERCAVO_UPDATE_PUBLIC_KEY ""
#endif

namespace mercavo {

// "version:1.5.6" among the tab- or space-separated fields of a signature's
// trusted comment; empty when absent.
QString signedVersionOf(const QString &trustedComment)
{
    // The fields are split on runs of tabs and spaces with empty pieces dropped; "timestamp:1
    // file:a version:1.5.6" yields "1.5.6", since 8 is the length of "version:", and the first
    // such field wins.
    static const QRegularExpression fields(u"[\\t ]+"_s);
    for (const QString &field : trustedComment.split(fields, Qt::SkipEmptyParts)) {
        if (field.startsWith(u"version:"_s))
            return field.mid(8);
    }
    return {};
}


namespace {

// 1 MiB for the manifest and 1 GiB for a package, both enforced by get.
constexpr qint64 maxManifestBytes = 1 << 20;
constexpr qint64 maxPackageBytes = qint64(1) << 30;

} // namespace

QUrl UpdateSettings::manifestUrlFor(const QUrl &server)
{
    QUrl url = server;
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + u"/package/updater.json"_s);
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

QString UpdateSettings::builtInPublicKey()
{
    return QString::fromLatin1(MERCAVO_UPDATE_PUBLIC_KEY);
}

Updater::Updater(const QString &publicKey, QObject *parent)
    : QObject(parent)
    , m_publicKey(publicKey)
    , m_target(QCoreApplication::applicationFilePath())
    , m_network(new QNetworkAccessManager(this))
{
}

void Updater::fail(Failure failure, const QString &detail)
{
    Q_EMIT failed(failure, detail);
}

QNetworkReply *Updater::get(const QUrl &url, qint64 maxBytes)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(m_timeoutMs);
    // AlwaysNetwork bypasses any cache, so every check sees the manifest as the server has it now.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = m_network->get(request);
    // Storing the reply makes isBusy true until a finished handler clears it; being a QPointer, it
    // also empties if the reply is deleted.
    m_reply = reply;
    // A server that sends more than a package can be is cut off early.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64) {
        // Aborting makes the reply finish with an error, which the finished handlers report as
        // Failure::Network.
        if (received > maxBytes)
            reply->abort();
    });
    return reply;
}

void Updater::check(const QUrl &manifestUrl, const QString &currentVersion, const QString &platform)
{
    if (isBusy())
        return fail(Failure::Busy, u"an update transfer is running"_s);
    QString why;
    // The key is parsed before any traffic so that a bad key fails at once; only the text is
    // stored, so it is parsed again after the download.
    if (!MinisignPublicKey::parse(m_publicKey, &why))
        return fail(Failure::BadPublicKey, why);
    if (!isValidVersion(currentVersion))
        return fail(Failure::BadManifest, u"current version %1 is not a version number"_s.arg(currentVersion));
    // Dropping the previous announcement means a failed or up-to-date check leaves nothing for
    // downloadAndInstall.
    m_pending.reset();
    m_platform = platform;
    m_manifestUrl = manifestUrl;
    QNetworkReply *reply = get(manifestUrl, maxManifestBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply, currentVersion] {
        // deleteLater, because the reply is still read further down in this handler.
        reply->deleteLater();
        m_reply.clear();
        if (reply->error() != QNetworkReply::NoError)
            return fail(Failure::Network, reply->errorString());
        QString error;
        auto manifest = UpdateManifest::parse(reply->readAll(), &error);
        if (!manifest)
            return fail(Failure::BadManifest, error);
        // Only a strictly newer version is announced; both versions were validated already, and
        // value_or(0) would treat an uncomparable pair as equal.
        if (compareVersions(manifest->version, currentVersion).value_or(0) <= 0) {
            Q_EMIT upToDate();
            return;
        }
        if (!manifest->platforms.contains(m_platform))
            return fail(Failure::NoPackage, u"no package for %1"_s.arg(m_platform));
        m_pending = std::move(manifest);
        Q_EMIT updateAvailable(m_pending->version, m_pending->notes);
    });
}

void Updater::downloadAndInstall()
{
    if (isBusy())
        return fail(Failure::Busy, u"an update transfer is running"_s);
    if (!m_pending)
        return fail(Failure::NothingPending, u"no update was announced"_s);
    const UpdatePackage package = m_pending->platforms.value(m_platform);
    const QUrl url = m_manifestUrl.resolved(QUrl(package.url));
    QNetworkReply *reply = get(url, maxPackageBytes);
    connect(reply, &QNetworkReply::finished, this, [this, reply, package] {
        reply->deleteLater();
        m_reply.clear();
        if (reply->error() != QNetworkReply::NoError)
            return fail(Failure::Network, reply->errorString());
        const QByteArray bytes = reply->readAll();
        const auto key = MinisignPublicKey::parse(m_publicKey);
        QString trusted;
        // A key that no longer parses is treated like a malformed signature.
        const SignatureCheck check = key ? verifyMinisign(bytes, package.signature, *key, &trusted)
                                         : SignatureCheck::Malformed;
        if (check != SignatureCheck::Valid)
            return fail(Failure::BadSignature, describe(check));
        // The manifest itself is not signed: only the version inside the
        // signed comment says which release the package is, so an older
        // signed package cannot pass for the announced newer one.
        const QString signedVersion = signedVersionOf(trusted);
        // A missing version field, or one naming another release, is rejected; the comparison is
        // by version, so "v1.5.6" matches "1.5.6", and an unparseable field counts as a mismatch
        // through value_or(-1).
        if (signedVersion.isEmpty() || compareVersions(signedVersion, m_pending->version).value_or(-1) != 0)
            return fail(Failure::BadSignature,
                        u"the package is signed as version \"%1\", not %2"_s.arg(signedVersion, m_pending->version));
        QString error;
        if (!install(bytes, &error))
            return fail(Failure::InstallFailed, error);
        // The announcement is cleared only after a successful install, so after any failure
        // downloadAndInstall can be called again.
        m_pending.reset();
        Q_EMIT installed(m_target);
    });
}

// Writes the package beside the target and renames it over the target, so the
// target is at every moment either the old or the new program. Where the
// running executable cannot be replaced in place (Windows), it is first moved
// aside to "<name>.old"; the old copy is removed at the next install.
bool Updater::install(const QByteArray &package, QString *error) const
{
    namespace fs = std::filesystem;
    const QFileInfo target(m_target);
    const QString staged = m_target + u".new"_s;
    const QString aside = m_target + u".old"_s;
    // The result of this removal is not checked.
    QFile::remove(aside);

    QFile file(staged);
    // A failed open, a short write or a failed flush all end here, and the partial staged file is
    // removed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(package) != package.size()
        || !file.flush()) {
        *error = u"cannot write %1: %2"_s.arg(staged, file.errorString());
        file.close();
        QFile::remove(staged);
        return false;
    }
    file.close();
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                           | QFileDevice::ExeOwner | QFileDevice::ReadUser
                                           | QFileDevice::WriteUser | QFileDevice::ExeUser;
    // An existing target keeps its permissions with owner and user execute added; a new target
    // gets owner read, write and execute.
    if (target.exists())
        permissions = QFile::permissions(m_target) | QFileDevice::ExeOwner | QFileDevice::ExeUser;
    QFile::setPermissions(staged, permissions);

    const fs::path from = staged.toStdWString();
    const fs::path to = m_target.toStdWString();
    std::error_code ec;
    // Where the system allows replacing the file, this single rename is the whole swap.
    fs::rename(from, to, ec);
    // Only when the direct rename failed and a target exists is the move-aside path tried.
    if (ec && target.exists()) {
        std::error_code asideEc;
        fs::rename(to, fs::path(aside.toStdWString()), asideEc);
        if (!asideEc) {
            ec.clear();
            fs::rename(from, to, ec);
            if (ec) // put the old program back rather than leave none
                fs::rename(fs::path(aside.toStdWString()), to, asideEc);
        }
    }
    if (ec) {
        *error = u"cannot replace %1: %2"_s.arg(m_target, QString::fromStdString(ec.message()));
        // On failure the staged copy is removed so that no ".new" file lingers.
        QFile::remove(staged);
        return false;
    }
    return true;
}

} // namespace mercavo
