// The desktop client: one window over the interface.
#include "client/shell/clientapp.h"
#include "client/shell/startupactions.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>

int main(int argc, char **argv)
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("mercavo"));
    QApplication::setOrganizationName(QStringLiteral("Mercavo"));
    QApplication::setApplicationVersion(QStringLiteral("1.5.5"));

    mercavo::ShellOptions options;
    QString error;
    if (!mercavo::ShellOptions::parse(app.arguments(), &options, &error)) {
        fprintf(stderr, "mercavo: %s\n%s\n", qPrintable(error), qPrintable(mercavo::ShellOptions::usage()));
        return 2;
    }
    mercavo::ClientApp client(options);
    if (!client.start(&error)) {
        fprintf(stderr, "mercavo: %s\n", qPrintable(error));
        if (options.screenshotDir.isEmpty() && !options.timeStartup)
            QMessageBox::critical(nullptr, mercavo::MainWindow::productTitle(), error);
        return 1;
    }
    if (options.timeStartup)
        mercavo::reportStartupTime(client, sinceStart);
    if (!options.screenshotDir.isEmpty())
        mercavo::takeScreenshots(client, options.screenshotDir);
    return app.exec();
}
