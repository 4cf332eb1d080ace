// Purchase order entry, list and detail: what a loaded order becomes in the
// form and what a save sends, which buttons the detail offers, the shown
// money; then, on the embedded back end, an order from entry through
// approval, stock-in (seen on the stock page), undoing it and voiding, and
// the list with its export.
#include "client/kit/jsontablemodel.h"
#include "client/kit/messagebox.h"
#include "client/kit/remoteselect.h"
#include "client/pagekit/exportdialog.h"
#include "client/pages/inventory/stockgoods.h"
#include "client/pages/orderlines/ordercards.h"
#include "client/pages/orderlines/orderrecords.h"
#include "client/pages/orderlines/ordersgoodstable.h"
#include "client/pages/orderlines/orderstables.h"
#include "client/pages/purchasing/purchaseorderdraft.h"
#include "client/pages/purchasing/purchaseorderscreate.h"
#include "client/pages/purchasing/purchaseordersdetail.h"
#include "client/pages/purchasing/purchaseorderslist.h"
#include "client/pickers/auxselectsupplier.h"
#include "client/pickers/auxselectwarehouse.h"
#include "tests/client/fixture/clientrun.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using mercavo::testing::ClientRun;

namespace {

// Entry route; every open in this file adds a query string with a different t value.
const QString CreatePath = u"/purchase/orders/orders-create"_s;

// Probes an action with empty arguments: only the refusal text 功能暂未开放 counts as missing, so any
// other error still counts as present.
bool backEndHas(ClientRun &run, const QString &action)
{
    return run.call(action, {}).errorText() != u"功能暂未开放";
}

// Selecting all first makes the typed text replace the old value; Return then commits it, as
// leaving the box does.
void typeAndLeave(QLineEdit *box, const QString &text)
{
    box->setFocus();
    box->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

// Waits up to five seconds for a confirm box. Returns null on a timeout or when its question
// differs, leaving that box open; otherwise accepts it and returns it. Callers wrap it in QVERIFY.
ConfirmBox *acceptBox(const QString &question)
{
    ConfirmBox *box = nullptr;
    if (!QTest::qWaitFor([&] { return (box = ClientRun::openConfirmBox()) != nullptr; }, 5000))
        return nullptr;
    if (box->text() != question)
        return nullptr;
    box->accept();
    return box;
}

} // namespace

class TestPurchaseOrders : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { ClientRun::clearToasts(); }

    void numbering()
    {
        const QDateTime at(QDate(2026, 3, 3), QTime(9, 5, 7, 42));
        // CGD, then date and time down to the second, then 42 for the 42 milliseconds:
        // 09:05:07.042 gives 09050742.
        QCOMPARE(purchaseorder::newOrderNumber(at), u"CGD2026030309050742"_s);
    }

    // A stored order read into the form and saved again: cents to yuan and
    // back, the number, remarks and maker kept on an edit, none of them on a
    // new order.
    void loadAndSave()
    {
        // Money in the stored order is in cents: 3650 is 36.50 yuan, and a line of 3 at 1250 is
        // 3750.
        const QJsonObject stored{{u"supplier_id"_s, u"s1"_s},
            {u"supplier"_s, QJsonObject{{u"_id"_s, u"s1"_s}, {u"name"_s, u"北方批发"_s}}}, {u"orders_no"_s, u"CGD1"_s},
            {u"remark"_s, u"月结"_s}, {u"create_remark"_s, u"内部"_s}, {u"create_uname"_s, u"老王"_s},
            {u"orders_total_money"_s, 3650}, {u"orders_extend_fee"_s, 200}, {u"orders_discount_money"_s, 300},
            {u"goods_discount_money"_s, -5}, {u"orders_goods_count"_s, 3},
            {u"orders_goods"_s,
                QJsonArray{QJsonObject{{u"goods_id"_s, u"g1"_s}, {u"goods_name"_s, u"可乐"_s}, {u"goods_cnt"_s, 3},
                    {u"goods_unit"_s, u"箱"_s}, {u"goods_price"_s, 1250}, {u"total_money"_s, 3750},
                    {u"refund_cnt"_s, 1}}}}};
        QJsonArray lines;
        // load returns the form fields and fills lines with the order's goods, money turned into
        // yuan strings.
        const purchaseorder::Form form = purchaseorder::load(stored, &lines);
        QCOMPARE(form.supplierId, u"s1"_s);
        QCOMPARE(form.ordersNo, u"CGD1"_s);
        QCOMPARE(form.remark, u"月结"_s);
        QCOMPARE(form.ordersTotalMoney, u"36.50"_s);
        QCOMPARE(form.ordersExtendFee, u"2.00"_s);
        QCOMPARE(form.ordersDiscountMoney, u"3.00"_s);
        // The stored goods discount of -5 is read as 0.00.
        QCOMPARE(form.loadedGoodsDiscount, u"0.00"_s);
        QCOMPARE(form.goodsTotalCount, 3.0);
        QCOMPARE(lines.first().toObject().value(u"goods_price"_s).toString(), u"12.50"_s);

        // Through the line editor's rules, as the page does.
        QList<QJsonObject> held{
            orderlines::makeLine(lines.first().toObject(), {}, {}, orderlines::LineKind::purchase())};
        purchaseorder::Form edited = form;
        // The lines are recomputed and the summary taken back into the form: goods 37.50 plus fee
        // 2.00 minus discount 3.00 keeps the total at 36.50.
        orderlines::takeSummary(edited, orderlines::recompute(held, orderlines::LineKind::purchase()));
        QCOMPARE(edited.ordersTotalMoney, u"36.50"_s);
        // true marks an edit, so the number, create_remark and create_uname are kept; the remark
        // goes out as orders_remark.
        const QJsonObject saved = purchaseorder::savedOrder(edited, {held.first()}, true);
        QCOMPARE(saved.value(u"orders_type"_s).toInt(), 1);
        QCOMPARE(saved.value(u"orders_no"_s).toString(), u"CGD1"_s);
        QCOMPARE(saved.value(u"orders_remark"_s).toString(), u"月结"_s);
        QCOMPARE(saved.value(u"create_remark"_s).toString(), u"内部"_s);
        QCOMPARE(saved.value(u"create_uname"_s).toString(), u"老王"_s);
        // Yuan go back to cents: 37.50 becomes 3750 and the total 36.50 becomes 3650.
        QCOMPARE(saved.value(u"goods_total_money"_s).toDouble(), 3750.0);
        QCOMPARE(saved.value(u"orders_total_money"_s).toDouble(), 3650.0);
        QCOMPARE(saved.value(u"goods_discount_money"_s).toDouble(), 0.0);
        const QJsonObject line = saved.value(u"orders_goods"_s).toArray().first().toObject();
        // A saved line carries exactly 11 keys, whatever else the loaded line held.
        QCOMPARE(QStringList(line.keys()).size(), 11);
        QCOMPARE(line.value(u"goods_price"_s).toDouble(), 1250.0);
        QCOMPARE(line.value(u"total_money"_s).toDouble(), 3750.0);
        QCOMPARE(line.value(u"goods_unit"_s).toString(), u"箱"_s);

        // For a new order the maker is blanked, and create_remark and goods_discount_money are
        // left out.
        const QJsonObject fresh = purchaseorder::savedOrder(edited, {held.first()}, false);
        QCOMPARE(fresh.value(u"create_uname"_s).toString(), u""_s);
        QVERIFY(!fresh.contains(u"create_remark"_s) && !fresh.contains(u"goods_discount_money"_s));
    }

    void offeredButtons_data()
    {
        QTest::addColumn<QJsonValue>("state");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<bool>("stockTab");
        QTest::addColumn<QStringList>("buttons");
        const QStringList all{u"purchase-orders-create"_s, u"purchase-intostock-cancel"_s, u"purchase-orders-delete"_s,
            u"purchase-orders-approve"_s, u"bid-price"_s};
        // Every code but the last, bid-price.
        const QStringList noBidPrice = QStringList(all.cbegin(), all.cend() - 1);
        // A null state means the key is left out; it offers the same buttons as state 0.
        QTest::newRow("not loaded yet") << QJsonValue() << all << false
                                        << QStringList{u"复制"_s, u"修改"_s, u"作废"_s, u"审核通过"_s};
        QTest::newRow("state 0") << QJsonValue(0) << all << false
                                 << QStringList{u"复制"_s, u"修改"_s, u"作废"_s, u"审核通过"_s};
        QTest::newRow("state 1") << QJsonValue(1) << all << false
                                 << QStringList{u"复制"_s, u"修改"_s, u"作废"_s, u"商品入库"_s};
        // On the stock tab, 商品入库 is not offered for state 1.
        QTest::newRow("state 1, on the stock tab")
            << QJsonValue(1) << all << true << QStringList{u"复制"_s, u"修改"_s, u"作废"_s};
        // Without bid-price, 修改 is dropped and copying stays.
        QTest::newRow("state 1, without bid-price")
            << QJsonValue(1) << noBidPrice << false << QStringList{u"复制"_s, u"作废"_s, u"商品入库"_s};
        QTest::newRow("state 2") << QJsonValue(2) << all << false
                                 << QStringList{u"复制"_s, u"撤销入库"_s, u"作废"_s, u"标记完成"_s};
        QTest::newRow("state 9") << QJsonValue(9) << all << false << QStringList{u"复制"_s, u"作废"_s};
        QTest::newRow("voided") << QJsonValue(-1) << all << false << QStringList{u"复制"_s};
        // With no codes, state 2 still offers 标记完成; it alone needs no code among those here.
        QTest::newRow("state 2, no codes") << QJsonValue(2) << QStringList{} << false << QStringList{u"标记完成"_s};
        // The state as the string "0" with no codes offers nothing.
        QTest::newRow("state 0, no codes") << QJsonValue(u"0"_s) << QStringList{} << false << QStringList{};
    }
    void offeredButtons()
    {
        QFETCH(QJsonValue, state);
        QFETCH(QStringList, codes);
        QFETCH(bool, stockTab);
        QFETCH(QStringList, buttons);
        QJsonObject order;
        if (!state.isNull())
            order.insert(u"state"_s, state);
        // memberWith builds a member holding exactly the listed codes.
        QCOMPARE(PurchaseOrdersDetail::offeredButtons(order, testing::memberWith(codes), stockTab), buttons);
    }

    void shownOrder()
    {
        // -100 cents of total is shown as 0.00. The unpaid amount is that shown total minus the
        // 2550 settled: 0 minus 25.50 gives -25.50.
        const QJsonObject shown = PurchaseOrdersDetail::shownOrder(
            {{u"orders_total_money"_s, -100}, {u"orders_extend_fee"_s, 0}, {u"settle_money"_s, 2550},
                {u"orders_goods"_s, QJsonArray{QJsonObject{{u"goods_price"_s, 850}, {u"total_money"_s, 1700}}}}});
        QCOMPARE(shown.value(u"orders_total_money"_s).toString(), u"0.00"_s);
        QCOMPARE(shown.value(u"orders_extend_fee"_s).toString(), u"0.00"_s);
        QCOMPARE(shown.value(u"unsettle_money"_s).toString(), u"-25.50"_s);
        const QJsonObject line = shown.value(u"orders_goods"_s).toArray().first().toObject();
        // Line money turns from cents into yuan: 850 is 8.50 and 1700 is 17.00.
        QCOMPARE(line.value(u"goods_price"_s).toString(), u"8.50"_s);
        QCOMPARE(line.value(u"total_money"_s).toString(), u"17.00"_s);
        QCOMPARE(PurchaseOrdersDetail::statusText(1), u"订单待入库"_s);
        // -1 has no suffix; the text is just 订单.
        QCOMPARE(PurchaseOrdersDetail::statusText(-1), u"订单"_s);
        // No settle_state reads as 未付款; 1 reads as 部分付款.
        QCOMPARE(PurchaseOrdersList::settleText({}), u"未付款"_s);
        QCOMPARE(PurchaseOrdersList::settleText({{u"settle_state"_s, 1}}), u"部分付款"_s);
    }

    // A member without bid-price reads an order without its purchase
    // prices: the list's amount, the lines' prices and amounts and the money
    // sum stay empty; the quantities are there. Though they may enter
    // orders, they are not offered to rewrite this one (its prices would be
    // saved back empty), only to copy it.
    void pricesHiddenWithoutBidPrice()
    {
        ClientRun run;
        const QString company = run.createCompany(u"甲公司"_s, u"boss"_s);
        // keeper may query all orders and create them, but holds neither bid-price, approve nor
        // delete.
        run.addMember(company, u"keeper"_s,
            {u"purchase-orders-query"_s, u"purchase-orders-query-all"_s, u"purchase-orders-create"_s});
        QVERIFY(run.start() && run.signIn(u"boss"_s));
        const QString category
            = run.call(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"饮料"_s}, {u"pid"_s, u""_s}}).data().toString();
        const QString cola
            = run.call(u"goods/saveGoods"_s,
                     {{u"name"_s, u"可乐"_s}, {u"code"_s, u"KL-1"_s}, {u"unit"_s, u"个"_s},
                         {u"cids"_s, QJsonArray{category}},
                         {u"unit_list"_s, QJsonArray{QJsonObject{{u"unit"_s, u"个"_s}, {u"scale"_s, 1}}}},
                         {u"sku_datas"_s, QJsonArray{QJsonObject{{u"unit"_s, u"个"_s}, {u"price"_s, 300}}}}})
                  .data()
                  .toString();
        const QString supplier
            = run.call(u"supplier/saveSupplier"_s,
                     {{u"name"_s, u"北方批发"_s}, {u"contact"_s, u"张三"_s}, {u"telephone"_s, u"13800000000"_s}})
                  .data()
                  .toString();
        // Four at 2.50 each (250 cents), 1000 cents in all, saved by boss so the prices exist on
        // the order.
        const QJsonObject line{{u"goods_id"_s, cola}, {u"goods_name"_s, u"可乐"_s}, {u"goods_unit"_s, u"个"_s},
            {u"goods_cnt"_s, 4}, {u"goods_price"_s, 250}, {u"total_money"_s, 1000}};
        const CallResult saved = run.call(u"purchase/saveOrders"_s,
            {{u"ordersId"_s, u""_s},
                {u"data"_s,
                    QJsonObject{{u"orders_type"_s, 1}, {u"orders_no"_s, u"CGD1"_s}, {u"orders_date"_s, 1772500000000.0},
                        {u"supplier_id"_s, supplier}, {u"orders_goods"_s, QJsonArray{line}},
                        {u"goods_total_count"_s, 4}, {u"goods_total_money"_s, 1000}, {u"orders_discount_money"_s, 0},
                        {u"orders_extend_fee"_s, 0}, {u"orders_total_money"_s, 1000}}}});
        QVERIFY2(saved.ok, qPrintable(saved.errorText()));
        const QString ordersId = saved.data().toString();
        // The order is read as keeper from here on.
        QVERIFY(run.signOut() && run.signIn(u"keeper"_s));

        auto *list = run.openPage<PurchaseOrdersList>(u"/purchase/orders/orders-list"_s);
        QVERIFY(list);
        // The long timeout covers the first list load on the embedded back end.
        QTRY_COMPARE_WITH_TIMEOUT(list->model()->rowCount(), 1, 15000);
        auto listed = [&](const QString &key) {
            return list->model()->data(list->model()->index(0, list->model()->findColumn(key))).toString();
        };
        // The amount cell is empty, while the paid amount still shows 0.00.
        QCOMPARE(listed(u"orders_total_money"_s), QString());
        QCOMPARE(listed(u"settle_money"_s), u"0.00"_s);
        ClientRun::shot(list, u"purchaseorderslist-nobidprice"_s);

        run.open(u"/purchase/orders/orders-detail/"_s + ordersId);
        QVERIFY(run.waitIdle());
        auto *detail = qobject_cast<PurchaseOrdersDetail *>(run.currentPage());
        QVERIFY(detail);
        QTRY_VERIFY_WITH_TIMEOUT(!detail->order().isEmpty(), 15000);
        QCOMPARE(detail->order().value(u"orders_total_money"_s).toString(), QString());
        QCOMPARE(detail->order().value(u"unsettle_money"_s).toString(), QString());
        JsonTableModel *lines = detail->linesView()->model();
        auto cell = [&](const QString &key) { return lines->data(lines->index(0, lines->findColumn(key))).toString(); };
        QCOMPARE(cell(u"goods_cnt"_s), u"4"_s);
        QCOMPARE(cell(u"goods_price"_s), QString());
        QCOMPARE(cell(u"total_money"_s), QString());
        // The quantity sum is kept while the money sum is empty.
        QCOMPARE(detail->linesView()->countSum(), u"4"_s);
        QCOMPARE(detail->linesView()->moneySum(), QString());
        // Without approve, delete or bid-price, only copying is offered on this pending order.
        QCOMPARE(detail->visibleButtons(), (QStringList{u"复制"_s}));
        ClientRun::shot(detail, u"purchaseordersdetail-nobidprice"_s);
    }

    // From a new supplier to an order put into stock, undone and voided,
    // through the pages; then the list and its export.
    void fullPath()
    {
        ClientRun run;
        run.createCompany(u"甲公司"_s, u"boss"_s);
        QVERIFY(run.start() && run.signIn(u"boss"_s));

        // Refusals the page makes itself, before any call.
        auto *entry = run.openPage<PurchaseOrdersCreate>(CreatePath + u"?t=1"_s);
        QVERIFY(entry);
        QVERIFY(run.waitIdle());
        QSignalSpy saves(entry, &PurchaseOrdersCreate::saved);
        // Saving with nothing chosen is refused on the page before any call is made.
        entry->save();
        QTRY_VERIFY(ClientRun::toasts().contains(u"请选择供应商"_s));
        // Two price columns are hidden, so apart from two extra columns nine remain.
        QCOMPARE(entry->goodsTable()->grid()->columnCount() - 2, 9); // two price columns hidden
        ClientRun::shot(entry, u"purchaseorderscreate-empty"_s);

        // The page checks above run on any back end; the rest needs saved orders and stock-in.
        if (!backEndHas(run, u"purchase/saveOrders"_s) || !backEndHas(run, u"purchase/intoStock"_s))
            QSKIP("the back end does not keep purchase orders yet");

        const QString warehouse = run.call(u"stock/saveWarehouse"_s, {{u"name"_s, u"一号仓"_s}}).data().toString();
        const QString category
            = run.call(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"饮料"_s}, {u"pid"_s, u""_s}}).data().toString();
        // One 箱 holds 12 个; the price further down is per 个.
        const QJsonArray units{QJsonObject{{u"unit"_s, u"个"_s}, {u"scale"_s, 1}},
            QJsonObject{{u"unit"_s, u"箱"_s}, {u"scale"_s, 12}, {u"unit_desc"_s, u"(12个)"_s}}};
        const QString cola
            = run.call(u"goods/saveGoods"_s,
                     {{u"name"_s, u"可乐"_s}, {u"code"_s, u"KL-1"_s}, {u"cids"_s, QJsonArray{category}},
                         {u"unit"_s, u"个"_s}, {u"unit_list"_s, units},
                         {u"sku_datas"_s,
                             QJsonArray{QJsonObject{{u"unit"_s, u"个"_s}, {u"price"_s, 300}, {u"bid_price"_s, 250}}}}})
                  .data()
                  .toString();
        QVERIFY(!cola.isEmpty());
        const QString supplier
            = run.call(u"supplier/saveSupplier"_s,
                     {{u"name"_s, u"北方批发"_s}, {u"contact"_s, u"张三"_s}, {u"telephone"_s, u"13800000000"_s}})
                  .data()
                  .toString();
        QVERIFY(!supplier.isEmpty());

        // The supplier; no lines yet.
        entry->supplierPicker()->setValue(supplier);
        QVERIFY(run.waitIdle());
        Q_EMIT entry->supplierPicker()->select()->chosen(supplier);
        QTRY_COMPARE(entry->form().supplier.value(u"name"_s).toString(), u"北方批发"_s);
        QCOMPARE(entry->form().supplierId, supplier);
        // A supplier alone is not enough: a save with no lines is refused with 商品清单为空.
        entry->save();
        QTRY_VERIFY(ClientRun::toasts().contains(u"商品清单为空"_s));

        // A scanned line: 2 boxes of 12 at 2.50 a piece; 100 off, cut to the
        // goods total when the box is left, then a fee of 5.
        OrdersGoodsTable *lines = entry->goodsTable();
        lines->setScanMode(true);
        QTest::keyClicks(lines->scanBox(), u"KL-1"_s);
        QTest::keyClick(lines->scanBox(), Qt::Key_Return);
        QVERIFY(run.waitIdle());
        QTRY_COMPARE(lines->getListData().size(), 1);
        // As boxes of 12 at 2.50 a piece, a box costs 30.00; 2 boxes make 60.00 of goods.
        lines->chooseUnit(1, u"箱"_s);
        typeAndLeave(lines->box(1, u"goods_cnt"_s), u"2"_s);
        QCOMPARE(lines->lines().at(1).value(u"goods_price"_s).toString(), u"30.00"_s);
        QCOMPARE(entry->form().goodsTotalMoney, u"60.00"_s);
        // A discount of 100 exceeds the 60.00 of goods, so it is cut to 60.00 and the total drops
        // to 0.00.
        typeAndLeave(entry->moneyCard()->discountBox(), u"100"_s);
        QCOMPARE(entry->form().ordersDiscountMoney, u"60.00"_s);
        QCOMPARE(entry->moneyCard()->totalBox()->text(), u"0.00"_s);
        // 60.00 minus 10 plus a fee of 5 gives 55.00.
        typeAndLeave(entry->moneyCard()->discountBox(), u"10"_s);
        typeAndLeave(entry->moneyCard()->feeBox(), u"5"_s);
        QCOMPARE(entry->moneyCard()->totalBox()->text(), u"55.00"_s);
        entry->remarkCard()->box()->insertPlainText(u"月结"_s);
        ClientRun::shot(entry, u"purchaseorderscreate"_s);

        // Ctrl+S saves; the entry tab closes and the detail opens.
        QTest::keySequence(entry, QKeySequence::Save);
        QTRY_COMPARE_WITH_TIMEOUT(saves.count(), 1, 15000);
        // saved carries a success flag and then the new order's id.
        QVERIFY(saves.first().at(0).toBool());
        const QString ordersId = saves.first().at(1).toString();
        QVERIFY(ClientRun::toasts().contains(u"保存成功"_s));
        QTRY_VERIFY_WITH_TIMEOUT(run.currentPath().startsWith(u"/purchase/orders/orders-detail/"_s + ordersId), 15000);
        QVERIFY(run.waitIdle());
        auto *detail = qobject_cast<PurchaseOrdersDetail *>(run.currentPage());
        QVERIFY(detail);
        QTRY_VERIFY(!detail->order().isEmpty());
        QVERIFY(detail->order().value(u"orders_no"_s).toString().startsWith(u"CGD"_s));
        QCOMPARE(detail->order().value(u"orders_total_money"_s).toString(), u"55.00"_s);
        QCOMPARE(detail->order().value(u"remark"_s).toString(), u"月结"_s);
        // The lines sum to 60.00 before discount and fee, and count 2 boxes.
        QCOMPARE(detail->linesView()->moneySum(), u"60.00"_s);
        QCOMPARE(detail->linesView()->countSum(), u"2"_s);
        QVERIFY(detail->info()->text().contains(u"北方批发"_s));
        QVERIFY(detail->info()->text().contains(u"订单待审核"_s));
        QCOMPARE(detail->visibleButtons(), (QStringList{u"复制"_s, u"修改"_s, u"作废"_s, u"审核通过"_s}));
        // The stock tab stays disabled until the order is approved.
        QVERIFY(!detail->tabs()->isTabEnabled(PurchaseOrdersDetail::StockTab));
        ClientRun::shot(detail, u"purchaseordersdetail-new"_s);

        // Edit keeps the number: the entry page loads the order.
        const QString number = detail->order().value(u"orders_no"_s).toString();
        // Opening with type=edit loads the stored order, so its number, total, line and remark
        // reappear.
        auto *edit = run.openPage<PurchaseOrdersCreate>(CreatePath + u"?type=edit&id="_s + ordersId + u"&t=2"_s);
        QVERIFY(edit);
        QTRY_COMPARE_WITH_TIMEOUT(edit->form().ordersNo, number, 15000);
        QCOMPARE(edit->form().ordersTotalMoney, u"55.00"_s);
        QCOMPARE(edit->goodsTable()->getListData().size(), 1);
        QCOMPARE(edit->remarkCard()->text(), u"月结"_s);
        run.open(u"/purchase/orders/orders-detail/"_s + ordersId + u"?t=3"_s);
        QVERIFY(run.waitIdle());
        detail = qobject_cast<PurchaseOrdersDetail *>(run.currentPage());
        QVERIFY(detail);
        QTRY_VERIFY(!detail->order().isEmpty());

        // Approve; "商品入库" leads to the stock tab.
        detail->runAction(u"审核通过"_s);
        QVERIFY(acceptBox(u"确定要通过该订单？"_s));
        QTRY_COMPARE_WITH_TIMEOUT(detail->order().value(u"state"_s).toInt(), 1, 15000);
        QVERIFY(detail->visibleButtons().contains(u"商品入库"_s));
        detail->runAction(u"商品入库"_s);
        // 商品入库 switches to the stock tab and then leaves the buttons, since that tab hides it.
        QCOMPARE(detail->tabs()->currentIndex(), int(PurchaseOrdersDetail::StockTab));
        QVERIFY(ClientRun::toasts().contains(u"选择存放仓库，再执行入库"_s));
        QVERIFY(!detail->visibleButtons().contains(u"商品入库"_s));
        QVERIFY(detail->pendingBox()->isVisibleTo(detail));

        // No warehouse: refused on the page. Then into 一号仓.
        detail->intoStock();
        QVERIFY(ClientRun::toasts().contains(u"请选择商品存放的仓库"_s));
        detail->warehousePicker()->setValue(warehouse);
        QVERIFY(run.waitIdle());
        QTRY_COMPARE(detail->warehousePicker()->id(), warehouse);
        detail->intoStock();
        QVERIFY(acceptBox(u"确定要入库嘛？"_s));
        QTRY_COMPARE_WITH_TIMEOUT(detail->order().value(u"state"_s).toInt(), 2, 15000);
        QTRY_COMPARE_WITH_TIMEOUT(detail->stockRecords()->records().size(), 1, 15000);
        const auto *recordLines = detail->stockRecords()->findChild<OrdersStockGoodsTable *>();
        QVERIFY(recordLines);
        // The record counts 2, in the boxes the line was entered in.
        QCOMPARE(recordLines->countSum(), u"2"_s);
        QVERIFY(!detail->pendingBox()->isVisibleTo(detail));
        QCOMPARE(detail->visibleButtons(), (QStringList{u"复制"_s, u"撤销入库"_s, u"作废"_s, u"标记完成"_s}));
        ClientRun::shot(detail, u"purchaseordersdetail-instock"_s);

        // 24 pieces came in at 2.50 a piece.
        auto stockRow = [&] {
            const QJsonArray rows
                = run.call(u"stock/listGoods"_s, {{u"keyword"_s, u"KL-1"_s}, {u"pageNo"_s, 1}, {u"pageSize"_s, 10}})
                      .dataArray();
            // An empty object when the keyword matches no row or more than one.
            return rows.size() == 1 ? rows.first().toObject() : QJsonObject();
        };
        // 2 boxes of 12 make 24 pieces, at a cost of 250 cents each.
        QCOMPARE(orderlines::number(stockRow().value(u"remain_count"_s)), 24.0);
        QCOMPARE(orderlines::number(stockRow().value(u"cost_price"_s)), 250.0);

        // The stock page shows them: 24 pieces at a cost of 2.50.
        auto *stockPage = run.openPage<StockGoods>(u"/stock/stock-goods"_s);
        QVERIFY(stockPage);
        QVERIFY(run.waitIdle());
        QTRY_COMPARE(stockPage->model()->rowCount(), 1);
        auto shown = [&](const QString &key) {
            return stockPage->model()
                ->data(stockPage->model()->index(0, stockPage->model()->findColumn(key)))
                .toString();
        };
        QVERIFY(shown(u"name"_s).startsWith(u"可乐"_s));
        QCOMPARE(shown(u"remain_count"_s), u"24"_s);
        // The stock page shows the 250-cent cost as 2.50.
        QCOMPARE(shown(u"cost_price"_s), u"2.50"_s);
        ClientRun::shot(stockPage, u"purchaseorders-stockgoods"_s);
        run.open(u"/purchase/orders/orders-detail/"_s + ordersId + u"?t=4"_s);
        QVERIFY(run.waitIdle());
        detail = qobject_cast<PurchaseOrdersDetail *>(run.currentPage());
        QVERIFY(detail);
        QTRY_COMPARE(detail->order().value(u"state"_s).toInt(), 2);
        // Records load on the stock tab, so it is selected before they are counted.
        detail->tabs()->setCurrentIndex(PurchaseOrdersDetail::StockTab);
        QTRY_COMPARE(detail->stockRecords()->records().size(), 1);

        // Undo the stock-in: back to 1, the stock gone, the shown record kept.
        detail->runAction(u"撤销入库"_s);
        QVERIFY(acceptBox(u"确定要撤销订单嘛？"_s));
        QTRY_COMPARE_WITH_TIMEOUT(detail->order().value(u"state"_s).toInt(), 1, 15000);
        QVERIFY(ClientRun::toasts().contains(u"操作成功!"_s));
        // The stock is gone while the record already shown stays on the tab.
        QCOMPARE(orderlines::number(stockRow().value(u"remain_count"_s)), 0.0);
        QCOMPARE(detail->stockRecords()->records().size(), 1);

        // The payments tab: none yet.
        detail->tabs()->setCurrentIndex(PurchaseOrdersDetail::SettleTab);
        // Nothing is paid yet, so the sums show the full 55.00.
        QVERIFY(detail->settleSums()->text().contains(u"55.00"_s));
        QVERIFY(detail->addPaymentButton()->isVisibleTo(detail));
        ClientRun::shot(detail, u"purchaseordersdetail-settle"_s);

        // Void: the order stays, voided, with nothing left to do but copy it.
        detail->runAction(u"作废"_s);
        QVERIFY(acceptBox(u"确定要删除该订单？"_s));
        QTRY_COMPARE_WITH_TIMEOUT(detail->order().value(u"state"_s).toInt(), -1, 15000);
        QVERIFY(ClientRun::toasts().contains(u"删除成功!"_s));
        QCOMPARE(detail->visibleButtons(), QStringList{u"复制"_s});
        // A voided order's status is the bare 订单, followed by a space or a tag in the info text.
        QVERIFY(detail->info()->text().contains(u"订单 "_s) || detail->info()->text().contains(u"订单<"_s));

        // The list shows the order; the state filter finds it no more.
        auto *list = run.openPage<PurchaseOrdersList>(u"/purchase/orders/orders-list"_s);
        QVERIFY(list);
        QVERIFY(run.waitIdle());
        QTRY_COMPARE(list->model()->rowCount(), 1);
        QCOMPARE(list->model()->row(0).value(u"_id"_s).toString(), ordersId);
        ClientRun::shot(list, u"purchaseorderslist"_s);
        // The list's default query has an empty date range and carries storeId and areaIds.
        const QJsonObject q = list->query();
        QCOMPARE(q.value(u"dateRange"_s).toArray().size(), 0);
        QVERIFY(q.contains(u"storeId"_s) && q.contains(u"areaIds"_s));

        if (!backEndHas(run, u"purchase/exportOrders"_s))
            QSKIP("the back end does not export purchase orders yet");
        QTemporaryDir downloads;
        // Exports are written into the temporary folder named by this variable.
        qputenv("MERCAVO_DOWNLOAD_DIR", downloads.path().toUtf8());
        list->openExport();
        QVERIFY(list->exportDialog()->isVisible());
        list->detailBox()->setChecked(true);
        // The export query carries the detail flag and no pageNo.
        QVERIFY(list->exportQuery().value(u"hasDetail"_s).toBool());
        QVERIFY(!list->exportQuery().contains(u"pageNo"_s));
        ClientRun::shot(list->exportDialog(), u"purchaseorderslist-export"_s);
        QSignalSpy exported(list->exportDialog(), &ExportDialog::exported);
        list->exportDialog()->exportButton()->click();
        QVERIFY(exported.wait(15000));
        QVERIFY(exported.first().first().toBool());
        // The file written by the export is not empty.
        QVERIFY(QFile(list->exportDialog()->lastExportPath()).size() > 0);
        QVERIFY(!list->exportDialog()->isVisible());
        // The setting stays for the next export.
        list->openExport();
        // The detail choice is still checked when the dialog opens again.
        QVERIFY(list->detailBox()->isChecked());
    }
};

QTEST_MAIN(TestPurchaseOrders)
#include "tst_purchaseorders.moc"
