/*
 * Exercises the pickers through real keyboard and mouse input in a shown, active window: a remote
 * select that debounces its searches and ignores stale answers, a cascader over a tree built from
 * flat parent-linked records, single-date and date-range pickers, and a colour picker. Each slot
 * records choices with QSignalSpy and then checks both the emitted values and the text the widget
 * shows. The slots that trigger a clearAction expect an empty value and an emitted empty choice
 * afterwards.
 */
#include "client/kit/cascader.h"
#include "client/kit/colorpicker.h"
#include "client/kit/datepicker.h"
#include "client/kit/remoteselect.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCalendarWidget>
#include <QDateTime>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace mercavo;
using namespace Qt::Literals::StringLiterals;

namespace {

QVariantMap customer(const QString &id, const QString &name)
{
    return {{u"_id"_s, id}, {u"name"_s, name}};
}

// MatchStartsWith lets a label match an entry whose text continues after it; the click goes to the
// centre of that item's rectangle on the viewport.
void clickEntry(QListWidget *list, const QString &label)
{
    const auto found = list->findItems(label, Qt::MatchStartsWith);
    QVERIFY2(!found.isEmpty(), qPrintable(label));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found.first()).center());
}

// Returns the list for level n of the popup, skipping any list with no parent; null when that
// level is not shown, which the cascader test checks after a top-level leaf.
QListWidget *level(Cascader &c, int n)
{
    for (auto *l : c.popup()->findChildren<QListWidget *>(u"cascaderLevel"_s))
        if (l->property("level").toInt() == n && l->parent())
            return l;
    return nullptr;
}

// Picks a day the way the keyboard does: select it, press Enter.
void pickDay(QCalendarWidget *calendar, const QDate &day)
{
    calendar->setSelectedDate(day);
    // The calendar's day grid is its QTableView child, and Return is sent there.
    auto *view = calendar->findChild<QTableView *>();
    QTest::keyClick(view, Qt::Key_Return);
}

} // namespace

class TstPickers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        m_window = std::make_unique<QWidget>();
        m_window->resize(600, 400);
        m_window->show();
        // Waiting for exposure and making the window active lets focus and popups behave as on
        // screen.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QApplication::setActiveWindow(m_window.get());
    }
    void cleanup() { m_window.reset(); }

    // Quick typing makes one search with the whole text; choosing an
    // option reports its id, then its record.
    void remoteSearchDebouncesAndChooses()
    {
        auto *select = new RemoteSelect(m_window.get());
        select->show();
        QStringList keywords;
        // The search function answers at once with two records and logs each keyword it was asked
        // for.
        select->setSearchFunction([&](const QString &keyword, RemoteSelect::Reply reply) {
            keywords.append(keyword);
            reply({customer(u"c1"_s, u"张三商行"_s), customer(u"c2"_s, u"张记批发"_s)});
        });
        QSignalSpy chosen(select, &RemoteSelect::chosen);
        QSignalSpy records(select, &RemoteSelect::recordChosen);

        select->lineEdit()->setFocus();
        // Keys come 60 ms apart, and no search has run when typing ends, so the debounce outlasts
        // that gap.
        QTest::keyClicks(select->lineEdit(), u"zhang"_s, {}, 60);
        QVERIFY(keywords.isEmpty());
        // QTRY waits out the debounce; the one search carries the whole text.
        QTRY_COMPARE(keywords, QStringList{u"zhang"_s});
        // A further wait shows no second search follows.
        QTest::qWait(300);
        QCOMPARE(keywords.size(), 1);

        QAbstractItemView *popup = select->popup();
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(popup->model()->rowCount(), 2);
        popup->setCurrentIndex(popup->model()->index(1, 0));
        // Return on the second row chooses c2.
        QTest::keyClick(popup, Qt::Key_Return);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().at(0).toString(), u"c2"_s);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().at(0).toMap().value(u"name"_s).toString(), u"张记批发"_s);
        QCOMPARE(select->value(), u"c2"_s);
        // The value is the id, while the field shows the record's name.
        QCOMPARE(select->lineEdit()->text(), u"张记批发"_s);

        // Clearing reports an empty id and no record.
        select->findChild<QAction *>(u"clearAction"_s)->trigger();
        QCOMPARE(chosen.size(), 2);
        QCOMPARE(chosen.last().at(0).toString(), QString());
        QCOMPARE(records.size(), 1);
        QCOMPARE(select->value(), QString());

        // An emptied text clears the options without asking.
        QTest::keyClicks(select->lineEdit(), u"x"_s);
        QTRY_COMPARE(keywords.size(), 2);
        QTest::keyClick(select->lineEdit(), Qt::Key_Backspace);
        QVERIFY(select->options().isEmpty());
        QTest::qWait(300);
        QCOMPARE(keywords.size(), 2);
    }

    // Answers come back out of order: a late answer to an older search
    // must not replace the newer list.
    void remoteSearchDropsStaleAnswers()
    {
        RemoteSelect select;
        // Each reply callback is kept, to be answered later in any order.
        QList<RemoteSelect::Reply> replies;
        select.setSearchFunction([&](const QString &, RemoteSelect::Reply reply) {
            replies.append(reply);
        });
        QSignalSpy loading(&select, &RemoteSelect::loadingChanged);
        select.search(u"a"_s);
        select.search(u"ab"_s);
        // Loading holds while the newest search is unanswered.
        QVERIFY(select.isLoading());
        // Answering the newer search first fills the options and ends loading.
        replies[1]({customer(u"new"_s, u"新"_s)});
        QVERIFY(!select.isLoading());
        replies[0]({customer(u"old"_s, u"旧"_s)});
        QCOMPARE(select.options().size(), 1);
        QCOMPARE(select.options().first().value(u"_id"_s).toString(), u"new"_s);
        // Two loadingChanged signals, on and off; the stale answer adds no third.
        QCOMPARE(loading.size(), 2);
    }

    void cascaderChoosesALeafPath()
    {
        auto *cascader = new Cascader(m_window.get());
        cascader->show();
        // Flat records link upward through parent_id, with an empty parent marking a top-level
        // entry.
        const QList<QVariantMap> areas{
            {{u"_id"_s, u"zj"_s}, {u"name"_s, u"浙江"_s}, {u"parent_id"_s, u""_s}},
            {{u"_id"_s, u"hz"_s}, {u"name"_s, u"杭州"_s}, {u"parent_id"_s, u"zj"_s}},
            {{u"_id"_s, u"xh"_s}, {u"name"_s, u"西湖区"_s}, {u"parent_id"_s, u"hz"_s}},
            {{u"_id"_s, u"js"_s}, {u"name"_s, u"江苏"_s}, {u"parent_id"_s, u""_s}},
        };
        // buildTree takes the id key, the parent key and the label key, in that order.
        cascader->setOptions(buildTree(areas, u"_id"_s, u"parent_id"_s, u"name"_s));
        QSignalSpy chosen(cascader, &Cascader::pathChosen);

        cascader->showPopup();
        QVERIFY(cascader->popup()->isVisible());
        clickEntry(level(*cascader, 0), u"浙江"_s);
        QVERIFY(chosen.isEmpty()); // an entry with children only opens them
        QVERIFY(cascader->popup()->isVisible());
        clickEntry(level(*cascader, 1), u"杭州"_s);
        clickEntry(level(*cascader, 2), u"西湖区"_s);

        QCOMPARE(chosen.size(), 1);
        // The path carries ids from top to leaf, and the second argument the matching labels.
        QCOMPARE(chosen.first().at(0).toStringList(), (QStringList{u"zj"_s, u"hz"_s, u"xh"_s}));
        QCOMPARE(chosen.first().at(1).toStringList(), (QStringList{u"浙江"_s, u"杭州"_s, u"西湖区"_s}));
        // The field joins the labels with " / ".
        QCOMPARE(cascader->lineEdit()->text(), u"浙江 / 杭州 / 西湖区"_s);
        QVERIFY(!cascader->popup()->isVisible());

        // Reopened, it browses from the chosen path; a leaf at the top ends at once.
        cascader->showPopup();
        // Level 2 is open again with the leaf chosen before as its current item.
        QCOMPARE(level(*cascader, 2)->currentItem()->text(), u"西湖区"_s);
        clickEntry(level(*cascader, 0), u"江苏"_s);
        QCOMPARE(cascader->value(), QStringList{u"js"_s});
        // A top-level leaf ends the choice at once, so no level 1 list is left.
        QVERIFY(!level(*cascader, 1));

        cascader->findChild<QAction *>(u"clearAction"_s)->trigger();
        // Clearing emits an empty path and empties the field.
        QCOMPARE(chosen.last().at(0).toStringList(), QStringList());
        QCOMPARE(cascader->lineEdit()->text(), QString());
    }

    void dateRangeGivesOrderedDaysAndMidnights()
    {
        auto *picker = new DateRangePicker(m_window.get());
        picker->show();
        QCOMPARE(picker->findChild<QLineEdit *>(u"rangeStart"_s)->placeholderText(), u"开始日期"_s);
        QCOMPARE(picker->findChild<QLineEdit *>(u"rangeEnd"_s)->placeholderText(), u"结束日期"_s);
        QSignalSpy chosen(picker, &DateRangePicker::rangeChosen);

        // Picked in reverse order: the period still runs forward.
        picker->showPopup();
        // The later day comes first, so nothing is emitted until the second pick.
        pickDay(picker->calendar(), QDate(2026, 3, 3));
        QVERIFY(chosen.isEmpty());
        pickDay(picker->calendar(), QDate(2026, 3, 1));
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().at(0).toDate(), QDate(2026, 3, 1));
        QCOMPARE(chosen.first().at(1).toDate(), QDate(2026, 3, 3));
        // Both bounds are local midnights of their days: the end is the start of its day, not its
        // last moment.
        QCOMPARE(picker->startDayMs(),
                 QDateTime(QDate(2026, 3, 1), QTime(0, 0)).toMSecsSinceEpoch());
        QCOMPARE(picker->endDayMs(), QDateTime(QDate(2026, 3, 3), QTime(0, 0)).toMSecsSinceEpoch());
        QCOMPARE(picker->findChild<QLineEdit *>(u"rangeEnd"_s)->text(), u"2026-03-03"_s);

        // A shortcut sets both ends at once.
        picker->addShortcut(u"最近一周"_s, [] {
            // The shortcut hands back both ends as one pair.
            return std::pair{QDate(2026, 2, 22), QDate(2026, 3, 1)};
        });
        picker->showPopup();
        QListWidget *shortcuts = picker->shortcuts();
        // Clicking the first shortcut entry fills the whole range at once.
        QTest::mouseClick(shortcuts->viewport(), Qt::LeftButton, {},
                          shortcuts->visualItemRect(shortcuts->item(0)).center());
        QCOMPARE(picker->range(), (QVariantList{QDate(2026, 2, 22), QDate(2026, 3, 1)}));

        picker->findChild<QAction *>(u"clearAction"_s)->trigger();
        QVERIFY(picker->isEmpty());
        // After clearing, startDayMs is zero and the signal carries an invalid date.
        QVERIFY(!picker->startDayMs());
        QCOMPARE(chosen.last().at(0).toDate(), QDate());
    }

    void datePickerPicksAndClears()
    {
        auto *picker = new DatePicker(m_window.get());
        picker->show();
        QSignalSpy chosen(picker, &DatePicker::dateChosen);
        picker->showPopup();
        pickDay(picker->calendar(), QDate(2026, 1, 31));
        QCOMPARE(picker->date(), QDate(2026, 1, 31));
        QCOMPARE(picker->lineEdit()->text(), u"2026-01-31"_s);
        picker->findChild<QAction *>(u"clearAction"_s)->trigger();
        // Two emissions: the pick and the clear.
        QCOMPARE(chosen.size(), 2);
        QVERIFY(!picker->date().isValid());
    }

    void colorPickerSwatch()
    {
        auto *picker = new ColorPicker(m_window.get());
        picker->show();
        picker->setColor(u"#1890FF"_s);
        // The colour is stored lower-cased.
        QCOMPARE(picker->color(), u"#1890ff"_s);
        picker->setColor(u"not a colour"_s);
        // Text that is no colour leaves the previous one in place.
        QCOMPARE(picker->color(), u"#1890ff"_s);
        QSignalSpy chosen(picker, &ColorPicker::colorChosen);
        picker->showPopup();
        const auto swatches = picker->popup()->findChildren<QToolButton *>(u"colorSwatch"_s);
        // Eight swatches; the click goes to the seventh, at index 6.
        QCOMPARE(swatches.size(), 8);
        QToolButton *purple = swatches.at(6);
        QTest::mouseClick(purple, Qt::LeftButton);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first().at(0).toString(), u"#6959cd"_s);
        // A swatch click emits its lower-case name and closes the popup.
        QVERIFY(!picker->popup()->isVisible());
    }

private:
    std::unique_ptr<QWidget> m_window;
};

QTEST_MAIN(TstPickers)
#include "tst_pickers.moc"
