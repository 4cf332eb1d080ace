/*
 * Fetches a back-end file over HTTP or HTTPS and streams it into a QSaveFile in the download
 * folder, after first picking an unused name. Three reply handlers share the file and a failure
 * flag. readyRead writes the data and enforces the size cap, downloadProgress forwards the counts,
 * and finished writes the remainder, commits or discards the file and reports the path. The
 * callbacks reach the caller only while its context object lives.
 */
#include "client/nav/filedownload.h"

#include "client/nav/appcontext.h"
#include "client/nav/gateway.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
// Exports are small spreadsheets; anything far larger is not what was asked for.
constexpr qint64 MaxDownloadBytes = 64LL * 1024 * 1024;

QString freePath(const QString &folder, const QString &fileName)
{
    // Only the name's last part counts: a name from the back end never picks the folder.
    QString name = QFileInfo(fileName).fileName();
    if (name.isEmpty() || name == u"." || name == u"..")
        name = u"download"_s;
    const QFileInfo info(QDir(folder).filePath(name));
    QString path = info.filePath();
    // Adds a counter before the suffix until the name is free: with "report.xlsx" and
    // "report(1).xlsx" taken this yields "report(2).xlsx", and "a.tar.gz" becomes "a.tar(1).gz".
    for (int n = 1; QFile::exists(path); ++n)
        path = QDir(folder).filePath(info.completeBaseName() + u"(%1)"_s.arg(n)
            + (info.suffix().isEmpty() ? QString() : u"."_s + info.suffix()));
    return path;
}
} // namespace

QString downloadFolder()
{
    const QString forced = qEnvironmentVariable("MERCAVO_DOWNLOAD_DIR");
    if (!forced.isEmpty())
        return forced;
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return folder.isEmpty() ? QDir::homePath() : folder;
}

void downloadFile(AppContext &ctx, const QString &fileUrl, const QString &fileName, QObject *context,
    std::function<void(const QString &)> done, std::function<void(qint64, qint64)> progress)
{
    // A relative link such as "/files/x.xlsx" is resolved against the gateway's base address, or
    // against serverUrl when there is no gateway; an absolute link stands as given.
    const QUrl base = ctx.gateway ? ctx.gateway->baseUrl() : QUrl(ctx.serverUrl);
    const QUrl url = base.resolved(QUrl(fileUrl));
    if (fileUrl.isEmpty() || !url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https")) {
        done({});
        return;
    }
    const QString folder = downloadFolder();
    QDir().mkpath(folder);
    // Written as it comes, committed only when all of it came.
    auto file = std::make_shared<QSaveFile>(freePath(folder, fileName));
    if (!file->open(QIODevice::WriteOnly)) {
        done({});
        return;
    }
    auto *nam = new QNetworkAccessManager(context);
    QNetworkReply *reply = nam->get(QNetworkRequest(url));
    const QPointer<QObject> alive(context);
    auto failed = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, file, failed] {
        if (*failed)
            return;
        // The cap counts bytes already written plus those waiting, so a reply that would pass 64
        // MiB is aborted before it is written; the abort still ends in finished, where the flag
        // makes the result fail.
        if (file->pos() + reply->bytesAvailable() > MaxDownloadBytes || file->write(reply->readAll()) < 0) {
            *failed = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [alive, progress](qint64 received, qint64 total) {
        if (alive && progress)
            progress(received, total);
    });
    QObject::connect(reply, &QNetworkReply::finished, nam, [reply, nam, file, failed, done, alive] {
        reply->deleteLater();
        nam->deleteLater();
        // Anything still unread is written here; only an HTTP 200 counts, and commit moves the
        // finished file into place.
        const bool ok = !*failed && reply->error() == QNetworkReply::NoError
            && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200
            && file->write(reply->readAll()) >= 0 && file->commit();
        if (!ok)
            file->cancelWriting();
        if (alive)
            done(ok ? file->fileName() : QString());
    });
}

} // namespace mercavo
