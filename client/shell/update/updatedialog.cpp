/*
 * Shows the update question and wires an Updater to the main window so that a found update is
 * offered, installed and followed by a restart. startUpdateCheck creates nothing and returns
 * nullptr when the settings lack a valid manifest address or a public key.
 */
#include "updatedialog.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QWidget>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

bool askToInstallUpdate(QWidget *parent, const QString &version, const QString &notes)
{
    QMessageBox box(QMessageBox::Question, u"发现新版本"_s,
                    u"发现新版本 %1，是否立即更新？更新完成后程序将自动重启。"_s.arg(version),
                    QMessageBox::NoButton, parent);
    if (!notes.isEmpty())
        box.setInformativeText(notes);
    QPushButton *ok = box.addButton(u"确定"_s, QMessageBox::AcceptRole);
    box.addButton(u"取消"_s, QMessageBox::RejectRole);
    box.setDefaultButton(ok);
    box.exec();
    // Any way of closing the box other than pressing 确定, such as 取消 or Escape, returns false.
    return box.clickedButton() == ok;
}

Updater *startUpdateCheck(QWidget *window, const UpdateSettings &settings, const QString &currentVersion)
{
    if (!settings.isUsable())
        return nullptr;
    auto *updater = new Updater(settings.publicKey, window);
    QObject::connect(updater, &Updater::updateAvailable, window,
                     [window, updater](const QString &version, const QString &notes) {
                         if (askToInstallUpdate(window, version, notes))
                             updater->downloadAndInstall();
                     });
    // The new executable is started detached with the current arguments minus the program name,
    // and this process then quits; tying the connection to window ends it if the window is
    // destroyed first.
    QObject::connect(updater, &Updater::installed, window, [](const QString &executable) {
        QProcess::startDetached(executable, QCoreApplication::arguments().mid(1));
        QCoreApplication::quit();
    });
    // check returns at once; its outcome arrives later through the signals connected above.
    updater->check(settings.manifestUrl, currentVersion);
    return updater;
}

} // namespace mercavo
