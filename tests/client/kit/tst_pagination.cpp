/*
 * Drives the pager through its setters and through real clicks, key presses and size picks, then
 * reads back the page list, the labels and the signals. A fresh parent window is built and shown
 * before each test slot and destroyed after it, so no total, page or size carries over between
 * slots. The tests expect setters to stay silent and only user actions to emit pageChosen or
 * pageSizeChosen.
 */
#include "client/kit/pagination.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace mercavo;
using namespace Qt::Literals::StringLiterals;

namespace {

// Finds a numbered page button by its text; returns null when that page is not in the shown list.
QToolButton *pageButton(Pagination &pager, const QString &text)
{
    for (auto *b : pager.findChildren<QToolButton *>(u"pagerNumber"_s))
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

class TstPagination : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_pager = new Pagination(m_window.get());
        m_window->resize(900, 60);
        // Showing the window makes isHidden and isVisible reflect what the pager itself decides.
        m_window->show();
    }
    void cleanup() { m_window.reset(); }

    void pageWindow_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("current");
        QTest::addColumn<QList<int>>("pages"); // 0 is an ellipsis
        QTest::newRow("empty list") << 0 << 1 << QList<int>{1};
        QTest::newRow("all fit") << 70 << 4 << QList<int>{1, 2, 3, 4, 5, 6, 7};
        // With the default size of 10, 200 items make 20 pages, so 20 is the last entry after the
        // ellipsis.
        QTest::newRow("near start") << 200 << 3 << QList<int>{1, 2, 3, 4, 5, 6, 0, 20};
        QTest::newRow("middle") << 200 << 10 << QList<int>{1, 0, 8, 9, 10, 11, 12, 0, 20};
        QTest::newRow("near end") << 200 << 18 << QList<int>{1, 0, 15, 16, 17, 18, 19, 20};
        // 11 items round up to two pages.
        QTest::newRow("one over a page") << 11 << 2 << QList<int>{1, 2};
    }
    void pageWindow()
    {
        QFETCH(int, total);
        QFETCH(int, current);
        QFETCH(QList<int>, pages);
        m_pager->setTotal(total);
        m_pager->setCurrentPage(current);
        QCOMPARE(m_pager->visiblePages(), pages);
        QCOMPARE(m_pager->findChild<QLabel *>(u"pagerTotal"_s)->text(), u"共 %1 条"_s.arg(total));
    }

    void hiddenWhileOnePage()
    {
        QCOMPARE(m_pager->pageSizes(), (QList<int>{10, 15, 20, 30, 50}));
        QVERIFY(m_pager->isHidden());
        m_pager->setTotal(11);
        QVERIFY(!m_pager->isHidden());
        // At 20 per page those 11 items fit on one page, so the pager hides again.
        m_pager->setPageSize(20);
        QVERIFY(m_pager->isHidden());
        m_pager->setHideOnSinglePage(false);
        QVERIFY(!m_pager->isHidden());
    }

    // Clicks report the chosen page once; setters stay silent.
    void userChoicesEmitOnce()
    {
        // 95 items at 10 per page give ten pages.
        m_pager->setTotal(95);
        QSignalSpy pages(m_pager, &Pagination::pageChosen);
        QSignalSpy sizes(m_pager, &Pagination::pageSizeChosen);

        QTest::mouseClick(pageButton(*m_pager, u"3"_s), Qt::LeftButton);
        QCOMPARE(pages.size(), 1);
        QCOMPARE(pages.takeFirst().at(0).toInt(), 3);
        QVERIFY(pageButton(*m_pager, u"3"_s)->isChecked());

        auto *next = m_pager->findChild<QToolButton *>(u"pagerNext"_s);
        QTest::mouseClick(next, Qt::LeftButton);
        QCOMPARE(pages.takeFirst().at(0).toInt(), 4);

        // Clicking the current page is no change.
        QTest::mouseClick(pageButton(*m_pager, u"4"_s), Qt::LeftButton);
        QCOMPARE(pages.size(), 0);
        QVERIFY(pageButton(*m_pager, u"4"_s)->isChecked());

        m_pager->setCurrentPage(10);
        // Page 10 is the last, so next is disabled, and setCurrentPage itself emits nothing.
        QVERIFY(!next->isEnabled());
        QCOMPARE(pages.size(), 0);

        // A bigger page size clamps the page silently and reports the size.
        auto *sizeBox = m_pager->findChild<QComboBox *>(u"pagerSizes"_s);
        QCOMPARE(sizeBox->itemText(4), u"50条/页"_s);
        // activated is the signal a user's pick emits, so this acts as choosing 50 per page: 95
        // items then make two pages and page 10 falls to 2.
        sizeBox->activated(4);
        QCOMPARE(sizes.size(), 1);
        QCOMPARE(sizes.first().at(0).toInt(), 50);
        QCOMPARE(m_pager->currentPage(), 2);
        QCOMPARE(pages.size(), 0);
    }

    void jumperClampsToRange_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("page");
        QTest::newRow("inside") << u"4"_s << 4;
        // 100 items give ten pages, so 99 lands on 10.
        QTest::newRow("past the end") << u"99"_s << 10;
    }
    void jumperClampsToRange()
    {
        QFETCH(QString, typed);
        QFETCH(int, page);
        m_pager->setTotal(100);
        m_pager->setParts({Pagination::Part::Pager, Pagination::Part::Jumper});
        QSignalSpy pages(m_pager, &Pagination::pageChosen);
        auto *jump = m_pager->findChild<QLineEdit *>(u"pagerJump"_s);
        QVERIFY(jump->isVisibleTo(m_pager));
        // The field is emptied first so the typed digits are all it holds.
        jump->clear();
        QTest::keyClicks(jump, typed);
        QTest::keyClick(jump, Qt::Key_Return);
        QCOMPARE(m_pager->currentPage(), page);
        QCOMPARE(pages.size(), 1);
        // The field is rewritten with the clamped page.
        QCOMPARE(jump->text(), QString::number(page));
    }

private:
    std::unique_ptr<QWidget> m_window;
    Pagination *m_pager = nullptr;
};

QTEST_MAIN(TstPagination)
#include "tst_pagination.moc"
