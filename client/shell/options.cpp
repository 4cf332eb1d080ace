/*
 * Builds a QCommandLineParser with the client's options, parses the given arguments and maps the
 * result to one of four outcomes, filling either the options or the text to print. Nothing is
 * printed and nothing exits here; main decides that from the outcome.
 */
#include "client/shell/options.h"

#include <QCommandLineParser>
#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

ShellOptions::Outcome ShellOptions::parse(const QStringList &args, ShellOptions *out, QString *text)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(u"The desktop client. Without --server it runs its own back end "
                                     "on a database in the data folder."_s);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption server(u"server"_s, u"Use the back end at URL instead of the embedded one."_s, u"URL"_s);
    const QCommandLineOption dataDir(u"data-dir"_s, u"Keep local state and the embedded database in DIR."_s, u"DIR"_s);
    const QCommandLineOption screenshots(
        u"screenshot-dir"_s, u"Render the sign-in page and the layout into DIR, then quit."_s, u"DIR"_s);
    const QCommandLineOption timeStartup(u"time-startup"_s, u"Print the time to the sign-in page, then quit."_s);
    const QCommandLineOption noUpdate(u"no-update"_s, u"Skip the update check."_s);
    parser.addOptions({server, dataDir, screenshots, timeStartup, noUpdate});

    // parse rather than process: process would print and exit on its own, while parse returns
    // false and leaves the reporting to the caller.
    if (!parser.parse(args)) {
        *text = parser.errorText() + u'\n' + parser.helpText();
        return Refused;
    }
    // addHelpOption also registers --help-all, which has no option object here, so it is looked up
    // by name.
    if (parser.isSet(help) || parser.isSet(u"help-all"_s)) {
        *text = parser.helpText();
        return ShowHelp;
    }
    if (parser.isSet(version)) {
        *text = QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n';
        return ShowVersion;
    }
    // The client takes no positional arguments. Only the first stray one is named in the message.
    if (!parser.positionalArguments().isEmpty()) {
        *text = u"unexpected argument '%1'\n"_s.arg(parser.positionalArguments().constFirst()) + parser.helpText();
        return Refused;
    }
    // A fresh value is filled and copied out only on Run, so *out is untouched by every other
    // outcome. An option that was not given leaves its string empty or its flag false.
    ShellOptions o;
    o.serverUrl = parser.value(server);
    o.dataDir = parser.value(dataDir);
    o.screenshotDir = parser.value(screenshots);
    o.timeStartup = parser.isSet(timeStartup);
    o.noUpdate = parser.isSet(noUpdate);
    *out = o;
    return Run;
}

} // namespace mercavo
