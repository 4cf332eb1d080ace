// mercavo-server: the back end's command line.
//   serve --db URL --listen HOST:PORT [--data-dir DIR] [--threads N] [--db-connections N]
//         [--max-per-address N] [--token-days N] [--quiet]
//   init  --db URL --company NAME --username NAME   (password on standard input)
//   user add|passwd --db URL --username NAME          (password on standard input)
#include "server/domain/members.h"
#include "server/domain/setup.h"
#include "server/http/httpserver.h"
#include "server/storage/database.h"

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <sys/resource.h>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo::server;

namespace {

const char *kUsage
    = "usage:\n"
      "  mercavo-server serve --db URL --listen HOST:PORT [--data-dir DIR] [--threads N] [--db-connections N]\n"
      "        [--max-per-address N] [--token-days N] [--quiet]\n"
      "      --threads: worker threads answering requests that may wait (default 2 per core)\n"
      "      --db-connections: PostgreSQL connections at most (default one per worker)\n"
      "      --max-per-address: open connections from one client address (default 256)\n"
      "  mercavo-server init --db URL --company NAME --username NAME\n"
      "      (reads the password from standard input; at least 8 characters)\n"
      "  mercavo-server user add --db URL --username NAME\n"
      "  mercavo-server user passwd --db URL --username NAME\n"
      "      (a new sign-in account, or a new password for one; the password from standard input.\n"
      "       A new account joins the companies whose members wait for its name as their mobile.)\n"
      "  mercavo-server --help\n"
      "URL is sqlite:PATH or postgresql://USER[:PASSWORD]@HOST[:PORT][,HOST2[:PORT]]/DATABASE[?OPTIONS]\n";

QString option(const QStringList &args, const QString &name)
{
    const qsizetype i = args.indexOf(name);
    return (i >= 0 && i + 1 < args.size()) ? args.at(i + 1) : QString();
}

int fail(const QString &message)
{
    std::fprintf(stderr, "mercavo-server: %s\n", message.toLocal8Bit().constData());
    return 2;
}

volatile std::sig_atomic_t g_stop = 0;

int serve(const QStringList &args)
{
    ServerConfig config;
    config.dbUrl = option(args, u"--db"_s);
    const QString listen = option(args, u"--listen"_s);
    config.dataDir = option(args, u"--data-dir"_s);
    config.threads = option(args, u"--threads"_s).toInt();
    config.dbConnections = option(args, u"--db-connections"_s).toInt();
    if (const int perAddress = option(args, u"--max-per-address"_s).toInt(); perAddress > 0)
        config.maxPerAddress = perAddress;
    config.quiet = args.contains(u"--quiet"_s);
    const QString tokenDays = option(args, u"--token-days"_s);
    if (!tokenDays.isEmpty()) {
        bool okDays = false;
        const int days = tokenDays.toInt(&okDays);
        if (!okDays || days < 1 || days > 365)
            return fail(u"--token-days must be a whole number from 1 to 365"_s);
        config.auth.tokenLifetimeMs = qint64(days) * 24 * 3600 * 1000;
    }
    if (config.dbUrl.isEmpty() || listen.isEmpty())
        return fail(u"serve needs --db and --listen"_s);
    const qsizetype colon = listen.lastIndexOf(u':');
    bool ok = false;
    config.port = colon > 0 ? listen.mid(colon + 1).toInt(&ok) : 0;
    // Port 0 takes any free port; the line "listening on" names it.
    if (!ok || config.port < 0 || config.port > 65535)
        return fail(u"--listen must be HOST:PORT"_s);
    config.host = listen.left(colon);
    // Every open connection is a descriptor: allow as many as the system lets us.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    HttpServer server(config);
    QString error;
    if (!server.start(&error))
        return fail(error);
    std::fprintf(stderr, "mercavo-server listening on %s\n", server.baseUrl().toLocal8Bit().constData());
    std::signal(SIGINT, [](int) { g_stop = 1; });
    std::signal(SIGTERM, [](int) { g_stop = 1; });
    while (!g_stop)
        QThread::msleep(100);
    server.stop();
    return 0;
}

QString readPassword()
{
    std::string line;
    std::getline(std::cin, line);
    return QString::fromStdString(line).remove(u'\r');
}

int user(const QStringList &args)
{
    const QString verb = args.value(1);
    const QString dbUrl = option(args, u"--db"_s);
    const QString username = option(args, u"--username"_s);
    if ((verb != u"add"_s && verb != u"passwd"_s) || dbUrl.isEmpty() || username.isEmpty())
        return fail(u"user needs add or passwd, --db and --username"_s);
    QString error;
    auto url = DbUrl::parse(dbUrl, &error);
    if (!url)
        return fail(error);
    Database db(*url);
    if (!db.open(&error))
        return fail(u"cannot open database: "_s + error);
    const Reply r = members::setAccountPassword(db, username, readPassword(), verb == u"add"_s);
    if (r.failed())
        return fail(r.record.value(u"errMsg"_s).toString());
    std::printf(
        "%s %s\n", verb == u"add"_s ? "account created:" : "password changed:", username.toLocal8Bit().constData());
    return 0;
}

int init(const QStringList &args)
{
    const QString dbUrl = option(args, u"--db"_s);
    const QString company = option(args, u"--company"_s);
    const QString username = option(args, u"--username"_s);
    if (dbUrl.isEmpty() || company.isEmpty() || username.isEmpty())
        return fail(u"init needs --db, --company and --username"_s);
    QString error;
    auto url = DbUrl::parse(dbUrl, &error);
    if (!url)
        return fail(error);
    Database db(*url);
    if (!db.open(&error))
        return fail(u"cannot open database: "_s + error);
    const QString password = readPassword();
    auto made = setup::createCompany(db, company, username, password, &error);
    if (!made)
        return fail(error);
    std::printf("company %s created; creator %s\n", made->companyId.toLocal8Bit().constData(),
        username.toLocal8Bit().constData());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Captcha images are drawn with fonts, which need a GUI application even
    // on a machine without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.contains(u"--help"_s) || args.contains(u"-h"_s)) {
        std::fputs(kUsage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    if (args.first() == u"serve"_s)
        return serve(args);
    if (args.first() == u"init"_s)
        return init(args);
    if (args.first() == u"user"_s)
        return user(args);
    std::fputs(kUsage, stderr);
    return 2;
}
