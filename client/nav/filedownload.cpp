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
    std::function<void(const QString &)> done)
{
    const QUrl base = ctx.gateway ? ctx.gateway->baseUrl() : QUrl(ctx.serverUrl);
    const QUrl url = base.resolved(QUrl(fileUrl));
    if (fileUrl.isEmpty() || !url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https")) {
        done({});
        return;
    }
    auto *nam = new QNetworkAccessManager(context);
    QNetworkReply *reply = nam->get(QNetworkRequest(url));
    const QPointer<QObject> alive(context);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64) {
        if (received > MaxDownloadBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, nam, [reply, nam, fileName, done, alive] {
        reply->deleteLater();
        nam->deleteLater();
        if (!alive)
            return;
        if (reply->error() != QNetworkReply::NoError
            || reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
            done({});
            return;
        }
        const QString folder = downloadFolder();
        QDir().mkpath(folder);
        QSaveFile file(freePath(folder, fileName));
        if (!file.open(QIODevice::WriteOnly) || file.write(reply->readAll()) < 0 || !file.commit()) {
            done({});
            return;
        }
        done(file.fileName());
    });
}

} // namespace mercavo
