/*
 * Drives the client unattended for the --time-startup and --screenshot-dir modes. Both poll the
 * interface through when until a page is up, then act. Timing prints the elapsed milliseconds and
 * closes the window. Screenshots grab the sign-in page, then sign in, either with a stored token
 * or with a demo company set up first on a fresh database. They then wait for the main layout and
 * its calls to finish, grab it and exit with 0 or 1.
 */
#include "client/shell/startupactions.h"

#include "client/nav/gateway.h"
#include "client/nav/router.h"
#include "client/nav/session.h"
#include "client/pages/frame/loginpage.h"
#include "client/pages/frame/rootoutlet.h"
#include "client/pages/frame/setuppage.h"
#include "client/state/keyvaluestore.h"
#include "client/shell/clientapp.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
// Runs `then` once `ready` holds, checking every few milliseconds; gives up
// after `timeoutMs` with a message and exit code 1.
void when(std::function<bool()> ready, std::function<void()> then, const QString &what, int timeoutMs = 20000)
{
    // Parented to the application so the timer outlives the caller's frame. The clock lives on the
    // heap because the lambda copies its pointer.
    auto *timer = new QTimer(qApp);
    auto *clock = new QElapsedTimer;
    clock->start();
    timer->setInterval(5);
    // On success the timer and clock are freed before then runs. On timeout the timer only stops
    // and the program is told to exit with 1.
    QObject::connect(timer, &QTimer::timeout, qApp, [=] {
        if (ready()) {
            timer->stop();
            timer->deleteLater();
            delete clock;
            then();
        } else if (clock->elapsed() > timeoutMs) {
            timer->stop();
            fprintf(stderr, "mercavo: gave up waiting for %s\n", qPrintable(what));
            QCoreApplication::exit(1);
        }
    });
    timer->start();
}

bool onLogin(ClientApp &client)
{
    // The outlet may be showing another page; only a visible LoginPage counts as the sign-in page
    // being up.
    auto *login = qobject_cast<LoginPage *>(client.interface()->outlet()->currentWidget());
    return login && login->isVisible();
}

bool grabTo(ClientApp &client, const QString &file)
{
    const bool ok = client.window()->grab().save(file);
    fprintf(stdout, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(file));
    return ok;
}
} // namespace

void reportStartupTime(ClientApp &client, const QElapsedTimer &sinceStart)
{
    when([&client] { return onLogin(client); },
         [&client, &sinceStart] {
             QApplication::processEvents(); // let the first frame paint
             fprintf(stdout, "startup-ms: %lld\n", static_cast<long long>(sinceStart.elapsed()));
             fflush(stdout);
             // Quit the way a user does, by closing the window.
             client.window()->close();
         },
         u"the sign-in page"_s);
}

void takeScreenshots(ClientApp &client, const QString &dir)
{
    QDir().mkpath(dir);
    const QString demoUser = u"admin"_s;
    const QString demoPassword = u"demo-password"_s;
    const QString loginFile = QDir(dir).filePath(u"login.png"_s);
    const QString layoutFile = QDir(dir).filePath(u"layout.png"_s);

    // Waits for the layout widget and for every gateway call to settle, then another 400 ms before
    // grabbing, and exits with the grab's result.
    auto grabLayout = [&client, layoutFile] {
        when([&client] { return client.interface()->outlet()->layoutWidget() != nullptr
                                && client.gateway()->pendingCalls() == 0; },
             [&client, layoutFile] {
                 QTimer::singleShot(400, qApp, [&client, layoutFile] {
                     QCoreApplication::exit(grabTo(client, layoutFile) ? 0 : 1);
                 });
             },
             u"the main layout"_s);
    };
    auto signIn = [&client, demoUser, demoPassword, grabLayout] {
        AppContext &ctx = client.context();
        ctx.session->login(demoUser, demoPassword, {}, qApp, [&client, grabLayout](const CallResult &r) {
            if (!r.ok) {
                fprintf(stderr, "mercavo: demo sign-in failed: %s\n", qPrintable(r.errorText()));
                QCoreApplication::exit(1);
                return;
            }
            client.context().router->push(u"/"_s);
            grabLayout();
        });
    };

    // Waiting for no pending calls lets the first-run check answer before the sign-in page is
    // grabbed.
    when([&client] { return onLogin(client) && client.gateway()->pendingCalls() == 0; },
         [&client, loginFile, signIn, grabLayout, demoUser, demoPassword] {
             QTimer::singleShot(300, qApp, [=, &client] {
                 if (auto *setup = client.interface()->outlet()->setupPage())
                     setup->hide(); // the sign-in page itself, not the first-run form
                 grabTo(client, loginFile);
                 // A stored token means the session is already signed in, so the sign-in step is
                 // skipped.
                 if (!client.storage().value(QString(storagekeys::token)).isEmpty()) {
                     client.context().router->push(u"/"_s);
                     grabLayout();
                     return;
                 }
                 // Only a fresh database gets the demo account.
                 client.gateway()->get(u"/v1/setup"_s, qApp, [=, &client](const CallResult &r) {
                     // When setup is not needed, the demo account is signed in to directly. If
                     // that sign-in fails, signIn exits with 1.
                     if (!r.dataObject().value(u"needed"_s).toBool()) {
                         signIn();
                         return;
                     }
                     const QJsonObject body{{u"company"_s, u"示例商贸有限公司"_s},
                                            {u"username"_s, demoUser},
                                            {u"password"_s, demoPassword}};
                     // Sign-in follows the setup call whatever its result, so a failed setup
                     // surfaces as a failed sign-in.
                     client.gateway()->post(u"/v1/setup"_s, body, qApp, [=](const CallResult &) { signIn(); });
                 });
             });
         },
         u"the sign-in page"_s);
}

} // namespace mercavo
