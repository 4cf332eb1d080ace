// The three stock pages on the embedded back end, after booking some stock:
// opening stock of a goods in two units and of a goods with sizes, a sale
// shipped and one approved but not yet shipped.
#include "client/kit/choicebox.h"
#include "client/kit/jsontablemodel.h"
#include "client/kit/messagebox.h"
#include "client/kit/pagination.h"
#include "client/pages/inventory/stockgoods.h"
#include "client/pages/inventory/stockgoodsdetail.h"
#include "client/pages/inventory/stockordersdetail.h"
#include "client/pages/inventory/stockstream.h"
#include "client/pages/orderlines/orderpage.h"
#include "client/pages/orderlines/orderstables.h"
#include "client/pickers/auxselectwarehouse.h"
#include "tests/client/fixture/clientrun.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using mercavo::testing::ClientRun;

namespace {

// Extends the client fixture with the stock this file's tests read: two warehouses, two
// categories, a goods sold by bottle or case, a goods with sizes, and one customer.
struct Run : ClientRun {
    // Ids the back end returned while booking; the tests compare page queries and rows against
    // them, so they are only meaningful after startAndBook has returned true.
    QString company, east, west, drinks, cola, shirt, store;

    // Sets up and signs in, then books everything in order; each later call needs ids from an
    // earlier one. It returns false if start, sign-in, either sale or either goods save fails.
    bool startAndBook()
    {
        // The company and its members are created before start(), so the clerk already exists when
        // the client comes up.
        company = createCompany(u"甲公司"_s, u"boss"_s);
        // The clerk gets only the query and movement codes; costHiddenFromClerk relies on this to
        // see costs blanked and the void button hidden.
        addMember(company, u"clerk"_s, {u"stock-query"_s, u"stock-stream"_s});
        if (!start() || !signIn(u"boss"_s))
            return false;
        // An empty id asks the back end to create a warehouse, and data() carries the new id.
        east = call(u"stock/saveWarehouse"_s, {{u"id"_s, u""_s}, {u"name"_s, u"东仓"_s}}).data().toString();
        west = call(u"stock/saveWarehouse"_s, {{u"id"_s, u""_s}, {u"name"_s, u"西仓"_s}}).data().toString();
        drinks = call(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"饮料"_s}}).data().toString();
        const QString clothes = call(u"goods/saveGoodsCategory"_s, {{u"name"_s, u"服装"_s}}).data().toString();
        // Builds one sku line. With an empty name the line has no name or skus keys, which is how
        // the plain goods gives one line per unit instead of per size.
        auto sku = [](const QString &name, const QString &unit, double price) {
            QJsonObject o{{u"unit"_s, unit}, {u"price"_s, price}, {u"market_price"_s, price}};
            if (!name.isEmpty()) {
                o.insert(u"name"_s, name);
                o.insert(u"skus"_s, QJsonArray{name});
            }
            return o;
        };
        // Builds one opening stock entry; cost_price is in hundredths, so 200 later shows as 2.00.
        auto stock = [](const QString &wh, const QString &name, double n, double cost) {
            return QJsonObject{
                {u"warehouse_id"_s, wh}, {u"name"_s, name}, {u"stock_num"_s, n}, {u"cost_price"_s, cost}};
        };
        // 可乐 has a 12-bottle case. Opening stock is 100 bottles in 东仓 at 200 and 10.5 in 西仓 at
        // 220, which are the figures the goods page sums.
        cola = call(u"goods/saveGoods"_s,
            {{u"goods_id"_s, u""_s}, {u"name"_s, u"可乐"_s}, {u"code"_s, u"KL-1"_s}, {u"unit"_s, u"瓶"_s},
                {u"cids"_s, QJsonArray{drinks}},
                {u"unit_list"_s,
                    QJsonArray{QJsonObject{{u"unit"_s, u"瓶"_s}, {u"scale"_s, 1}},
                        QJsonObject{{u"unit"_s, u"箱"_s}, {u"scale"_s, 12}}}},
                {u"sku_datas"_s, QJsonArray{sku({}, u"瓶"_s, 350), sku({}, u"箱"_s, 4000)}},
                {u"stock_datas"_s, QJsonArray{stock(east, {}, 100, 200), stock(west, {}, 10.5, 220)}}, {u"state"_s, 1}})
                   .data()
                   .toString();
        // Only 红/S gets opening stock (8 at 2500), so 红/M has no stock row and the detail page
        // shows three rows rather than four.
        shirt = call(u"goods/saveGoods"_s,
            {{u"goods_id"_s, u""_s}, {u"name"_s, u"T恤"_s}, {u"code"_s, u"TX-1"_s}, {u"unit"_s, u"件"_s},
                {u"cids"_s, QJsonArray{clothes}},
                {u"unit_list"_s, QJsonArray{QJsonObject{{u"unit"_s, u"件"_s}, {u"scale"_s, 1}}}},
                {u"spec_list"_s,
                    QJsonArray{QJsonObject{{u"name"_s, u"颜色"_s}, {u"values"_s, QJsonArray{u"红"_s}}},
                        QJsonObject{{u"name"_s, u"尺码"_s}, {u"values"_s, QJsonArray{u"S"_s, u"M"_s}}}}},
                {u"sku_datas"_s, QJsonArray{sku(u"红/S"_s, u"件"_s, 5000), sku(u"红/M"_s, u"件"_s, 5000)}},
                {u"stock_datas"_s, QJsonArray{stock(east, u"红/S"_s, 8, 2500)}}, {u"state"_s, 1}})
                    .data()
                    .toString();
        store = call(u"store/saveStore"_s,
            {{u"name"_s, u"客户甲"_s}, {u"contact"_s, u"王五"_s}, {u"telephone"_s, u"13800000000"_s}})
                    .data()
                    .toString();
        // 2 箱 shipped from 东仓; 5 瓶 approved, still to ship.
        return sell(2, u"箱"_s, 4000, true) && sell(5, u"瓶"_s, 350, false) && !cola.isEmpty() && !shirt.isEmpty();
    }

    // Saves one sale of 可乐 to the store, approves it, and ships it from 东仓 only when ship is set.
    // It returns false as soon as a step fails, so an unshipped sale stays approved and holds
    // stock.
    bool sell(double count, const QString &unit, double price, bool ship)
    {
        // For the shipped sale this is 2 × 4000 = 8000, which the movement list shows as 80.00.
        const double total = count * price;
        const QJsonObject line{{u"goods_id"_s, cola}, {u"goods_name"_s, u"可乐"_s}, {u"goods_unit"_s, unit},
            {u"goods_cnt"_s, count}, {u"goods_price"_s, price}, {u"total_money"_s, total},
            {u"goods_ori_price"_s, price}, {u"total_ori_money"_s, total}, {u"goods_rate"_s, 100}};
        // Static, so the number keeps counting across every Run in the process and each saved
        // order gets a different orders_no.
        static int seq = 0;
        const QJsonObject order{{u"orders_no"_s, QString(u"XSD2026121310000"_s + QString::number(++seq))},
            {u"orders_date"_s, 1772500000000.0}, {u"orders_type"_s, 1}, {u"receiver_id"_s, store},
            {u"receiver"_s, QJsonObject{{u"_id"_s, store}, {u"name"_s, u"客户甲"_s}}},
            {u"orders_goods"_s, QJsonArray{line}}, {u"goods_total_count"_s, count}, {u"goods_original_money"_s, total},
            {u"goods_discount_money"_s, 0}, {u"goods_total_money"_s, total}, {u"orders_discount_money"_s, 0},
            {u"orders_extend_fee"_s, 0}, {u"orders_total_money"_s, total}};
        // sureOk is sent with the save; the returned data is the new order id used for approval
        // and shipping.
        const CallResult saved
            = call(u"orders/saveOrders"_s, {{u"ordersId"_s, u""_s}, {u"data"_s, order}, {u"sureOk"_s, true}});
        const QString id = saved.data().toString();
        if (!saved.ok || !call(u"orders/approvedOrders"_s, {{u"ordersId"_s, id}}).ok)
            return false;
        // The short circuit skips outStock for ship == false and reports success.
        return !ship || call(u"orders/outStock"_s, {{u"ordersId"_s, id}, {u"warehouseId"_s, east}}).ok;
    }
};

// The text a page shows in column `key` of the row whose goods is `name`.
QString cell(ListPage *page, const QString &name, const QString &key, int nth = 0)
{
    // Looks up the column once, then walks the rows in model order comparing the raw goods name,
    // not the displayed text.
    const int c = page->model()->findColumn(key);
    for (int r = 0; r < page->model()->rowCount(); ++r) {
        // Post-decrement makes nth count matches: nth = 1 skips the first row for that goods and
        // returns the second.
        if (page->model()->row(r).value(u"name"_s).toString() == name && nth-- == 0)
            return page->model()->data(page->model()->index(r, c)).toString();
    }
    // A visible marker instead of an empty string, so a missing row fails a compare against an
    // expected empty cell.
    return u"<no row>"_s;
}

} // namespace

class TestStock : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Toasts are cleared after each test so that a toast check cannot see a message left by an
    // earlier test.
    void cleanup() { ClientRun::clearToasts(); }

    void stockPerGoods()
    {
        Run run;
        QVERIFY(run.startAndBook());
        auto *page = run.openPage<StockGoods>(u"/stock/stock-goods"_s);
        QVERIFY(page);
        // Two goods rows, one per goods, not one per warehouse or size.
        QTRY_COMPARE(page->model()->rowCount(), 2);
        // The all-categories entry plus 饮料 and 服装.
        QTRY_COMPARE(page->categories()->count(), 3);
        QCOMPARE(page->categories()->item(0)->text(), u"全部分类"_s);
        // 100 + 10.5 - 24 瓶; 5 held by the approved order; cost (76 x 2 + 10.5 x 2.2) yuan.
        QCOMPARE(cell(page, u"可乐"_s, u"name"_s), u"可乐\nNo：KL-1"_s);
        QCOMPARE(cell(page, u"可乐"_s, u"unit"_s), u"瓶"_s);
        // 100 + 10.5 − 2 × 12 shipped bottles = 86.5.
        QCOMPARE(cell(page, u"可乐"_s, u"remain_count"_s), u"86.5"_s);
        QCOMPARE(cell(page, u"可乐"_s, u"holding_count"_s), u"5"_s);
        // Remaining minus held: 86.5 − 5 = 81.5.
        QCOMPARE(cell(page, u"可乐"_s, u"stock_num"_s), u"81.5"_s);
        QCOMPARE(cell(page, u"可乐"_s, u"cost_amount"_s), u"175.10"_s);
        // 86.5 bottles at 3.50 each.
        QCOMPARE(cell(page, u"可乐"_s, u"sales_amount"_s), u"302.75"_s);
        // 42.16% matches (302.75 − 175.10) / 302.75 = 127.65 / 302.75.
        QCOMPARE(cell(page, u"可乐"_s, u"profit_rate"_s), u"42.16%"_s);
        // Two properties: one line each.
        QCOMPARE(cell(page, u"T恤"_s, u"spec"_s), u"颜色：红\n尺码：S/M"_s);
        ClientRun::shot(run.app->window(), u"stock-goods"_s);

        // A category narrows the list from page 1; "全部分类" sends an empty cid again.
        QTest::mouseClick(page->categories()->viewport(), Qt::LeftButton, {},
            page->categories()->visualItemRect(page->categories()->item(1)).center());
        // Item 1 is the first real category; the click sets cid before any reload.
        QCOMPARE(page->query().value(u"cid"_s).toString(), run.drinks);
        QTRY_COMPARE(page->model()->rowCount(), 1);
        QTest::mouseClick(page->categories()->viewport(), Qt::LeftButton, {},
            page->categories()->visualItemRect(page->categories()->item(0)).center());
        QCOMPARE(page->query().value(u"cid"_s).toString(), QString());
        // Going back to all categories also returns to page 1.
        QCOMPARE(page->pageNo(), 1);
        QTRY_COMPARE(page->model()->rowCount(), 2);

        // One warehouse: its own count and cost, nothing held.
        page->warehouse()->setValue(run.west);
        Q_EMIT page->warehouse()->change(run.west);
        QTRY_COMPARE(page->model()->rowCount(), 1);
        QCOMPARE(cell(page, u"可乐"_s, u"remain_count"_s), u"10.5"_s);
        QCOMPARE(cell(page, u"可乐"_s, u"holding_count"_s), u"0"_s);
        // 西仓's own cost of 220 in hundredths.
        QCOMPARE(cell(page, u"可乐"_s, u"cost_price"_s), u"2.20"_s);
    }

    void stockPerSkuAndWarehouse()
    {
        Run run;
        QVERIFY(run.startAndBook());
        auto *page = run.openPage<StockGoodsDetail>(u"/stock/stock-goodsDetail-query"_s);
        QVERIFY(page);
        // Two 可乐 rows, one per warehouse, and the one T恤 size with stock.
        QTRY_COMPARE(page->model()->rowCount(), 3);
        QCOMPARE(cell(page, u"T恤"_s, u"skuInfo"_s), u"红/S"_s);
        QCOMPARE(cell(page, u"T恤"_s, u"remain_count"_s), u"8"_s);
        QCOMPARE(cell(page, u"T恤"_s, u"cost_price"_s), u"25.00"_s);
        QCOMPARE(cell(page, u"T恤"_s, u"warehouseInfo"_s), u"东仓"_s);
        // Row order between the two warehouses is not fixed, so both names are gathered and sorted
        // before comparing.
        QStringList colaWarehouses{
            cell(page, u"可乐"_s, u"warehouseInfo"_s), cell(page, u"可乐"_s, u"warehouseInfo"_s, 1)};
        colaWarehouses.sort();
        QCOMPARE(colaWarehouses, (QStringList{u"东仓"_s, u"西仓"_s}));
        ClientRun::shot(run.app->window(), u"stock-goods-detail"_s);

        auto *search = page->findChild<QLineEdit *>(u"filter_keyword"_s);
        ClientRun::typeInto(search, u"s"_s);
        // The search runs on Return; lowercase "s" leaves only the shirt's 红/S row.
        QTest::keyClick(search, Qt::Key_Return);
        QTRY_COMPARE(page->model()->rowCount(), 1);
        QCOMPARE(cell(page, u"T恤"_s, u"skuInfo"_s), u"红/S"_s);
    }

    void movementStream()
    {
        Run run;
        QVERIFY(run.startAndBook());
        auto *page = run.openPage<StockStream>(u"/stock/stock-stream"_s);
        QVERIFY(page);
        // The stream page opens with twelve rows a page, newest first.
        QCOMPARE(page->query().value(u"pageSize"_s).toInt(), 12);
        QCOMPARE(page->query().value(u"sord"_s).toString(), u"desc"_s);
        // Openings: 可乐 in two warehouses and the shirt; the shipment.
        QTRY_VERIFY(page->model()->rowCount() >= 3);
        const int all = page->model()->rowCount();
        const QJsonObject newest = page->model()->row(0);
        // With the newest first, row 0 is the shipment, and its opt_type is negative.
        QCOMPARE(newest.value(u"opt_type"_s).toInt(), -1);
        const int kind = page->model()->findColumn(u"opt_type"_s);
        QCOMPARE(page->model()->data(page->model()->index(0, kind)).toString(), u"销售出库\n◎ 客户甲"_s);
        QCOMPARE(page->model()->data(page->model()->index(0, page->model()->findColumn(u"orders_goods"_s))).toString(),
            u"x1"_s);
        // The 8000 of the two shipped cases, in hundredths.
        QCOMPARE(page->model()->data(page->model()->index(0, page->model()->findColumn(u"total_price"_s))).toString(),
            u"80.00"_s);
        ClientRun::shot(run.app->window(), u"stock-stream"_s);

        // Filters wait for "查 询".
        page->direction()->setValue(1);
        // The wait shows that setting the direction alone does not reload.
        QTest::qWait(400);
        QCOMPARE(page->model()->rowCount(), all);
        QTest::mouseClick(page->findChild<QPushButton *>(u"search"_s), Qt::LeftButton);
        // Direction 1 drops exactly the one negative record, the shipment, and every row left has
        // opt_type ≥ 0.
        QTRY_COMPARE(page->model()->rowCount(), all - 1);
        for (const QJsonObject &r : page->model()->rows())
            QVERIFY(r.value(u"opt_type"_s).toInt() >= 0);

        // "详情" opens the record's page.
        const QString id = page->model()->row(0).value(u"_id"_s).toString();
        QTest::mouseClick(ClientRun::rowButton(page, 0, u"详情"_s), Qt::LeftButton);
        QTRY_COMPARE(run.currentPath(), u"/stock/stock-orders-detail/"_s + id);
    }

    // "作废" goes to those the back end lets void the record: stock-into or
    // stock-manage, and for opening stock stock-manage alone.
    void voidOffered_data()
    {
        QTest::addColumn<int>("optType");
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<bool>("offered");
        const QStringList reader{u"stock-query"_s, u"stock-stream"_s};
        // Read-only codes never offer voiding, even on a stockable type.
        QTest::newRow("reader") << 9 << 1 << reader << false;
        QTest::newRow("stock-into") << 9 << 1 << QStringList{u"stock-into"_s} << true;
        QTest::newRow("stock-manage") << 1 << 1 << QStringList{u"stock-manage"_s} << true;
        // An opening record (opt_type 0) needs stock-manage; stock-into alone is not enough.
        QTest::newRow("opening, stock-into") << 0 << 1 << QStringList{u"stock-into"_s} << false;
        QTest::newRow("opening, stock-manage") << 0 << 1 << QStringList{u"stock-manage"_s} << true;
        // A record whose state is already −1 is never offered again.
        QTest::newRow("voided") << 9 << -1 << QStringList{u"stock-into"_s} << false;
    }

    void voidOffered()
    {
        QFETCH(int, optType);
        QFETCH(int, state);
        QFETCH(QStringList, codes);
        QFETCH(bool, offered);
        // Only the three fields mayVoid reads; the id's value does not matter here.
        const QJsonObject record{{u"_id"_s, u"r"_s}, {u"opt_type"_s, optType}, {u"state"_s, state}};
        QCOMPARE(StockOrdersDetail::mayVoid(record, testing::memberWith(codes)), offered);
    }

    // From the movement list to a record's page: its head and lines; voided
    // from there, it closes. A record that cannot be read closes its page.
    void recordDetail()
    {
        Run run;
        QVERIFY(run.startAndBook());
        auto *list = run.openPage<StockStream>(u"/stock/stock-stream"_s);
        QVERIFY(list);
        QTRY_VERIFY(list->model()->rowCount() >= 3);
        // The loop keeps overwriting row, so it ends on the last row whose first line is the
        // shirt; −1 means none was found.
        int row = -1;
        for (int r = 0; r < list->model()->rowCount(); ++r) {
            if (list->model()->row(r).value(u"orders_goods"_s)[0][u"goods_name"_s].toString() == u"T恤"_s)
                row = r;
        }
        QVERIFY(row >= 0);
        const QJsonObject listed = list->model()->row(row);
        const QString id = listed.value(u"_id"_s).toString();
        QTest::mouseClick(ClientRun::rowButton(list, row, u"详情"_s), Qt::LeftButton);
        QTRY_COMPARE(run.currentPath(), u"/stock/stock-orders-detail/"_s + id);
        auto *page = qobject_cast<StockOrdersDetail *>(run.currentPage());
        QVERIFY(page);
        // The record loads asynchronously, so the head and lines are read only once it is
        // non-empty.
        QTRY_VERIFY_WITH_TIMEOUT(!page->record().isEmpty(), 15000);
        const QString head = page->head()->info()->text();
        QVERIFY(head.contains(listed.value(u"opt_no"_s).toString()));
        QVERIFY(head.contains(u"所属仓库：东仓"_s));
        QVERIFY(head.contains(u"变动类型：初始化库存"_s));
        // 8 红/S at a cost of 25.00, and the sum row.
        JsonTableModel *lines = page->lines()->model();
        // One goods line plus the sum row.
        QCOMPARE(lines->rowCount(), 2);
        auto text = [&](int r, const QString &key) {
            return lines->data(lines->index(r, lines->findColumn(key))).toString();
        };
        QVERIFY(text(0, u"goods_name"_s).startsWith(u"T恤"_s));
        QCOMPARE(text(0, u"goods_cnt"_s), u"8"_s);
        QCOMPARE(text(0, u"goods_price"_s), u"25.00"_s);
        // 8 × 25.00.
        QCOMPARE(text(0, u"total_money"_s), u"200.00"_s);
        QCOMPARE(page->lines()->moneySum(), u"200.00"_s);
        // The boss holds every code, and an opening record is voidable with stock-manage.
        QVERIFY(page->voidButton()->isVisibleTo(page));
        ClientRun::shot(run.app->window(), u"stockordersdetail"_s);

        page->voidButton()->click();
        ConfirmBox *box = nullptr;
        QTRY_VERIFY((box = ClientRun::openConfirmBox()));
        QCOMPARE(box->text(), u"确定要作废该单据？"_s);
        box->accept();
        QTRY_VERIFY_WITH_TIMEOUT(ClientRun::toasts().contains(u"操作成功!"_s), 15000);
        // After a successful void the page closes itself, so the path no longer starts with the
        // detail prefix.
        QTRY_VERIFY(!run.currentPath().startsWith(u"/stock/stock-orders-detail/"_s));
        // Read straight from the back end: state −1 marks the record voided.
        QCOMPARE(run.call(u"stock/getStockOrders"_s, {{u"ordersId"_s, id}}).dataObject().value(u"state"_s).toInt(), -1);

        // An id that reads no record; the page opened for it is expected to leave its own path.
        run.openPage<StockOrdersDetail>(u"/stock/stock-orders-detail/"_s + QString(24, u'0'));
        QTRY_VERIFY_WITH_TIMEOUT(!run.currentPath().startsWith(u"/stock/stock-orders-detail/"_s), 15000);
    }

    void costHiddenFromClerk()
    {
        Run run;
        QVERIFY(run.startAndBook());
        // Signs out the boss first, so the clerk's codes alone shape the pages.
        QVERIFY(run.signOut() && run.signIn(u"clerk"_s));
        auto *page = run.openPage<StockGoods>(u"/stock/stock-goods"_s);
        QVERIFY(page);
        QTRY_COMPARE(page->model()->rowCount(), 2);
        QCOMPARE(cell(page, u"可乐"_s, u"remain_count"_s), u"86.5"_s);
        // Cost and margin are blanked, while counts and sales value stay.
        QCOMPARE(cell(page, u"可乐"_s, u"cost_price"_s), QString());
        QCOMPARE(cell(page, u"可乐"_s, u"profit_rate"_s), QString());
        QCOMPARE(cell(page, u"可乐"_s, u"sales_amount"_s), u"302.75"_s);
        // Without stock-into the booking button is not created at all.
        QVERIFY(!page->findChild<QPushButton *>(u"stockInto"_s));

        // What the openings came in at is a cost: their amounts stay empty
        // on the movement list and the record's page; the sale shows its own.
        auto *stream = run.openPage<StockStream>(u"/stock/stock-stream"_s);
        QVERIFY(stream);
        QTRY_VERIFY(stream->model()->rowCount() >= 3);
        const int money = stream->model()->findColumn(u"total_price"_s);
        int opening = -1;
        for (int r = 0; r < stream->model()->rowCount(); ++r) {
            const QString shown = stream->model()->data(stream->model()->index(r, money)).toString();
            // Only the shipment (opt_type −1) shows an amount; every other row must be empty, and
            // the last such row is kept for the detail check.
            if (stream->model()->row(r).value(u"opt_type"_s).toInt() == -1) {
                QCOMPARE(shown, u"80.00"_s);
            } else {
                QCOMPARE(shown, QString());
                opening = r;
            }
        }
        QVERIFY(opening >= 0);
        ClientRun::shot(run.app->window(), u"stock-stream-clerk"_s);
        QTest::mouseClick(ClientRun::rowButton(stream, opening, u"详情"_s), Qt::LeftButton);
        StockOrdersDetail *detail = nullptr;
        QTRY_VERIFY((detail = qobject_cast<StockOrdersDetail *>(run.currentPage())));
        QTRY_VERIFY_WITH_TIMEOUT(!detail->record().isEmpty(), 15000);
        JsonTableModel *lines = detail->lines()->model();
        QVERIFY(lines->rowCount() >= 2);
        // Price and line total of the first line are blanked, while the count below is still
        // shown.
        for (const QString &key : {u"goods_price"_s, u"total_money"_s})
            QCOMPARE(lines->data(lines->index(0, lines->findColumn(key))).toString(), QString());
        QVERIFY(!lines->data(lines->index(0, lines->findColumn(u"goods_cnt"_s))).toString().isEmpty());
        QCOMPARE(detail->lines()->moneySum(), QString());
        // The clerk may not book stock in, so may not void a record either.
        QVERIFY(!detail->voidButton()->isVisibleTo(detail));
        ClientRun::shot(run.app->window(), u"stockordersdetail-clerk"_s);
    }
};

QTEST_MAIN(TestStock)
#include "tst_stock.moc"
