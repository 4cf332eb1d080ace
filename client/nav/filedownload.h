#pragma once
// Saving a file the back end made (an export's `fileUrl` and `fileName`): the
// signed link is fetched and the file written to the user's download folder
// under its name (a number is added when that name is taken) as it arrives.
// `done` gets the saved path, or an empty text when the fetch or the write
// failed (nothing is left behind then). `progress`, when given, hears the
// bytes received so far and the size (-1 while the server has not said).
#include <QObject>
#include <QString>
#include <functional>

namespace mercavo {

struct AppContext;

void downloadFile(AppContext &ctx, const QString &fileUrl, const QString &fileName, QObject *context,
    std::function<void(const QString &savedPath)> done,
    std::function<void(qint64 received, qint64 total)> progress = {});

// Where downloads go: the platform's download folder, else the home folder.
// Tests point it elsewhere with MERCAVO_DOWNLOAD_DIR.
QString downloadFolder();

} // namespace mercavo
