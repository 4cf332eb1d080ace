// The desktop client: one window over the interface.
#include "client/shell/application.h"
#include "client/shell/clientapp.h"
#include "client/shell/startupactions.h"

#include <QElapsedTimer>
#include <QMessageBox>

int main(int argc, char **argv)
{
    // Started before the application object, so the time reported with --time-startup includes
    // Qt's own start-up.
    QElapsedTimer sinceStart;
    sinceStart.start();
    mercavo::Application app(argc, argv);
    mercavo::setApplicationIdentity();

    // Qt has taken its own options (-platform, -style, …) out of the arguments.
    mercavo::ShellOptions options;
    QString text;
    // Help and version are printed and exit with 0. Refused arguments print the problem and the
    // help to stderr and exit with 2, which keeps them apart from a failed start, which exits with
    // 1.
    switch (mercavo::ShellOptions::parse(app.arguments(), &options, &text)) {
    case mercavo::ShellOptions::ShowHelp:
    case mercavo::ShellOptions::ShowVersion:
        fputs(qPrintable(text), stdout);
        return 0;
    case mercavo::ShellOptions::Refused:
        fprintf(stderr, "mercavo: %s", qPrintable(text));
        return 2;
    case mercavo::ShellOptions::Run:
        break;
    }
    QString error;
    mercavo::ClientApp client(options);
    if (!client.start(&error)) {
        fprintf(stderr, "mercavo: %s\n", qPrintable(error));
        // The dialog is skipped in the screenshot and timing modes, which run with nobody to
        // dismiss it.
        if (options.screenshotDir.isEmpty() && !options.timeStartup)
            QMessageBox::critical(nullptr, mercavo::MainWindow::productTitle(), error);
        return 1;
    }
    // Both actions only arm timers. They act once app.exec below runs the event loop.
    if (options.timeStartup)
        mercavo::reportStartupTime(client, sinceStart);
    if (!options.screenshotDir.isEmpty())
        mercavo::takeScreenshots(client, options.screenshotDir);
    return app.exec();
}
