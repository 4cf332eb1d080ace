// The receipt, payment and balance pages on the embedded back end: the
// editor's own refusals, the balance period, and the road of money received
// against a sales order, from the order's "添加收款" to the customer's balance.
#include "client/kit/choicebox.h"
#include "client/kit/datepicker.h"
#include "client/kit/form.h"
#include "client/kit/jsontablemodel.h"
#include "client/kit/messagebox.h"
#include "client/kit/pagination.h"
#include "client/kit/remoteselect.h"
#include "client/pages/accounting/settleorderscreate.h"
#include "client/pages/accounting/settleordersdetail.h"
#include "client/pages/accounting/settleorderslist.h"
#include "client/pages/accounting/settlestats.h"
#include "client/pages/orderlines/orderrecords.h"
#include "client/pages/purchasing/purchaseordersdetail.h"
#include "client/pages/sales/salesordersdetail.h"
#include "client/pickers/auxselectstore.h"
#include "client/pickers/orderslistdialog.h"
#include "tests/client/fixture/clientrun.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using mercavo::testing::ClientRun;

namespace {

// Any reply other than the "not open" error text counts as the action existing. A call that fails
// only because its empty parameters are rejected therefore still counts.
bool backEndHas(ClientRun &run, const QString &action)
{
    return run.call(action, {}).errorText() != u"功能暂未开放";
}

// A sales order of `count` 个 at 2.50 for `storeId`, saved and approved.
QString approvedOrder(ClientRun &run, const QString &storeId, const QString &goodsId, int count,
    const QString &number = u"XSD2026121301"_s, double date = 1797200000000.0)
{
    // Amounts are in hundredths: at 250 per unit, 10 units give 2500, which the pages show as
    // "25.00".
    const double total = count * 250.0;
    const QJsonObject line{{u"goods_id"_s, goodsId}, {u"goods_name"_s, u"可乐"_s}, {u"goods_unit"_s, u"个"_s},
        {u"goods_cnt"_s, count}, {u"goods_price"_s, 250}, {u"total_money"_s, total}, {u"goods_ori_price"_s, 250},
        {u"total_ori_money"_s, total}, {u"goods_rate"_s, 100}};
    const QJsonObject order{{u"orders_no"_s, number}, {u"orders_date"_s, date}, {u"orders_type"_s, 1},
        {u"receiver_id"_s, storeId}, {u"receiver"_s, QJsonObject{{u"_id"_s, storeId}, {u"name"_s, u"南城超市"_s}}},
        {u"orders_goods"_s, QJsonArray{line}}, {u"goods_total_count"_s, count}, {u"goods_original_money"_s, total},
        {u"goods_discount_money"_s, 0}, {u"goods_total_money"_s, total}, {u"orders_discount_money"_s, 0},
        {u"orders_extend_fee"_s, 0}, {u"orders_total_money"_s, total}};
    // sureOk is passed with the save. The new order's id comes back as the call's data.
    const QString id
        = run.call(u"orders/saveOrders"_s, {{u"ordersId"_s, u""_s}, {u"data"_s, order}, {u"sureOk"_s, true}})
              .data()
              .toString();
    // An empty id means either the save or the approval failed; callers check for it.
    if (id.isEmpty() || !run.call(u"orders/approvedOrders"_s, {{u"ordersId"_s, id}}).ok)
        return {};
    return id;
}

} // namespace

class TestAccounting : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Toasts are static and would carry over between tests, so toasts().contains checks could
    // match an earlier test's text without this.
    void cleanup() { ClientRun::clearToasts(); }

    void receiptAgainstASalesOrder()
    {
        ClientRun run;
        run.createCompany(u"甲公司"_s, u"boss"_s);
        QVERIFY(run.start() && run.signIn(u"boss"_s));

        // The editor's own refusals, before any call.
        auto *empty = run.openPage<SettleOrdersCreate>(u"/accounting/receipt/orders-create?t=1"_s);
        QVERIFY(empty);
        QVERIFY(run.waitIdle());
        // A new receipt editor starts with kind 10.
        QCOMPARE(empty->kindBox()->value().toInt(), 10);
        // With no party chosen, save stops at form validation, and the error is attached to the
        // "party" field.
        empty->save();
        QCOMPARE(empty->form()->errorText(u"party"_s), u"选择付款方"_s);
        empty->openPicker();
        QTRY_VERIFY(ClientRun::toasts().contains(u"请先选择付款方"_s));
        // A supplier settles purchase returns; an advance settles no orders.
        empty->setPartyType(2);
        QCOMPARE(empty->kindBox()->value().toInt(), 21);
        empty->setPartyType(1);
        empty->setKind(30);
        QVERIFY(!empty->addOrdersButton()->isVisibleTo(empty));
        ClientRun::shot(empty, u"receiptcreate-empty"_s);

        // The balance page reads this calendar year until a range is chosen.
        auto *balances = run.openPage<SettleStats>(u"/accounting/settle/settle-store"_s);
        QVERIFY(balances);
        QVERIFY(run.waitIdle());
        const QDate today = QDate::currentDate();
        // The default period runs from local midnight on 1 January to one millisecond before the
        // next 1 January.
        const qint64 yearStart = localMidnightMs(QDate(today.year(), 1, 1));
        const qint64 yearEnd = localMidnightMs(QDate(today.year() + 1, 1, 1)) - 1;
        QCOMPARE(balances->query().value(u"startDay"_s).toInteger(), yearStart);
        QCOMPARE(balances->query().value(u"endDay"_s).toInteger(), yearEnd);
        QVERIFY(balances->query().value(u"dateRange"_s).toArray().isEmpty());
        // The upper bound of a chosen range is the local midnight of its last day, not the end of
        // that day, as the compares below require.
        balances->dateRange()->setRange(QDate(today.year(), 3, 1), QDate(today.year(), 3, 31));
        QCOMPARE(balances->query().value(u"startDay"_s).toInteger(), localMidnightMs(QDate(today.year(), 3, 1)));
        QCOMPARE(balances->query().value(u"endDay"_s).toInteger(), localMidnightMs(QDate(today.year(), 3, 31)));
        QCOMPARE(balances->query().value(u"dateRange"_s).toArray().size(), 2);
        // Clearing the range falls back to the calendar year, not to the last range chosen.
        balances->dateRange()->clear();
        QCOMPARE(balances->query().value(u"startDay"_s).toInteger(), yearStart);
        QCOMPARE(balances->query().value(u"endDay"_s).toInteger(), yearEnd);
        // This page requests settleType 1 whether or not a range is set.
        QCOMPARE(balances->query().value(u"settleType"_s).toInt(), 1);
        ClientRun::shot(balances, u"settlestore-empty"_s);
        // The payment pages are the same pages with the payment words.
        auto *payments = run.openPage<SettleOrdersList>(u"/accounting/payment/orders-list"_s);
        QVERIFY(payments);
        QVERIFY(run.waitIdle());
        ClientRun::shot(payments, u"paymentlist-empty"_s);
        auto *payment = run.openPage<SettleOrdersCreate>(u"/accounting/payment/orders-create?t=2"_s);
        QVERIFY(payment);
        // t=2 opens the payment editor with party type 2 and kind 20.
        QCOMPARE(payment->header().partyType, 2);
        QCOMPARE(payment->header().kind, 20);
        ClientRun::shot(payment, u"paymentcreate-empty"_s);

        // Everything above needs no receipt support on the server. The rest is skipped unless both
        // receipt actions exist.
        if (!backEndHas(run, u"settle/createReceiptOrders"_s) || !backEndHas(run, u"settle/listStoreSettleStats"_s))
            QSKIP("the back end does not keep receipts yet");

        const ClientRun::Trading shop = run.seedTrading();
        const QString &customer = shop.customer;
        const QString cola = run.addGoods(shop, u"可乐"_s, u"KL-1"_s, 250, 50);
        QVERIFY(!cola.isEmpty() && !customer.isEmpty());
        // 10 units at 250 give 2500, which shows as 25.00.
        const QString ordersId = approvedOrder(run, customer, cola, 10); // 25.00
        QVERIFY(!ordersId.isEmpty());

        // "添加收款" on the order opens the editor with the order preset.
        auto *order = run.openPage<SalesOrdersDetail>(u"/sales/orders/orders-detail/"_s + ordersId);
        QVERIFY(order);
        QTRY_VERIFY_WITH_TIMEOUT(!order->order().isEmpty(), 15000);
        // The receipt button is checked with tab index 2 selected.
        order->tabs()->setCurrentIndex(2);
        QVERIFY(order->addReceiptButton()->isEnabled());
        order->addReceiptButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(run.currentPath().startsWith(u"/accounting/receipt/orders-create?"_s), 15000);
        // The order id travels to the editor in the address, and the editor loads that order as
        // its only row.
        QVERIFY(run.currentPath().contains(u"ordersId="_s + ordersId));
        auto *editor = qobject_cast<SettleOrdersCreate *>(run.currentPage());
        QVERIFY(editor);
        QTRY_COMPARE_WITH_TIMEOUT(editor->rows().size(), 1, 15000);
        QVERIFY(run.waitIdle());
        QCOMPARE(editor->header().partyId, customer);
        QCOMPARE(editor->header().partyName, u"南城超市"_s);
        QCOMPARE(editor->header().kind, 10);
        QCOMPARE(editor->actualBox()->text(), u"25.00"_s);
        QCOMPARE(editor->storePicker()->select()->lineEdit()->text(), u"南城超市"_s);

        // A row above what is open is cut back with a notice; then 10.00 of
        // the 25.00 is received now, with 0.50 off.
        QLineEdit *amount = editor->amountBox(0);
        amount->setFocus();
        amount->selectAll();
        // Typing 99 against 25.00 open, then Return, commits the value. The row is cut back to the
        // open 25.00, and a toast is shown.
        QTest::keyClicks(amount, u"99"_s);
        QTest::keyClick(amount, Qt::Key_Return);
        QTRY_VERIFY(ClientRun::toasts().contains(u"当前订单收款金额大于待收金额，已自动更正。"_s));
        QCOMPARE(editor->amountBox(0)->text(), u"25.00"_s);
        amount = editor->amountBox(0);
        amount->setFocus();
        amount->selectAll();
        QTest::keyClicks(amount, u"10"_s);
        QTest::keyClick(amount, Qt::Key_Return);
        // The actual amount follows the row total, now 10.00.
        QCOMPARE(editor->actualBox()->text(), u"10.00"_s);
        editor->actualBox()->setText(u"9.5"_s);
        // computeDiscount derives the discount from row total minus actual: 10.00 − 9.5 = 0.50.
        editor->computeDiscount();
        QCOMPARE(editor->discountBox()->text(), u"0.50"_s);
        ClientRun::shot(editor, u"receiptcreate"_s);

        // The picker offers the customer's open orders; the one taken cannot
        // be ticked again.
        editor->openPicker();
        OrdersListDialog *picker = editor->picker();
        QVERIFY(picker->isVisible());
        // The picker's query is preset to the chosen customer and to unsettled orders only.
        QCOMPARE(picker->query().value(u"storeId"_s).toString(), customer);
        QCOMPARE(picker->query().value(u"settleState"_s).toString(), u"unsettle"_s);
        if (backEndHas(run, u"orders/listOrders"_s)) {
            QTRY_COMPARE_WITH_TIMEOUT(picker->model()->rowCount(), 1, 15000);
            // The order already in the editor is listed, but row 0 is not user-checkable.
            QVERIFY(!(picker->model()->flags(picker->model()->index(0, 0)) & Qt::ItemIsUserCheckable));
        }
        ClientRun::shot(picker, u"orderslistdialog"_s);
        picker->reject();

        // saved carries (ok, id). The id is used below to follow the editor onto the new detail
        // page.
        QSignalSpy saves(editor, &SettleOrdersCreate::saved);
        editor->save();
        QTRY_COMPARE_WITH_TIMEOUT(saves.count(), 1, 15000);
        QVERIFY(saves.first().at(0).toBool());
        const QString receiptId = saves.first().at(1).toString();
        QTRY_VERIFY_WITH_TIMEOUT(
            run.currentPath().startsWith(u"/accounting/receipt/orders-detail/"_s + receiptId), 15000);
        auto *detail = qobject_cast<SettleOrdersDetail *>(run.currentPage());
        QVERIFY(detail);
        QTRY_VERIFY_WITH_TIMEOUT(!detail->record().isEmpty(), 15000);
        // Saved receipts get a number starting with "SKD".
        QVERIFY(detail->record().value(u"receipt_no"_s).toString().startsWith(u"SKD"_s));
        QCOMPARE(detail->rowsModel()->rowCount(), 1);
        QVERIFY(detail->sumText()->text().contains(u"10.00"_s));
        QVERIFY(detail->approveButton()->isVisibleTo(detail));
        ClientRun::shot(detail, u"receiptdetail-new"_s);

        detail->approve();
        ConfirmBox *box = nullptr;
        QTRY_VERIFY((box = ClientRun::openConfirmBox()));
        QCOMPARE(box->text(), u"请仔细核对收款金额及明细项，是否审核通过？"_s);
        box->accept();
        QTRY_COMPARE_WITH_TIMEOUT(detail->record().value(u"state"_s).toInt(), 1, 15000);
        QVERIFY(!detail->approveButton()->isVisibleTo(detail));
        // After approval the row's settle_state is 1 while 15.00 remains open. A fully settled
        // order shows 9 in the later tests.
        QCOMPARE(detail->rowsModel()->row(0).value(u"settle_state"_s).toInt(), 1);
        ClientRun::shot(detail, u"receiptdetail-approved"_s);

        // The list shows it approved.
        auto *list = run.openPage<SettleOrdersList>(u"/accounting/receipt/orders-list"_s);
        QVERIFY(list);
        QTRY_COMPARE_WITH_TIMEOUT(list->model()->rowCount(), 1, 15000);
        QCOMPARE(list->model()->row(0).value(u"_id"_s).toString(), receiptId);
        ClientRun::shot(list, u"receiptlist"_s);

        // The order's "结算收款" tab lists the receipt; 15.00 stays open.
        order = run.openPage<SalesOrdersDetail>(u"/sales/orders/orders-detail/"_s + ordersId + u"?t=2"_s);
        QVERIFY(order);
        QTRY_COMPARE_WITH_TIMEOUT(order->order().value(u"settle_state"_s).toInt(), 1, 15000);
        // Open money counts the row amount, not the cash: 2500 − 1000 = 1500, shown as "15.00",
        // even though only 9.50 was received.
        QCOMPARE(order->order().value(u"unsettle_money"_s).toString(), u"15.00"_s);
        order->tabs()->setCurrentIndex(2);
        QTRY_COMPARE_WITH_TIMEOUT(order->receipts().size(), 1, 15000);
        QCOMPARE(order->receipts().first().toObject().value(u"_id"_s).toString(), receiptId);
        ClientRun::shot(order, u"salesordersdetail-receipts"_s);

        // The customer owes what is open: 25.00 less 9.50 received and 0.50 off.
        balances = run.openPage<SettleStats>(u"/accounting/settle/settle-store?t=3"_s);
        QVERIFY(balances);
        QTRY_COMPARE_WITH_TIMEOUT(balances->model()->rowCount(), 1, 15000);
        const QJsonObject row = balances->model()->row(0);
        QCOMPARE(row.value(u"store"_s).toObject().value(u"name"_s).toString(), u"南城超市"_s);
        // In hundredths: 2500 − 950 received − 50 off = 1500 still owed.
        QCOMPARE(row.value(u"net_unsettle_amount"_s).toDouble(), 1500.0);
        QCOMPARE(row.value(u"net_actual_amount"_s).toDouble(), 950.0);
        QCOMPARE(row.value(u"net_discount_amount"_s).toDouble(), 50.0);
        ClientRun::shot(balances, u"settlestore"_s);

        // Voiding the approved receipt gives the order and the customer back
        // their whole debt.
        detail = run.openPage<SettleOrdersDetail>(u"/accounting/receipt/orders-detail/"_s + receiptId + u"?t=4"_s);
        QVERIFY(detail);
        QTRY_VERIFY_WITH_TIMEOUT(!detail->record().isEmpty(), 15000);
        // Voiding asks for confirmation. After success the app leaves the detail page, which is
        // polled for below.
        detail->remove();
        QTRY_VERIFY((box = ClientRun::openConfirmBox()));
        QCOMPARE(box->text(), u"确定要作废该收款单？"_s);
        box->accept();
        QTRY_VERIFY_WITH_TIMEOUT(ClientRun::toasts().contains(u"操作成功"_s), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!run.currentPath().startsWith(u"/accounting/receipt/orders-detail/"_s), 15000);
        // The order is read straight from the back end, so it does not depend on any page having
        // refreshed.
        const QJsonObject voided = run.call(u"orders/getOrders"_s, {{u"ordersId"_s, ordersId}}).dataObject();
        QCOMPARE(voided.value(u"settle_state"_s).toInt(), 0);
        QCOMPARE(voided.value(u"unsettle_money"_s).toDouble(), 2500.0);
        balances = run.openPage<SettleStats>(u"/accounting/settle/settle-store?t=5"_s);
        QVERIFY(balances);
        QTRY_COMPARE_WITH_TIMEOUT(balances->model()->rowCount(), 1, 15000);
        // The balance row is polled, not read once: the test waits for it to report the whole 2500
        // again.
        QTRY_COMPARE_WITH_TIMEOUT(balances->model()->row(0).value(u"net_unsettle_amount"_s).toDouble(), 2500.0, 15000);
    }

    // A receipt started from the receipt pages: two of the customer's sixteen
    // open orders ticked on two pages of the picker, both received in full
    // and approved.
    void receiptOfOrdersPickedOnTwoPages()
    {
        ClientRun run;
        run.createCompany(u"甲公司"_s, u"boss"_s);
        QVERIFY(run.start() && run.signIn(u"boss"_s));
        const ClientRun::Trading shop = run.seedTrading();
        const QString &customer = shop.customer;
        const QString cola = run.addGoods(shop, u"可乐"_s, u"KL-1"_s, 250);
        QVERIFY(!cola.isEmpty() && !customer.isEmpty());
        // XSD-01 … XSD-16 of 1 … 16 个, an hour apart: the newest lists first.
        QStringList ids;
        // Orders i = 1…16 get i units (i × 250 in hundredths), numbers zero-padded to two digits
        // (XSD-01 … XSD-16), and dates i × 3,600,000 ms, i.e. i hours, after the base date.
        for (int i = 1; i <= 16; ++i) {
            ids.append(approvedOrder(
                run, customer, cola, i, u"XSD-%1"_s.arg(i, 2, 10, QChar(u'0')), 1797200000000.0 + i * 3'600'000.0));
            QVERIFY(!ids.last().isEmpty());
        }

        auto *editor = run.openPage<SettleOrdersCreate>(u"/accounting/receipt/orders-create?t=7"_s);
        QVERIFY(editor);
        QVERIFY(run.waitIdle());
        // The store picker is searched and then driven as a user pick would be: set the value,
        // then emit chosen. The editor takes the party name from that signal.
        editor->storePicker()->search(u"南城"_s);
        QTRY_COMPARE_WITH_TIMEOUT(editor->storePicker()->select()->options().size(), 1, 15000);
        editor->storePicker()->setValue(customer);
        Q_EMIT editor->storePicker()->select()->chosen(customer);
        QTRY_COMPARE(editor->header().partyName, u"南城超市"_s);
        editor->addOrdersButton()->click();
        OrdersListDialog *picker = editor->picker();
        QVERIFY(picker->isVisible());
        // The first page holds 15 of the 16 open orders, and the pager reports the full 16.
        QTRY_COMPARE_WITH_TIMEOUT(picker->model()->rowCount(), 15, 15000);
        QCOMPARE(picker->pager()->total(), 16);
        // Submit stays disabled until at least one row is ticked.
        QVERIFY(!picker->submitButton()->isEnabled());
        auto tick = [&](int row) {
            QVERIFY(picker->model()->setData(picker->model()->index(row, 0), Qt::Checked, Qt::CheckStateRole));
        };
        auto numberAt = [&](int row) { return picker->model()->row(row).value(u"orders_no"_s).toString(); };
        // Newest first: row 0 is XSD-16 and row 1 is XSD-15.
        QCOMPARE(numberAt(0), u"XSD-16"_s);
        tick(1); // XSD-15, 15 个: 37.50
        QVERIFY(picker->submitButton()->isEnabled());
        auto *next = picker->pager()->findChild<QAbstractButton *>(u"pagerNext"_s);
        auto *prev = picker->pager()->findChild<QAbstractButton *>(u"pagerPrev"_s);
        QVERIFY(next && prev);
        next->click();
        QTRY_COMPARE_WITH_TIMEOUT(picker->model()->rowCount(), 1, 15000);
        QCOMPARE(numberAt(0), u"XSD-01"_s);
        // The model's checked rows belong to the page shown. The tick on page one is not visible
        // here.
        QVERIFY(picker->model()->checkedRows().isEmpty());
        tick(0); // XSD-01, 1 个: 2.50
        ClientRun::shot(picker, u"orderslistdialog-page2"_s);
        prev->click();
        QTRY_COMPARE_WITH_TIMEOUT(picker->model()->rowCount(), 15, 15000);
        // Going back, row 1 is ticked again, so the picker keeps ticks across page changes.
        QCOMPARE(picker->model()->checkedRows(), QList<int>{1});
        // Unticking and ticking again on a page keeps one of each.
        QVERIFY(picker->model()->setData(picker->model()->index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
        tick(1);
        picker->submitButton()->click();
        QVERIFY(!picker->isVisible());

        // The rows come out as XSD-01 then XSD-15, and the actual amount is 2.50 + 37.50 = 40.00.
        QCOMPARE(editor->rows().size(), 2);
        QCOMPARE(editor->rows().at(0).value(u"orders_no"_s).toString(), u"XSD-01"_s);
        QCOMPARE(editor->rows().at(1).value(u"orders_no"_s).toString(), u"XSD-15"_s);
        QCOMPARE(editor->actualBox()->text(), u"40.00"_s);
        ClientRun::shot(editor, u"receiptcreate-picked"_s);

        QSignalSpy saves(editor, &SettleOrdersCreate::saved);
        editor->save();
        QTRY_COMPARE_WITH_TIMEOUT(saves.count(), 1, 15000);
        QVERIFY(saves.first().at(0).toBool());
        const QString receiptId = saves.first().at(1).toString();
        QTRY_VERIFY_WITH_TIMEOUT(
            run.currentPath().startsWith(u"/accounting/receipt/orders-detail/"_s + receiptId), 15000);
        auto *detail = qobject_cast<SettleOrdersDetail *>(run.currentPage());
        QVERIFY(detail);
        QTRY_VERIFY_WITH_TIMEOUT(!detail->record().isEmpty(), 15000);
        QCOMPARE(detail->rowsModel()->rowCount(), 2);
        detail->approve();
        ConfirmBox *box = nullptr;
        QTRY_VERIFY((box = ClientRun::openConfirmBox()));
        box->accept();
        QTRY_COMPARE_WITH_TIMEOUT(detail->record().value(u"state"_s).toInt(), 1, 15000);
        // ids[0] is XSD-01 and ids[14] is XSD-15. Both are fully received, so each has
        // settle_state 9.
        for (const QString &id : {ids[0], ids[14]}) {
            const QJsonObject settled = run.call(u"orders/getOrders"_s, {{u"ordersId"_s, id}}).dataObject();
            QCOMPARE(settled.value(u"settle_state"_s).toInt(), 9);
        }
        // ids[1], XSD-02, was never picked and stays at 0.
        QCOMPARE(
            run.call(u"orders/getOrders"_s, {{u"ordersId"_s, ids[1]}}).dataObject().value(u"settle_state"_s).toInt(),
            0);

        // Received in full: the order offers no further receipt.
        auto *order = run.openPage<SalesOrdersDetail>(u"/sales/orders/orders-detail/"_s + ids[0]);
        QVERIFY(order);
        QTRY_COMPARE_WITH_TIMEOUT(order->order().value(u"settle_state"_s).toInt(), 9, 15000);
        QVERIFY(!order->addReceiptButton()->isEnabled());
    }

    // A purchase order paid in full from its own page: the payment editor
    // starts from the order and the supplier is owed nothing once approved.
    void paymentAgainstAPurchaseOrder()
    {
        ClientRun run;
        run.createCompany(u"甲公司"_s, u"boss"_s);
        QVERIFY(run.start() && run.signIn(u"boss"_s));
        // Both purchase orders and payments must exist on the back end, or the test is skipped.
        if (!backEndHas(run, u"purchase/saveOrders"_s) || !backEndHas(run, u"settle/createPaymentOrders"_s))
            QSKIP("the back end does not keep purchase orders or payments yet");

        const QString supplier = run.call(u"supplier/saveSupplier"_s, {{u"name"_s, u"东湖饮料厂"_s}}).data().toString();
        // The goods are added against a fresh seedTrading() result. The test uses only the goods
        // id from it.
        const QString cola = run.addGoods(run.seedTrading(), u"可乐"_s, u"KL-1"_s, 250);
        QVERIFY(!supplier.isEmpty() && !cola.isEmpty());
        // 12 units at 120.5 give 1446 in hundredths, which the editor shows as 14.46.
        const QJsonObject line{{u"goods_id"_s, cola}, {u"goods_name"_s, u"可乐"_s}, {u"goods_unit"_s, u"个"_s},
            {u"goods_cnt"_s, 12}, {u"goods_price"_s, 120.5}, {u"total_money"_s, 1446}};
        const QJsonObject purchase{{u"orders_type"_s, 1}, {u"orders_no"_s, u"CGD2026121301"_s},
            {u"orders_date"_s, 1797200000000.0}, {u"supplier_id"_s, supplier},
            {u"supplier"_s, QJsonObject{{u"_id"_s, supplier}, {u"name"_s, u"东湖饮料厂"_s}}},
            {u"orders_goods"_s, QJsonArray{line}}, {u"goods_total_count"_s, 12}, {u"goods_total_money"_s, 1446},
            {u"orders_discount_money"_s, 0}, {u"orders_extend_fee"_s, 0}, {u"orders_total_money"_s, 1446}};
        const QString ordersId
            = run.call(u"purchase/saveOrders"_s, {{u"ordersId"_s, u""_s}, {u"data"_s, purchase}}).data().toString();
        QVERIFY(!ordersId.isEmpty());
        QVERIFY(run.call(u"purchase/approvedOrders"_s, {{u"ordersId"_s, ordersId}}).ok);

        auto *order = run.openPage<PurchaseOrdersDetail>(u"/purchase/orders/orders-detail/"_s + ordersId);
        QVERIFY(order);
        QTRY_VERIFY_WITH_TIMEOUT(!order->order().isEmpty(), 15000);
        QVERIFY(order->addPaymentButton()->isEnabled());
        order->addPaymentButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(run.currentPath().startsWith(u"/accounting/payment/orders-create?"_s), 15000);
        auto *editor = qobject_cast<SettleOrdersCreate *>(run.currentPage());
        QVERIFY(editor);
        QTRY_COMPARE_WITH_TIMEOUT(editor->rows().size(), 1, 15000);
        QVERIFY(run.waitIdle());
        // Starting from a purchase order, the editor takes party type 2, the order's supplier and
        // kind 20.
        QCOMPARE(editor->header().partyType, 2);
        QCOMPARE(editor->header().partyId, supplier);
        QCOMPARE(editor->header().kind, 20);
        QCOMPARE(editor->actualBox()->text(), u"14.46"_s);
        QCOMPARE(editor->amountBox(0)->text(), u"14.46"_s);
        ClientRun::shot(editor, u"paymentcreate"_s);

        QSignalSpy saves(editor, &SettleOrdersCreate::saved);
        editor->save();
        QTRY_COMPARE_WITH_TIMEOUT(saves.count(), 1, 15000);
        QVERIFY(saves.first().at(0).toBool());
        const QString paymentId = saves.first().at(1).toString();
        QTRY_VERIFY_WITH_TIMEOUT(
            run.currentPath().startsWith(u"/accounting/payment/orders-detail/"_s + paymentId), 15000);
        auto *detail = qobject_cast<SettleOrdersDetail *>(run.currentPage());
        QVERIFY(detail);
        QTRY_VERIFY_WITH_TIMEOUT(!detail->record().isEmpty(), 15000);
        // Saved payments get a number starting with "FKD".
        QVERIFY(detail->record().value(u"payment_no"_s).toString().startsWith(u"FKD"_s));
        detail->approve();
        ConfirmBox *box = nullptr;
        QTRY_VERIFY((box = ClientRun::openConfirmBox()));
        QCOMPARE(box->text(), u"请仔细核对付款金额及明细项，是否审核通过？"_s);
        box->accept();
        QTRY_COMPARE_WITH_TIMEOUT(detail->record().value(u"state"_s).toInt(), 1, 15000);
        // Paid in full, the row's settle_state is 9 straight after approval.
        QCOMPARE(detail->rowsModel()->row(0).value(u"settle_state"_s).toInt(), 9);
        ClientRun::shot(detail, u"paymentdetail-approved"_s);

        order = run.openPage<PurchaseOrdersDetail>(u"/purchase/orders/orders-detail/"_s + ordersId + u"?t=2"_s);
        QVERIFY(order);
        QTRY_COMPARE_WITH_TIMEOUT(order->order().value(u"settle_state"_s).toInt(), 9, 15000);
        // The payments list is read from the last tab.
        order->tabs()->setCurrentIndex(order->tabs()->count() - 1);
        QTRY_COMPARE_WITH_TIMEOUT(order->payments()->records().size(), 1, 15000);
        // Paid in full: nothing is left to pay from the order.
        QVERIFY(!order->addPaymentButton()->isEnabled());

        auto *balances = run.openPage<SettleStats>(u"/accounting/settle/settle-supplier"_s);
        QVERIFY(balances);
        QTRY_COMPARE_WITH_TIMEOUT(balances->model()->rowCount(), 1, 15000);
        const QJsonObject row = balances->model()->row(0);
        QCOMPARE(row.value(u"supplier"_s).toObject().value(u"name"_s).toString(), u"东湖饮料厂"_s);
        // Owed, paid and open are 1446, 1446 and 0: the supplier is owed nothing.
        QCOMPARE(row.value(u"net_should_amount"_s).toDouble(), 1446.0);
        QCOMPARE(row.value(u"net_actual_amount"_s).toDouble(), 1446.0);
        QCOMPARE(row.value(u"net_unsettle_amount"_s).toDouble(), 0.0);
        ClientRun::shot(balances, u"settlesupplier"_s);
    }
};

QTEST_MAIN(TestAccounting)
#include "tst_accounting.moc"
