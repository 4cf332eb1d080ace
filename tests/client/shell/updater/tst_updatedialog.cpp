/*
 * Checks the update consent prompt and the guard in startUpdateCheck. Each consent row queues a
 * zero-delay timer that runs once askToInstallUpdate's modal message box is open. The timer
 * records the box's main and informative text and clicks the button whose label matches the row,
 * and the call's return value must follow that choice.
 */
#include "client/shell/update/updatedialog.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

class TestUpdateDialog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void consent_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("agreed");
        QTest::newRow("agree") << u"确定"_s << true;
        QTest::newRow("decline") << u"取消"_s << false;
    }
    void consent()
    {
        QFETCH(QString, button);
        QFETCH(bool, agreed);
        QString shownText;
        QString shownNotes;
        // The timer fires inside the modal box's own event loop, so the box is the active modal
        // widget by then; without it nothing would press a button and the call would not return.
        QTimer::singleShot(0, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            shownText = box->text();
            shownNotes = box->informativeText();
            for (QAbstractButton *b : box->buttons()) {
                if (b->text() == button)
                    b->click();
            }
        });
        QCOMPARE(askToInstallUpdate(nullptr, u"1.5.6"_s, u"修复打印问题"_s), agreed);
        QVERIFY(shownText.contains(u"1.5.6"_s));
        QCOMPARE(shownNotes, u"修复打印问题"_s);
    }

    void unusableSettingsStartNothing()
    {
        QWidget window;
        // With the second UpdateSettings field left empty, startUpdateCheck must refuse and return
        // false, even though a window and an address are given.
        QVERIFY(!startUpdateCheck(&window, UpdateSettings{QUrl(u"http://127.0.0.1:1/package/updater.json"_s), {}},
                                  u"1.5.5"_s));
    }
};

QTEST_MAIN(TestUpdateDialog)
#include "tst_updatedialog.moc"
