// The order-line editor on the embedded back end: the edit rules through its
// boxes, unit change pricing, scanning, the quick picker, removing and
// reordering lines, and the footer.
#include "client/kit/jsontablemodel.h"
#include "client/pages/orderlines/ordersgoodstable.h"
#include "client/pickers/auxgoodsselecter.h"
#include "tests/client/fixture/clientrun.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using mercavo::testing::ClientRun;

namespace {

// Adds to the fixture one signed-in company with a category and one goods record, which every slot
// of this file scans, picks or prices.
struct Run : ClientRun {
    QString goodsId;
    // Returns false if the back end fails to start or sign in, and otherwise returns true only
    // when saveGoods succeeds and returns an id.
    bool startWithGoods()
    {
        const QString company = createCompany(u"甲公司"_s, u"boss"_s);
        if (!start() || !signIn(u"boss"_s))
            return false;
        const QString category
            = call(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"饮料"_s}, {u"pid"_s, u""_s}}).data().toString();
        const QJsonArray units{QJsonObject{{u"unit"_s, u"个"_s}, {u"scale"_s, 1}},
            QJsonObject{{u"unit"_s, u"箱"_s}, {u"scale"_s, 12}, {u"unit_desc"_s, u"(12个)"_s}}};
        // One piece SKU at 150 cents with a bid price of 1250 cents; these give the 1.50 of a
        // pick, the 12.50 of a purchase scan and, with scale 12, the 18.00 and 150.00 box prices.
        const CallResult r = call(u"goods/saveGoods"_s,
            {{u"name"_s, u"可乐"_s}, {u"code"_s, u"KL-1"_s}, {u"cids"_s, QJsonArray{category}}, {u"unit"_s, u"个"_s},
                {u"unit_list"_s, units},
                {u"sku_datas"_s,
                    QJsonArray{QJsonObject{{u"unit"_s, u"个"_s}, {u"price"_s, 150}, {u"bid_price"_s, 1250}}}}});
        goodsId = r.data().toString();
        return r.ok && !goodsId.isEmpty();
    }
};

// Shared by every slot: created in initTestCase and deleted in cleanupTestCase, so records saved
// by one slot remain for the next.
Run *run = nullptr;

// The figure the footer shows after `label` ("商品数量", "原价金额", …).
QString footerValue(const OrdersGoodsTable &table, const QString &label)
{
    // The footer is rich text of the form "label：<b>value</b>" with a full-width colon; when
    // nothing matches, captured(1) is empty.
    const QRegularExpression re(label + u"：<b>([^<]*)</b>"_s);
    return re.match(table.footer()->text()).captured(1);
}

// selectAll makes the typed text replace the box's content, and Return commits it as leaving the
// box would.
void typeAndLeave(QLineEdit *box, const QString &text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Names in line order; blank and nameless lines give an empty string.
QStringList names(const OrdersGoodsTable &table)
{
    QStringList out;
    for (const QJsonObject &line : table.lines())
        out.append(line.value(u"goods_name"_s).toString());
    return out;
}

} // namespace

class TestOrdersGoodsTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        run = new Run;
        QVERIFY(static_cast<Run *>(run)->startWithGoods());
    }
    void cleanupTestCase()
    {
        delete run;
        run = nullptr;
    }
    // Clears toasts so one slot's messages cannot satisfy another slot's checks.
    void cleanup() { ClientRun::clearToasts(); }

    // shown is the box text after Return, after filtering and clamping; discount is the footer's
    // 折扣优惠.
    void editRules_data()
    {
        QTest::addColumn<double>("count");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown"); // the box after typing
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QString>("discount"); // footer 折扣优惠
        // Original price 10.00 on every row.
        QTest::newRow("rate 85") << 3.0 << u"goods_rate"_s << u"85"_s << u"85.00"_s << u"85.00"_s << u"8.50"_s
                                 << u"25.50"_s << u"4.50"_s;
        // A price above the original is clamped to 10.00, which leaves rate 100 and no discount.
        QTest::newRow("price above the original") << 1.0 << u"goods_price"_s << u"12.00"_s << u"10.00"_s << u"100.00"_s
                                                  << u"10.00"_s << u"10.00"_s << u"0.00"_s;
        // The filter cuts 3.333 to 3.33, so the rate is 3.33 / 10.00 = 33.30 %, and the discount
        // is 10 × 10.00 − 33.30 = 66.70.
        QTest::newRow("price cut to two decimals") << 10.0 << u"goods_price"_s << u"3.333"_s << u"3.33"_s << u"33.30"_s
                                                   << u"3.33"_s << u"33.30"_s << u"66.70"_s;
        // A rate above 100 is clamped to 100.00.
        QTest::newRow("rate over 100") << 1.0 << u"goods_rate"_s << u"150"_s << u"100.00"_s << u"100.00"_s << u"10.00"_s
                                       << u"10.00"_s << u"0.00"_s;
        // With a new original price of 20 the rate of 50 is kept: the price is 10.00, the total 2
        // × 10.00 = 20.00, and the discount 2 × 20.00 − 20.00 = 20.00.
        QTest::newRow("original price: the price follows the rate")
            << 2.0 << u"goods_ori_price"_s << u"20"_s << u"20.00"_s << u"50.00"_s << u"10.00"_s << u"20.00"_s
            << u"20.00"_s;
    }
    void editRules()
    {
        QFETCH(double, count);
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QString, rate);
        QFETCH(QString, price);
        QFETCH(QString, total);
        QFETCH(QString, discount);
        OrdersGoodsTable table(run->ctx());
        table.resize(1400, 400);
        table.show();
        QJsonObject line{{u"goods_name"_s, u"甲"_s}, {u"goods_ori_price"_s, u"10.00"_s}, {u"goods_cnt"_s, count}};
        // Only this row seeds a rate and price, so a changed original price has a rate to keep.
        if (box == u"goods_ori_price")
            line.insert(u"goods_rate"_s, u"50.00"_s), line.insert(u"goods_price"_s, u"5.00"_s);
        table.initData({line});
        // The spy is made after initData, so only signals from typing are counted.
        QSignalSpy changes(&table, &OrdersGoodsTable::change);
        typeAndLeave(table.box(0, box), typed);
        QCOMPARE(table.box(0, box)->text(), shown);
        const QJsonObject after = table.lines().first();
        QCOMPARE(after.value(u"goods_rate"_s).toString(), rate);
        QCOMPARE(after.value(u"goods_price"_s).toString(), price);
        QCOMPARE(after.value(u"total_money"_s).toString(), total);
        // With one line, the footer's goods total must equal that line's total.
        QCOMPARE(footerValue(table, u"商品总额"_s), total);
        QCOMPARE(footerValue(table, u"折扣优惠"_s), discount);
        QVERIFY(changes.count() >= 1);
    }

    // Scanning the same code twice gives two lines of one; a unit change to
    // 箱 prices the line from the goods' price times the scale, keeping the
    // rate as a two-decimal factor.
    void scanAndUnitChange()
    {
        OrdersGoodsTable table(run->ctx());
        table.resize(1400, 500);
        table.show();
        // The button toggles scanning: the first click shows the box and renames the button 取消扫码,
        // and the second click at the end hides the box.
        table.scanButton()->click();
        QVERIFY(table.scanBox()->isVisible());
        QCOMPARE(table.scanButton()->text(), u"取消扫码"_s);
        for (int i = 0; i < 2; ++i) {
            // Spaces around the code are trimmed before lookup, and the box is emptied after each
            // Enter.
            QTest::keyClicks(table.scanBox(), u" KL-1 "_s);
            QTest::keyClick(table.scanBox(), Qt::Key_Return);
            QVERIFY(table.scanBox()->text().isEmpty());
        }
        QVERIFY(run->waitIdle());
        // The blank line stays first and each scan adds its own line below it; two scans of one
        // code are not merged.
        QTRY_COMPARE(table.lines().size(), 3);
        QCOMPARE(names(table), (QStringList{u""_s, u"可乐"_s, u"可乐"_s}));
        QCOMPARE(footerValue(table, u"商品数量"_s), u"2"_s);
        // getListData leaves the blank line out.
        QCOMPARE(table.getListData().size(), 2);

        // An unknown code adds nothing.
        QTest::keyClicks(table.scanBox(), u"NOPE"_s);
        QTest::keyClick(table.scanBox(), Qt::Key_Return);
        QVERIFY(run->waitIdle());
        QCOMPARE(table.lines().size(), 3);

        // The rate of 85.5 is typed before the unit change, so the change must carry it over.
        typeAndLeave(table.box(1, u"goods_rate"_s), u"85.5"_s);
        QComboBox *units = table.unitBox(1);
        QVERIFY(units->isEnabled());
        const int box = units->findData(u"箱"_s);
        QVERIFY(box >= 0);
        QCOMPARE(units->itemText(box), u"箱(12个)"_s);
        // Emitting activated stands in for a user picking the box in the combo.
        Q_EMIT units->activated(box);
        const QJsonObject line = table.lines().at(1);
        QCOMPARE(line.value(u"goods_unit"_s).toString(), u"箱"_s);
        // 1.50 × 12 = 18.00, and with the factor 0.86 the price is 15.48, while the rate text
        // stays 85.50.
        QCOMPARE(line.value(u"goods_ori_price"_s).toString(), u"18.00"_s);
        QCOMPARE(line.value(u"goods_price"_s).toString(), u"15.48"_s);
        QCOMPARE(line.value(u"goods_rate"_s).toString(), u"85.50"_s);
        QCOMPARE(table.box(1, u"goods_price"_s)->text(), u"15.48"_s);
        ClientRun::shot(&table, u"ordersgoodstable-scanned"_s);
        table.scanButton()->click();
        QVERIFY(!table.scanBox()->isVisible());
    }

    // The quick picker of a blank line: a pick fills the line with quantity 1;
    // Enter with nothing typed makes a nameless line of quantity 1 that is not
    // returned but counts from the next recomputation.
    void quickPicker()
    {
        OrdersGoodsTable table(run->ctx());
        table.resize(1400, 500);
        table.show();
        // Row 0 is the blank line, which has the quick picker.
        AuxGoodsSelecter *picker = table.quickPicker(0);
        QVERIFY(picker);
        picker->search(u"可乐"_s);
        QVERIFY(run->waitIdle());
        QTRY_COMPARE(picker->model()->rowCount(), 1);
        picker->pickRow(0);
        QTRY_COMPARE(table.lines().first().value(u"goods_name"_s).toString(), u"可乐"_s);
        QCOMPARE(table.lines().first().value(u"goods_price"_s).toString(), u"1.50"_s);
        QCOMPARE(table.lines().first().value(u"goods_cnt"_s).toDouble(), 1.0);
        QCOMPARE(footerValue(table, u"商品总额"_s), u"1.50"_s);

        // insertBelow(0) adds a new blank line at row 1, which gets its own picker.
        table.insertBelow(0);
        QCOMPARE(table.lines().size(), 2);
        AuxGoodsSelecter *second = table.quickPicker(1);
        QVERIFY(second);
        QTest::keyClick(second->searchBox(), Qt::Key_Return);
        QTRY_COMPARE(table.lines().at(1).value(u"goods_cnt"_s).toDouble(), 1.0);
        QVERIFY(orderlines::isBlank(table.lines().at(1)));
        // The nameless line is excluded from getListData, and the footer keeps counting 1 until
        // recompute is called.
        QCOMPARE(table.getListData().size(), 1);
        QCOMPARE(footerValue(table, u"商品数量"_s), u"1"_s);
        table.recompute();
        QCOMPARE(footerValue(table, u"商品数量"_s), u"2"_s);
    }

    // Dragging line 1 onto line 3 of four swaps them; nothing else moves.
    void dragSwaps()
    {
        OrdersGoodsTable table(run->ctx());
        table.resize(1400, 500);
        table.show();
        QJsonArray lines;
        for (const QString &n : {u"A"_s, u"B"_s, u"C"_s, u"D"_s})
            lines.append(QJsonObject{{u"goods_name"_s, n}, {u"goods_cnt"_s, 1}, {u"goods_price"_s, u"1.00"_s}});
        table.initData(lines);
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QSignalSpy changes(&table, &OrdersGoodsTable::change);
        QLabel *from = table.rowHandle(0);
        QLabel *to = table.rowHandle(2);
        // The mouse events all go to the source handle, so the centre of the target handle is
        // mapped into the source's coordinates.
        const QPoint drop = from->mapFromGlobal(to->mapToGlobal(to->rect().center()));
        QTest::mousePress(from, Qt::LeftButton, {}, from->rect().center());
        QTest::mouseMove(from, drop);
        QTest::mouseRelease(from, Qt::LeftButton, {}, drop);
        // Row A (first) and row C (third) swap, while B and D stay in place.
        QTRY_COMPARE(names(table), (QStringList{u"C"_s, u"B"_s, u"A"_s, u"D"_s}));
        // A swap emits no change signal.
        QCOMPARE(changes.count(), 0);
        // Row handles show the position, so the new first row shows 1.
        QCOMPARE(table.rowHandle(0)->text(), u"1"_s);
    }

    // The purchase grid: lines priced from the purchase price, no original
    // price or rate, a typed price kept as it is, a summary row, no free text.
    void purchaseGrid()
    {
        OrdersGoodsTable table(run->ctx(), orderlines::LineKind::purchase());
        table.resize(1400, 500);
        table.show();
        // The purchase table has no import button.
        QVERIFY(!table.importButton());
        table.scanButton()->click();
        QTest::keyClicks(table.scanBox(), u"KL-1"_s);
        QTest::keyClick(table.scanBox(), Qt::Key_Return);
        QVERIFY(run->waitIdle());
        QTRY_COMPARE(table.lines().size(), 2);
        QCOMPARE(table.lines().at(1).value(u"goods_price"_s).toString(), u"12.50"_s);
        // box returns null for columns this kind lacks, and grid columns 6 and 7 are hidden.
        QVERIFY(!table.box(1, u"goods_rate"_s) && !table.box(1, u"goods_ori_price"_s));
        QVERIFY(table.grid()->isColumnHidden(6) && table.grid()->isColumnHidden(7));

        typeAndLeave(table.box(1, u"goods_cnt"_s), u"3"_s);
        // 20.456 is cut to 20.45, giving a total of 3 × 20.45 = 61.35.
        typeAndLeave(table.box(1, u"goods_price"_s), u"20.456"_s);
        QCOMPARE(table.lines().at(1).value(u"goods_price"_s).toString(), u"20.45"_s);
        QCOMPARE(table.lines().at(1).value(u"total_money"_s).toString(), u"61.35"_s);
        QComboBox *units = table.unitBox(1);
        // Choosing the box replaces the typed price with 12.50 × 12 = 150.00, so the total is 3 ×
        // 150.00 = 450.00.
        Q_EMIT units->activated(units->findData(u"箱"_s));
        QCOMPARE(table.lines().at(1).value(u"goods_price"_s).toString(), u"150.00"_s);
        QCOMPARE(footerValue(table, u"商品总额"_s), u"450.00"_s);
        // Three rows: the blank line, the scanned line and a 合计 summary row, with the count in
        // column 5 and the total in column 9.
        QCOMPARE(table.grid()->rowCount(), 3);
        QCOMPARE(table.grid()->cellWidget(2, 0)->property("text").toString(), u"合计"_s);
        QCOMPARE(table.grid()->cellWidget(2, 5)->property("text").toString(), u"3"_s);
        QCOMPARE(table.grid()->cellWidget(2, 9)->property("text").toString(), u"450.00"_s);
        const QJsonObject saved = table.getListData().first().toObject();
        QCOMPARE(QStringList(saved.keys()).size(), orderlines::lineKeys(orderlines::LineKind::purchase()).size());

        // Enter in the quick picker of the blank line makes no line of free text.
        QTest::keyClick(table.quickPicker(0)->searchBox(), Qt::Key_Return);
        // A short wait so any reaction to Enter can run before the check.
        QTest::qWait(50);
        QCOMPARE(table.lines().first().value(u"goods_cnt"_s).toDouble(), 0.0);
        ClientRun::shot(&table, u"ordersgoodstable-purchase"_s);
    }

    // Removing the only line leaves one blank line and zero totals.
    void removeLast()
    {
        OrdersGoodsTable table(run->ctx());
        table.show();
        table.initData({QJsonObject{{u"goods_name"_s, u"甲"_s}, {u"goods_cnt"_s, 2}, {u"goods_price"_s, u"3.00"_s}}});
        QCOMPARE(footerValue(table, u"商品总额"_s), u"6.00"_s);
        // The remove button is found by its object name inside the cell widget of column 1.
        auto *minus = table.grid()->cellWidget(0, 1)->findChild<QPushButton *>(u"lineRemove"_s);
        minus->click();
        // Removing the only line leaves one blank line rather than an empty table.
        QCOMPARE(table.lines().size(), 1);
        QVERIFY(orderlines::isBlank(table.lines().first()));
        QCOMPARE(footerValue(table, u"商品数量"_s), u"0"_s);
        QCOMPARE(footerValue(table, u"商品总额"_s), u"0.00"_s);
        QVERIFY(table.getListData().isEmpty());
    }
};

QTEST_MAIN(TestOrdersGoodsTable)
#include "tst_ordersgoodstable.moc"
