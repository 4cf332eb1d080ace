#include "client/shell/options.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

bool ShellOptions::parse(const QStringList &args, ShellOptions *out, QString *error)
{
    ShellOptions o;
    for (int i = 1; i < args.size(); ++i) {
        const QString a = args.at(i);
        auto valueOf = [&](QString *target) {
            if (i + 1 >= args.size() || args.at(i + 1).startsWith(u"--")) {
                *error = u"%1 needs a value"_s.arg(a);
                return false;
            }
            *target = args.at(++i);
            return true;
        };
        if (a == u"--server") {
            if (!valueOf(&o.serverUrl))
                return false;
        } else if (a == u"--data-dir") {
            if (!valueOf(&o.dataDir))
                return false;
        } else if (a == u"--screenshot-dir") {
            if (!valueOf(&o.screenshotDir))
                return false;
        } else if (a == u"--time-startup") {
            o.timeStartup = true;
        } else if (a == u"--no-update") {
            o.noUpdate = true;
        } else if (a.startsWith(u"-platform") || a.startsWith(u"-style") || a.startsWith(u"-qwindow")) {
            ++i; // Qt's own options with a value, already taken by QApplication
        } else {
            *error = u"unknown option %1"_s.arg(a);
            return false;
        }
    }
    *out = o;
    return true;
}

QString ShellOptions::usage()
{
    return u"usage: mercavo [--server URL] [--data-dir DIR] [--screenshot-dir DIR] [--time-startup] [--no-update]"_s;
}

} // namespace mercavo
