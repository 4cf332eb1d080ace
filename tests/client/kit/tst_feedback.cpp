/*
 * Tests the kit's feedback widgets: Toast stacking and expiry, ConfirmBox answers by button,
 * escape and blocking call, PromptBox validation, and Drawer geometry and closing. init gives each
 * test a fresh 800 by 600 window. cleanup destroys it and waits until Toast::active() is empty, so
 * no toast carries over into the next test.
 */
#include "client/kit/drawer.h"
#include "client/kit/messagebox.h"
#include "client/kit/toast.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace mercavo;
using namespace Qt::Literals::StringLiterals;

class TstFeedback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(800, 600);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        m_window.reset();
        QTRY_VERIFY(Toast::active().isEmpty());
    }

    void toastsStackAndCloseUp()
    {
        QWidget *page = new QWidget(m_window.get());
        // Only the first toast has a short lifetime (80 ms), so it alone expires during the test.
        Toast *first = Toast::success(page, u"保存成功"_s, 80);
        Toast *second = Toast::error(page, u"网络错误"_s, 3000);
        Toast *third = Toast::info(page, u"第三条"_s, 3000);

        QCOMPARE(Toast::active(), (QList<Toast *>{first, second, third}));
        QCOMPARE(second->property("kind").toString(), u"error"_s);
        QCOMPARE(second->property("text").toString(), u"网络错误"_s);
        QCOMPARE(second->objectName(), u"toast"_s);
        // In the page's window, centred, each under the one before.
        QCOMPARE(second->parentWidget(), m_window.get());
        QCOMPARE(first->y(), Toast::topMargin);
        // geometry().bottom() is inclusive, so + 1 gives the first row below the previous toast,
        // and gap is added after that.
        QCOMPARE(second->y(), first->geometry().bottom() + 1 + Toast::gap);
        QCOMPARE(third->y(), second->geometry().bottom() + 1 + Toast::gap);
        QCOMPARE(second->geometry().center().x(), m_window->rect().center().x());

        // The first expires; the others move up into its place.
        QSignalSpy expired(first, &Toast::expired);
        // Waits up to 2 s for the 80 ms toast to report expiry.
        QVERIFY(expired.wait(2000));
        QCOMPARE(Toast::active(), (QList<Toast *>{second, third}));
        QCOMPARE(second->y(), Toast::topMargin);
        QCOMPARE(third->y(), second->geometry().bottom() + 1 + Toast::gap);

        // The expired toast's widget disappears only some time after expired is emitted, hence the
        // polling compare.
        QTRY_COMPARE(m_window->findChildren<Toast *>(u"toast"_s).size(), 2);
    }

    void confirmAnswers_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("confirm button") << u"confirm"_s << true;
        QTest::newRow("cancel button") << u"cancel"_s << false;
        QTest::newRow("escape key") << u"escape"_s << false;
    }
    void confirmAnswers()
    {
        QFETCH(QString, how);
        QFETCH(bool, accepted);
        int calls = 0;
        // The answer starts opposite to the expected value, so a missing or wrong callback fails
        // the check.
        bool answer = !accepted;
        ConfirmBox *box = ConfirmBox::ask(
            m_window.get(), u"确定要删除该客户？"_s,
            [&](bool ok) {
                ++calls;
                answer = ok;
            });
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QCOMPARE(box->windowTitle(), u"提示"_s);
        QCOMPARE(box->confirmButton()->text(), u"确定"_s);
        QCOMPARE(box->cancelButton()->text(), u"取消"_s);
        QCOMPARE(box->text(), u"确定要删除该客户？"_s);

        if (how == "confirm"_L1)
            QTest::mouseClick(box->confirmButton(), Qt::LeftButton);
        else if (how == "cancel"_L1)
            QTest::mouseClick(box->cancelButton(), Qt::LeftButton);
        else
            QTest::keyClick(box, Qt::Key_Escape);
        // The callback runs exactly once, however the box is closed.
        QCOMPARE(calls, 1);
        QCOMPARE(answer, accepted);
    }

    void blockingConfirmWithOwnButtons()
    {
        BoxOptions options;
        options.title = u"审核提示"_s;
        options.confirmText = u"审核通过"_s;
        // confirm() blocks in its own event loop. This zero-delay timer runs inside that loop,
        // checks the options, clicks the confirm button and makes confirm() return true.
        QTimer::singleShot(0, this, [this] {
            auto *box = m_window->findChild<ConfirmBox *>();
            QVERIFY(box);
            QCOMPARE(box->windowTitle(), u"审核提示"_s);
            QCOMPARE(box->confirmButton()->text(), u"审核通过"_s);
            box->confirmButton()->click();
        });
        QVERIFY(ConfirmBox::confirm(m_window.get(), u"是否审核通过？"_s, options));
    }

    // A refused value keeps the box open with the message; a good one passes.
    void promptValidates()
    {
        PromptBox::Options options;
        options.title = u"批量设置"_s;
        options.placeholder = u"请填写"_s;
        options.validator = [](const QString &text) -> std::optional<QString> {
            bool ok = false;
            const double v = text.toDouble(&ok);
            if (!ok || v < 0)
                return u"价格不正确"_s;
            return std::nullopt;
        };
        // The outer optional is unset until the callback runs; the inner one holds the value
        // passed to it.
        std::optional<std::optional<QString>> result;
        PromptBox *box = PromptBox::ask(m_window.get(), options,
                                        [&](std::optional<QString> v) { result = v; });
        QVERIFY(QTest::qWaitForWindowExposed(box));
        QCOMPARE(box->input()->placeholderText(), u"请填写"_s);

        // "-3" parses as a number but is negative, so Return is refused: no callback, the box
        // stays open and the message shows.
        QTest::keyClicks(box->input(), u"-3"_s);
        QTest::keyClick(box->input(), Qt::Key_Return);
        QVERIFY(!result);
        QVERIFY(box->isVisible());
        QCOMPARE(box->errorText(), u"价格不正确"_s);

        box->input()->clear();
        QTest::keyClicks(box->input(), u"12.5"_s);
        // The message is re-checked on each keystroke and clears before Return is pressed.
        QCOMPARE(box->errorText(), QString()); // the message follows the text
        QTest::keyClick(box->input(), Qt::Key_Return);
        QVERIFY(result.has_value());
        QCOMPARE(result->value_or(QString()), u"12.5"_s);
    }

    void drawerOpensOverWindowAndCloses()
    {
        QWidget *page = new QWidget(m_window.get());
        // The drawer is parented to the page but covers the page's whole window.
        auto *drawer = new Drawer(page, u"属性设置"_s);
        drawer->setAnimated(false);
        drawer->setPanelWidth(460);
        QSignalSpy closed(drawer, &Drawer::closed);

        drawer->open();
        QVERIFY(drawer->isVisible());
        QCOMPARE(drawer->geometry(), m_window->rect());
        // The panel hugs the right edge: x = 800 − 460 = 340, with the window's full height.
        QCOMPARE(drawer->panel()->geometry(), QRect(800 - 460, 0, 460, 600));
        QCOMPARE(drawer->findChild<QLabel *>(u"drawerTitle"_s)->text(), u"属性设置"_s);

        // Follows the window's size.
        m_window->resize(1000, 700);
        // The drawer follows the resize through events, hence the polling compare: x becomes 1000
        // − 460 = 540.
        QTRY_COMPARE(drawer->panel()->geometry(), QRect(1000 - 460, 0, 460, 700));

        // A click inside the panel keeps it; one on the backdrop closes it...
        QTest::mouseClick(drawer, Qt::LeftButton, {}, QPoint(900, 300));
        QVERIFY(drawer->isOpen());
        QTest::mouseClick(drawer, Qt::LeftButton, {}, QPoint(100, 300));
        QVERIFY(!drawer->isOpen());
        QVERIFY(!drawer->isVisible());
        // ...unless outside clicks are off; the close mark always closes.
        drawer->setCloseOnClickOutside(false);
        drawer->open();
        QTest::mouseClick(drawer, Qt::LeftButton, {}, QPoint(100, 300));
        QVERIFY(drawer->isOpen());
        QTest::mouseClick(drawer->findChild<QWidget *>(u"drawerClose"_s), Qt::LeftButton);
        QVERIFY(!drawer->isOpen());
        // One close came from the backdrop and one from the close mark, giving two closed signals.
        QCOMPARE(closed.size(), 2);
    }

private:
    std::unique_ptr<QWidget> m_window;
};

QTEST_MAIN(TstFeedback)
#include "tst_feedback.moc"
