// Sales order entry and detail: the order totals and numbering, what a saved
// order carries, which buttons the detail offers; then, on the embedded back
// end, the whole road of an order from a new customer to its stock-out.
#include "client/kit/jsontablemodel.h"
#include "client/kit/messagebox.h"
#include "client/kit/remoteselect.h"
#include "client/nav/pageutils.h"
#include "client/nav/router.h"
#include "client/state/store.h"
#include "client/state/tagsview.h"
#include "client/pages/orderlines/ordersgoodstable.h"
#include "client/pages/orderlines/orderstables.h"
#include "client/pages/sales/salesorderdraft.h"
#include "client/pages/sales/salesorderscreate.h"
#include "client/pages/sales/salesordersdetail.h"
#include "client/pickers/auxgoodsselecter.h"
#include "client/pickers/auxselectstore.h"
#include "client/pickers/auxselectwarehouse.h"
#include "tests/client/fixture/clientrun.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using mercavo::testing::ClientRun;

namespace {

// Query string used both to open the order entry page and to recognise its tab.
const QString CreatePath = u"/sales/orders/orders-create"_s;

// Calls the action with no parameters and counts it as present unless the reply's error text is
// exactly the "not open yet" message, so a call that fails for any other reason, such as missing
// parameters, still counts as present.
bool backEndHas(ClientRun &run, const QString &action)
{
    return run.call(action, {}).errorText() != u"功能暂未开放";
}

} // namespace

class TestSalesOrders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Toasts are cleared after every test so that a toast check in one test never sees a message
    // left over from an earlier one.
    void cleanup() { ClientRun::clearToasts(); }

    // Order numbers are the prefix XSD, then the date and time to the second (20260303 090507),
    // then 42 from the 42 milliseconds, giving XSD2026030309050742.
    void numbering()
    {
        const QDateTime at(QDate(2026, 3, 3), QTime(9, 5, 7, 42));
        QCOMPARE(salesorder::newOrderNumber(at), u"XSD2026030309050742"_s);
    }

    // A stored order read into the form and saved again: cents to yuan and
    // back, the pre-order's open quantities, the empty identifier list only
    // for an order begun empty.
    void loadAndSave()
    {
        // Money in the stored order is in cents: 2350 total, 100 extra fee and a line of 3 at 750
        // making 2250; there is no discount and no original goods amount.
        const QJsonObject stored{{u"store_id"_s, u"s1"_s},
            {u"store"_s, QJsonObject{{u"_id"_s, u"s1"_s}, {u"name"_s, u"南城超市"_s}}}, {u"orders_no"_s, u"XSD1"_s},
            {u"orders_total_money"_s, 2350}, {u"orders_extend_fee"_s, 100}, {u"orders_goods_count"_s, 3},
            {u"orders_goods"_s,
                QJsonArray{QJsonObject{{u"goods_name"_s, u"可乐"_s}, {u"goods_cnt"_s, 3}, {u"goods_price"_s, 750},
                    {u"total_money"_s, 2250}}}}};
        QJsonArray lines;
        const salesorder::Form form = salesorder::load(stored, &lines);
        QCOMPARE(form.receiverId, u"s1"_s);
        QCOMPARE(form.receiver.value(u"name"_s).toString(), u"南城超市"_s);
        // The cents become two-decimal yuan strings: 2350 reads as 23.50 and 100 as 1.00; the
        // missing discount reads as 0.00.
        QCOMPARE(form.ordersTotalMoney, u"23.50"_s);
        QCOMPARE(form.ordersExtendFee, u"1.00"_s);
        QCOMPARE(form.ordersDiscountMoney, u"0.00"_s);
        QCOMPARE(form.goodsTotalCount, 3.0);
        QCOMPARE(form.goodsOriginalMoney, u"23.50"_s); // none stored: the order amount
        QCOMPARE(form.goodsTotalMoney, u"23.50"_s);
        // Each line gets an original price and an original total copied from its price and total:
        // 750 becomes 7.50 and 2250 becomes 22.50.
        QCOMPARE(lines.first().toObject().value(u"goods_ori_price"_s).toString(), u"7.50"_s);
        QCOMPARE(lines.first().toObject().value(u"total_ori_money"_s).toString(), u"22.50"_s);

        // The loaded line is rebuilt and recomputed the way the goods table holds it before
        // savedOrder turns it back into cents.
        QList<QJsonObject> held{orderlines::makeLine(lines.first().toObject())};
        orderlines::recompute(held);
        const QJsonObject saved = salesorder::savedOrder(form, {held.first()}, false);
        QCOMPARE(saved.value(u"orders_type"_s).toInt(), 1);
        // Saving converts back to cents: 23.50 returns as 2350 and the line's 7.50 and 22.50
        // return as 750 and 2250; the line also carries a goods_rate of 100.
        QCOMPARE(saved.value(u"orders_total_money"_s).toDouble(), 2350.0);
        const QJsonObject line = saved.value(u"orders_goods"_s).toArray().first().toObject();
        QCOMPARE(line.value(u"goods_price"_s).toDouble(), 750.0);
        QCOMPARE(line.value(u"total_money"_s).toDouble(), 2250.0);
        QCOMPARE(line.value(u"goods_rate"_s).toDouble(), 100.0);
        // An order that did not begin empty carries no orders_identifys key; one begun empty
        // (third argument true) carries an array under ordersIdentifys.
        QVERIFY(!saved.contains(u"orders_identifys"_s));
        QVERIFY(salesorder::savedOrder(salesorder::Form{}, {}, true).value(u"ordersIdentifys"_s).isArray());

        // Each pre-order line keeps its ordered count less what is already sold: 甲 keeps 10 − 4 =
        // 6, and 乙, with 5 − 5 = 0 left, is dropped.
        const QJsonArray open = salesorder::openPrepareLines(
            {QJsonObject{{u"goods_name"_s, u"甲"_s}, {u"goods_cnt"_s, 10}, {u"sales_goods_cnt"_s, 4}},
                QJsonObject{{u"goods_name"_s, u"乙"_s}, {u"goods_cnt"_s, 5}, {u"sales_goods_cnt"_s, 5}}});
        QCOMPARE(open.size(), 1);
        QCOMPARE(open.first().toObject().value(u"goods_cnt"_s).toDouble(), 6.0);
    }

    // Each row sets the order's state, the signed-in user's id and permission codes, and the exact
    // button texts expected in order; the order is always made by "maker", so the uid "maker" is
    // its maker and "other" is not.
    void offeredButtons_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("buttons");
        const QString maker = u"maker"_s;
        QTest::newRow("state 0, approver")
            << 0 << u"other"_s << QStringList{u"sales-orders-approve"_s} << QStringList{u"修改"_s, u"审核通过"_s};
        QTest::newRow("state 0, its maker") << 0 << maker << QStringList{} << QStringList{u"修改"_s, u"作废"_s};
        QTest::newRow("state 0, deleter")
            << 0 << u"other"_s << QStringList{u"sales-orders-delete"_s} << QStringList{u"作废"_s};
        QTest::newRow("state 1, its maker") << 1 << maker << QStringList{} << QStringList{};
        QTest::newRow("state 1, approve-all")
            << 1 << u"other"_s << QStringList{u"approve-orders-all"_s} << QStringList{u"修改"_s, u"作废"_s};
        QTest::newRow("state 2") << 2 << u"other"_s
                                 << QStringList{u"sales-orders-deliver"_s, u"sales-orders-complete"_s,
                                        u"sales-orders-cancel"_s}
                                 << QStringList{u"发货完成"_s, u"撤销"_s};
        QTest::newRow("state 9") << 9 << u"other"_s
                                 << QStringList{u"sales-orders-approve"_s, u"sales-orders-complete"_s,
                                        u"sales-orders-cancel"_s}
                                 << QStringList{u"撤销"_s};
        QTest::newRow("state 3, printer and copier")
            << 3 << u"other"_s
            << QStringList{u"sales-orders-print"_s, u"sales-orders-create"_s, u"sales-orders-complete"_s}
            << QStringList{u"打印"_s, u"旧版打印"_s, u"复制"_s, u"标记完成"_s};
        // The administrator row uses the uid "owner" with no codes and still expects the full set
        // of buttons for state 9.
        QTest::newRow("administrator, state 9")
            << 9 << u"owner"_s << QStringList{}
            << QStringList{u"打印"_s, u"旧版打印"_s, u"复制"_s, u"撤销"_s, u"作废"_s};
    }
    void offeredButtons()
    {
        QFETCH(int, state);
        QFETCH(QString, uid);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, buttons);
        const QJsonObject order{{u"state"_s, state}, {u"create_uid"_s, u"maker"_s}};
        // offeredButtons is static, so only the order's state and create_uid and the member built
        // from the codes and uid decide the list.
        QCOMPARE(SalesOrdersDetail::offeredButtons(order, testing::memberWith(codes, uid)), buttons);
    }

    void shownOrder()
    {
        // Unsettled money is the total less what is settled: (10000 − 2550) cents reads as 74.50;
        // with no original goods amount stored, the total of 10000 stands in as 100.00.
        const QJsonObject shown
            = SalesOrdersDetail::shownOrder({{u"orders_total_money"_s, 10000}, {u"settle_money"_s, 2550},
                {u"orders_goods"_s, QJsonArray{QJsonObject{{u"goods_price"_s, 850}, {u"goods_rate"_s, 0}}}}});
        QCOMPARE(shown.value(u"unsettle_money"_s).toString(), u"74.50"_s);
        QCOMPARE(shown.value(u"goods_original_money"_s).toString(), u"100.00"_s);
        const QJsonObject line = shown.value(u"orders_goods"_s).toArray().first().toObject();
        // A goods_rate of 0 is shown as 100.00, and the 850-cent price becomes an original price
        // of 8.50.
        QCOMPARE(line.value(u"goods_rate"_s).toString(), u"100.00"_s);
        QCOMPARE(line.value(u"goods_ori_price"_s).toString(), u"8.50"_s);
        QCOMPARE(SalesOrdersDetail::statusText(1), u"订单待出库"_s);
        // A state with no text of its own falls back to the bare word for order.
        QCOMPARE(SalesOrdersDetail::statusText(-1), u"订单"_s);
    }

    // From a new customer to an order taken out of stock, through the pages.
    // An order the back end will not hand over closes its detail tab; a tab
    // closed while another is in view goes alone, and the view stays.
    void unreadableOrder()
    {
        ClientRun run;
        run.createCompany(u"甲公司"_s, u"boss"_s);
        QVERIFY(run.start() && run.signIn(u"boss"_s));
        // Opens a detail path whose id is 24 zeros, which no saved order has; the test waits until
        // the router has left the detail path.
        const QString unknown = u"/sales/orders/orders-detail/"_s + QString(24, u'0');
        run.open(unknown);
        QTRY_VERIFY_WITH_TIMEOUT(!run.currentPath().startsWith(u"/sales/orders/orders-detail/"_s), 15000);
        // The refused detail must also leave no visited tag behind.
        QVERIFY(!run.ctx().store->tagsView().findVisited(unknown));

        const QString entry = CreatePath;
        QVERIFY(run.openPage<SalesOrdersCreate>(entry));
        const QString list = u"/stock/stock-stream"_s;
        QVERIFY(run.open(list));
        QVERIFY(run.ctx().store->tagsView().findVisited(entry));
        // The entry tab is closed while the stock stream list is in view; the current path must
        // stay on the list, and only the entry's tag goes.
        closeTabAt(run.ctx(), entry);
        QCOMPARE(run.currentPath(), list);
        QVERIFY(!run.ctx().store->tagsView().findVisited(entry));
        QVERIFY(run.ctx().store->tagsView().findVisited(list));
    }

    void fullPath()
    {
        ClientRun run;
        const QString company = run.createCompany(u"甲公司"_s, u"boss"_s);
        QVERIFY(run.start() && run.signIn(u"boss"_s));

        // Refusals the page makes itself, before any call.
        auto *entry = run.openPage<SalesOrdersCreate>(CreatePath + u"?t=1"_s);
        // The entry page is checked before any back-end probe, so the empty-save refusal is tested
        // even when the test is skipped further down.
        QVERIFY(entry);
        QVERIFY(run.waitIdle());
        QSignalSpy saves(entry, &SalesOrdersCreate::saved);
        // Saving with no customer must raise the choose-customer toast.
        entry->save();
        QTRY_VERIFY(ClientRun::toasts().contains(u"请选择客户"_s));
        ClientRun::shot(entry, u"salesorderscreate-empty"_s);

        // Each probe is a real call; the rest of the path is skipped if the back end lacks any of
        // saving orders, stock-out or the stock stream list.
        if (!backEndHas(run, u"orders/saveOrders"_s) || !backEndHas(run, u"orders/outStock"_s)
            || !backEndHas(run, u"stock/listStockStream"_s))
            QSKIP("the back end does not keep sales orders yet");

        const ClientRun::Trading shop = run.seedTrading();
        const QString &warehouse = shop.warehouse;
        const QString &customer = shop.customer;
        // Both goods are added with the same two numbers, 150 and 50; the totals below price each
        // piece at 1.50, and the final stock check expects 50 less what went out.
        const QString cola = run.addGoods(shop, u"可乐"_s, u"KL-1"_s, 150, 50);
        const QString juice = run.addGoods(shop, u"果汁"_s, u"GZ-1"_s, 150, 50);
        QVERIFY(!cola.isEmpty() && !juice.isEmpty() && !customer.isEmpty());

        // The customer, a scanned line and a picked line; a discount of 1.
        entry->storePicker()->search(u"南城"_s);
        QVERIFY(run.waitIdle());
        QTRY_COMPARE(entry->storePicker()->select()->options().size(), 1);
        entry->storePicker()->setValue(customer);
        // The value is set and the chosen signal is then emitted by hand, as a user's pick would
        // be, so the page fills in the receiver.
        Q_EMIT entry->storePicker()->select()->chosen(customer);
        QTRY_COMPARE(entry->form().receiver.value(u"name"_s).toString(), u"南城超市"_s);

        OrdersGoodsTable *lines = entry->goodsTable();
        // In scan mode, typing the code and pressing Return adds the matching goods as a line.
        lines->setScanMode(true);
        QTest::keyClicks(lines->scanBox(), u"KL-1"_s);
        QTest::keyClick(lines->scanBox(), Qt::Key_Return);
        QVERIFY(run.waitIdle());
        QTRY_COMPARE(lines->getListData().size(), 1);
        // The quick picker of row 0 adds the juice; the stock check at the end (4 juice out) shows
        // that row 0 is the juice line once the count is set.
        AuxGoodsSelecter *picker = lines->quickPicker(0);
        picker->search(u"果汁"_s);
        QVERIFY(run.waitIdle());
        QTRY_COMPARE(picker->model()->rowCount(), 1);
        picker->pickRow(0);
        QTRY_COMPARE(lines->getListData().size(), 2);
        // Row 0's count box is focused and selected before typing so that "4" replaces the old
        // count instead of being appended, and Return commits it.
        QLineEdit *count = lines->box(0, u"goods_cnt"_s);
        count->setFocus();
        count->selectAll();
        QTest::keyClicks(count, u"4"_s);
        QTest::keyClick(count, Qt::Key_Return);
        entry->discountBox()->setFocus();
        entry->discountBox()->selectAll();
        QTest::keyClicks(entry->discountBox(), u"1"_s);
        QTest::keyClick(entry->discountBox(), Qt::Key_Return);
        // Goods total is (1 + 4) × 1.50 = 7.50; the discount of 1 brings the order total to 6.50.
        QCOMPARE(entry->form().goodsTotalMoney, u"7.50"_s);
        QCOMPARE(entry->totalBox()->text(), u"6.50"_s);
        ClientRun::shot(entry, u"salesorderscreate"_s);

        // Ctrl+S saves; the detail page opens.
        QTest::keySequence(entry, QKeySequence::Save);
        // The saved signal carries success first and the new order's id second; the router then
        // moves to that id's detail path.
        QTRY_COMPARE_WITH_TIMEOUT(saves.count(), 1, 15000);
        QVERIFY(saves.first().at(0).toBool());
        const QString ordersId = saves.first().at(1).toString();
        QTRY_VERIFY_WITH_TIMEOUT(run.currentPath().startsWith(u"/sales/orders/orders-detail/"_s + ordersId), 15000);
        QVERIFY(run.waitIdle());
        auto *detail = qobject_cast<SalesOrdersDetail *>(run.currentPage());
        QVERIFY(detail);
        QTRY_VERIFY(!detail->order().isEmpty());
        QVERIFY(detail->order().value(u"orders_no"_s).toString().startsWith(u"XSD"_s));
        // The saved order keeps the discounted 6.50 as its total, while the lines view still sums
        // the undiscounted 7.50.
        QCOMPARE(detail->order().value(u"orders_total_money"_s).toString(), u"6.50"_s);
        QCOMPARE(detail->linesView()->moneySum(), u"7.50"_s);
        QVERIFY(detail->visibleButtons().contains(u"审核通过"_s));
        // Tab 1, the stock-out tab, stays disabled while the order is in state 0, and becomes
        // usable once approval moves it to state 1.
        QVERIFY(!detail->tabs()->isTabEnabled(1));
        ClientRun::shot(detail, u"salesordersdetail-new"_s);

        // Approve, then take the goods out of the warehouse.
        detail->runAction(u"审核通过"_s);
        // Both approval and stock-out ask for confirmation; each box is found afresh and accepted
        // before the state changes.
        ConfirmBox *box = nullptr;
        QTRY_VERIFY((box = ClientRun::openConfirmBox()));
        QCOMPARE(box->text(), u"确定要通过该订单？"_s);
        box->accept();
        QTRY_COMPARE_WITH_TIMEOUT(detail->order().value(u"state"_s).toInt(), 1, 15000);
        QVERIFY(detail->tabs()->isTabEnabled(1));
        detail->tabs()->setCurrentIndex(1);
        QVERIFY(detail->outStockButton()->isVisibleTo(detail));
        detail->warehousePicker()->setValue(warehouse);
        QVERIFY(run.waitIdle());
        // The picker's id is awaited because setting the value alone may not have resolved the
        // warehouse before outStock reads it.
        QTRY_COMPARE(detail->warehousePicker()->id(), warehouse);
        detail->outStock();
        QTRY_VERIFY((box = ClientRun::openConfirmBox()));
        box->accept();
        // A stock-out moves the order to state 2 and records one movement whose lines count 1 + 4
        // = 5.
        QTRY_COMPARE_WITH_TIMEOUT(detail->order().value(u"state"_s).toInt(), 2, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(detail->movements().size(), 1, 15000);
        QVERIFY(detail->movementsBox()->isVisibleTo(detail));
        const auto *movementLines = detail->movementsBox()->findChild<OrdersStockGoodsTable *>();
        QVERIFY(movementLines);
        QCOMPARE(movementLines->countSum(), u"5"_s);
        QVERIFY(detail->visibleButtons().contains(u"发货完成"_s));
        ClientRun::shot(detail, u"salesordersdetail-outstock"_s);

        // The stock fell by what went out.
        auto stockOf = [&](const QString &code) {
            const QJsonArray listed
                = run.call(u"goods/list"_s,
                         {{u"keyword"_s, code}, {u"showStock"_s, true}, {u"pageNo"_s, 1}, {u"pageSize"_s, 10}})
                      .dataArray();
            return listed.size() == 1 ? listed.first().toObject().value(u"stock_num"_s).toDouble() : -1.0;
        };
        // 50 less the 1 cola and the 4 juice taken out.
        QCOMPARE(stockOf(u"KL-1"_s), 49.0);
        QCOMPARE(stockOf(u"GZ-1"_s), 46.0);
    }
};

QTEST_MAIN(TestSalesOrders)
#include "tst_salesorders.moc"
