#pragma once
// Command line of the desktop client.
#include <QString>
#include <QStringList>

namespace mercavo {

struct ShellOptions {
    QString serverUrl;     // --server URL: use that back end instead of the embedded one
    QString dataDir;       // --data-dir DIR: where local state and the embedded database live
    QString screenshotDir; // --screenshot-dir DIR: render the sign-in page and the layout, then quit
    bool timeStartup = false; // --time-startup: print the time to the sign-in page, then quit
    bool noUpdate = false;    // --no-update: skip the update check

    // Parses arguments (the program name first). On a problem returns false
    // with a message naming it.
    static bool parse(const QStringList &args, ShellOptions *out, QString *error);
    static QString usage();
};

} // namespace mercavo
