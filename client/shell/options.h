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

    // What the command line asks for: to run, or only to print the help or
    // the version and stop, or nothing valid.
    enum Outcome { Run, ShowHelp, ShowVersion, Refused };
    // Parses the arguments left after Qt took its own (the program name
    // first). `text` receives what to print for every outcome but Run: the
    // help, the version line, or the problem followed by the help.
    static Outcome parse(const QStringList &args, ShellOptions *out, QString *text);
};

} // namespace mercavo
