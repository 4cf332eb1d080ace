// The catalogue pages and goods pickers in the whole client, offscreen, on
// the embedded back end with a temporary SQLite file.
#include "client/kit/cascader.h"
#include "client/kit/dragtree.h"
#include "client/kit/drawer.h"
#include "client/kit/form.h"
#include "client/kit/jsontablemodel.h"
#include "client/kit/messagebox.h"
#include "client/nav/dictionaryactions.h"
#include "client/nav/session.h"
#include "client/pages/catalogue/dictionarypage.h"
#include "client/pages/catalogue/goodscreate.h"
#include "client/pages/catalogue/goodslist.h"
#include "client/pages/catalogue/goodsmultispecdialog.h"
#include "client/pages/catalogue/goodsmultiunitdialog.h"
#include "client/pages/catalogue/goodsprops.h"
#include "client/pages/catalogue/goodspropsdialog.h"
#include "client/pickers/auxgoodsselectdialog.h"
#include "client/pickers/auxgoodsselecter.h"
#include "client/pickers/auxgoodsskudialog.h"
#include "client/state/store.h"
#include "tests/client/fixture/clientrun.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using mercavo::testing::ClientRun;

namespace {

// Each test builds its own Started, so every test gets a fresh company, user and back end. ok is
// false when either start or sign-in fails, and each test checks it before doing anything else.
// Because `&&` short-circuits, signIn is not tried after a failed start. The window is resized
// only when the client came up.
struct Started {
    ClientRun run;
    QString companyId;
    bool ok = false;
    Started()
    {
        // The company and its user are created before start is called.
        companyId = run.createCompany(u"甲公司"_s, u"boss"_s);
        ok = run.start() && run.signIn(u"boss"_s);
        if (ok)
            run.app->window()->resize(1400, 860);
    }
};

// Types a name into a dictionary page's row editor and confirms it.
bool addByPage(ClientRun &run, DictionaryPage *page, const QString &name, const QString &parentId = {})
{
    // An empty parentId is what the top-level calls pass. When addRow yields no editor, the helper
    // gives up and reports false before typing anything.
    page->addRow(parentId);
    if (!page->editor())
        return false;
    page->editor()->setText(name);
    // The spy is attached before confirmEdit, so a loaded signal emitted during the confirm itself
    // is still counted.
    QSignalSpy loaded(page, &DictionaryPage::loaded);
    page->confirmEdit();
    // Waits up to 15 s for the page to reload and then for the client to go idle. If either wait
    // times out, the helper returns false.
    return loaded.wait(15000) && run.waitIdle();
}

// Scans the records in order and returns the `_id` of the first one whose field equals the name.
// It returns an empty string when none matches.
QString idByName(const QList<QJsonObject> &records, const QString &key, const QString &name)
{
    for (const QJsonObject &r : records)
        if (r.value(key).toString() == name)
            return r.value(u"_id"_s).toString();
    return {};
}

// Collects one field from each element. Non-object elements, or objects without the key, add an
// empty string rather than being skipped.
QStringList names(const QJsonArray &list, const QString &key = u"name"_s)
{
    QStringList out;
    for (const QJsonValue &v : list)
        out.append(v.toObject().value(key).toString());
    return out;
}

} // namespace

class TestCatalogue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs after every test function. It stops toasts raised by one test from satisfying a later
    // test's toasts().contains check.
    void cleanup() { ClientRun::clearToasts(); }

    void dictionaryFallsBackToTheDefaultUnits()
    {
        Started s;
        QVERIFY(s.ok);
        Store &store = *s.run.ctx().store;
        // The built-in units are compared as a whole list, so both their order and their count of
        // fourteen are checked.
        const QStringList defaults{u"箱"_s, u"个"_s, u"听"_s, u"包"_s, u"件"_s, u"只"_s, u"条"_s, u"桶"_s, u"瓶"_s,
            u"块"_s, u"套"_s, u"盒"_s, u"张"_s, u"卷"_s};
        // The unit page of a company without units shows and hands on nothing…
        auto *units = s.run.openPage<DictionaryPage>(u"/goods/goods-units"_s);
        QVERIFY(units);
        // Neither the page nor goodsUnits holds the built-in units. They appear only in unitNames
        // once a load has run.
        QVERIFY(units->records().isEmpty());
        QVERIFY(store.dictionary().goodsUnits().isEmpty());
        // …while a load offers the fourteen built-in units, in order.
        std::optional<bool> done;
        // The optional stays empty until the callback runs, which separates "not finished" from
        // "finished with false". The third argument is passed as nullptr.
        loadGoodsUnits(store, *s.run.ctx().gateway, nullptr, [&](bool ok) { done = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 15000);
        QVERIFY(*done);
        QCOMPARE(store.dictionary().unitNames(), defaults);

        // Adding a unit through the page puts it in the store's list at once.
        QVERIFY(addByPage(s.run, units, u"千克"_s));
        QCOMPARE(names(store.dictionary().goodsUnits()), QStringList{u"千克"_s});
        done.reset();
        loadGoodsUnits(store, *s.run.ctx().gateway, nullptr, [&](bool ok) { done = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 15000);
        // Once the company has one unit of its own, unitNames offers only that unit and drops the
        // fourteen built-in ones.
        QCOMPARE(store.dictionary().unitNames(), QStringList{u"千克"_s});

        // Properties: the system ones first, then the company's.
        done.reset();
        // The company has no properties of its own here, so the four names are all that the load
        // supplies.
        loadGoodsProps(store, *s.run.ctx().gateway, nullptr, [&](bool ok) { done = ok; });
        QTRY_VERIFY_WITH_TIMEOUT(done.has_value(), 15000);
        QCOMPARE(names(store.dictionary().goodsProps()), (QStringList{u"尺码"_s, u"颜色"_s, u"重量"_s, u"大小"_s}));

        // A company switch or sign-out empties both lists (not the defaults).
        store.goodsCache().storeGoods(QJsonObject{{u"_id"_s, u"g"_s}});
        s.run.ctx().session->clearCompanyData();
        QVERIFY(store.dictionary().goodsUnits().isEmpty());
        QVERIFY(store.dictionary().goodsProps().isEmpty());
        QCOMPARE(store.goodsCache().goodsCount(), 0);
    }

    void categoryTreeEditsInPlace()
    {
        Started s;
        QVERIFY(s.ok);
        auto *page = s.run.openPage<DictionaryPage>(u"/goods/goods-category"_s);
        QVERIFY(page);
        // Confirming an untouched new row sends nothing; cancelling removes it.
        QSignalSpy calls(s.run.app->gateway(), &Gateway::callFinished);
        page->addRow();
        page->confirmEdit();
        QTest::qWait(50);
        QVERIFY(calls.isEmpty());
        // Cancelling removes the unsaved row and also clears editingId.
        page->cancelEdit();
        QVERIFY(page->records().isEmpty());
        QVERIFY(page->editingId().isEmpty());

        QVERIFY(addByPage(s.run, page, u"饮料"_s));
        QVERIFY(addByPage(s.run, page, u"日化"_s));
        const QString drinks = idByName(page->records(), u"name"_s, u"饮料"_s);
        QVERIFY(addByPage(s.run, page, u"碳酸饮料"_s, drinks));
        QVERIFY(addByPage(s.run, page, u"果汁"_s, drinks));
        // There are two top-level categories and two children under 饮料. Adding a child leaves its
        // parent expanded.
        QCOMPARE(page->tree()->siblingIds(QString()).size(), 2);
        QCOMPARE(page->tree()->siblingIds(drinks).size(), 2);
        QVERIFY(page->tree()->itemById(drinks)->isExpanded());
        ClientRun::shot(s.run.app->window(), u"category-tree"_s);

        // Dragging within a level renumbers it; across levels is refused once.
        const QString juice = idByName(page->records(), u"name"_s, u"果汁"_s);
        const QString soda = idByName(page->records(), u"name"_s, u"碳酸饮料"_s);
        const QString daily = idByName(page->records(), u"name"_s, u"日化"_s);
        // Juice sits under 饮料 and daily is top-level, so this move crosses levels. moveNode
        // returns false and nothing is sent.
        QVERIFY(!page->tree()->moveNode(juice, daily, DragTree::DropPosition::Before));
        // The spy is attached before the move, because the reload it starts is what the wait below
        // catches.
        QSignalSpy loaded(page, &DictionaryPage::loaded);
        // Dropping juice before soda stays inside 饮料. The order becomes juice then soda, and a
        // toast confirms the new order.
        QVERIFY(page->tree()->moveNode(juice, soda, DragTree::DropPosition::Before));
        QVERIFY(loaded.wait(15000));
        QTRY_VERIFY(ClientRun::toasts().contains(u"分类顺序调整完成"_s));
        QCOMPARE(page->tree()->siblingIds(drinks), (QStringList{juice, soda}));

        // Deleting a sub-category takes it off the screen without a new read.
        page->deleteRow(juice);
        ConfirmBox *box = nullptr;
        QTRY_VERIFY((box = ClientRun::openConfirmBox()) != nullptr);
        QCOMPARE(box->text(), u"确定要删除该分类？"_s);
        // The spy is attached before the confirm. A count of zero after idle shows the tree was
        // updated in place rather than reloaded.
        QSignalSpy reads(page, &DictionaryPage::loaded);
        box->confirmButton()->click();
        QVERIFY(s.run.waitIdle());
        QCOMPARE(page->tree()->siblingIds(drinks), QStringList{soda});
        QCOMPARE(reads.count(), 0);
    }

    void pagesAndDialogsRender()
    {
        Started s;
        QVERIFY(s.ok);
        auto *editor = s.run.openPage<GoodsCreate>(u"/goods/goods-create?t=1"_s);
        QVERIFY(editor);
        // Saving an empty form is refused, and the three required fields each carry their own
        // error.
        editor->save();
        QCOMPARE(editor->baseForm()->errorText(u"name"_s), u"请填写商品名称"_s);
        QCOMPARE(editor->baseForm()->errorText(u"unit"_s), u"请选择商品单位"_s);
        QCOMPARE(editor->baseForm()->errorText(u"cids"_s), u"请选择商品分类"_s);
        ClientRun::shot(s.run.app->window(), u"goodscreate-refused"_s);

        // The dialog offers 个, 箱 and 包 with 个 as the base unit and one line for 箱 = 12. The added
        // line is empty, so confirm marks only that second line.
        GoodsMultiUnitDialog units({u"个"_s, u"箱"_s, u"包"_s}, u"个"_s, {{u"箱"_s, u"12"_s}}, s.run.app->window());
        units.addLine();
        units.show();
        units.confirm();
        QCOMPARE(units.lineErrors(), (QStringList{QString(), u"请选择辅助单位"_s}));
        // A rate of 1 is refused, with its own message.
        units.setLine(1, u"包"_s, u"1"_s);
        units.confirm();
        QCOMPARE(units.lineErrors().at(1), u"换算数量不能为1"_s);
        units.addLine();
        // Only two units besides the base 个 are on offer, and the two lines already use 箱 and 包.
        // After this addLine, the add button is disabled.
        QVERIFY(!units.addLineButton()->isEnabled());
        ClientRun::shot(&units, u"unitdialog"_s);

        editor->openSpecDialog();
        QVERIFY(s.run.waitIdle());
        // The company has no properties of its own, so the first dictionary property here is the
        // first system one.
        const QJsonObject size = s.run.ctx().store->dictionary().goodsProps().first().toObject();
        // The same dictionary property is added twice but counted once. Together with the named
        // 材质, two properties remain.
        editor->specDialog()->addDictionaryProp(size);
        editor->specDialog()->addDictionaryProp(size);
        editor->specDialog()->addNamedProp(u"材质"_s);
        QCOMPARE(editor->specDialog()->props().size(), 2);
        QTest::qWait(400);
        ClientRun::shot(s.run.app->window(), u"specdrawer"_s);
        // Neither property has a value yet, so submit is refused with a toast.
        editor->specDialog()->submit();
        QTRY_VERIFY(ClientRun::toasts().contains(u"每个规格下至少填写一个具体规格"_s));
        editor->specDialog()->drawer()->close();

        // The SKU chooser: an open property refuses; contradicting SKUs are
        // logged, not shown.
        AuxGoodsSkuDialog chooser(s.run.ctx(), s.run.app->window());
        chooser.setEnableOk(true);
        const QJsonObject red{
            {u"name"_s, u"红"_s}, {u"skus"_s, QJsonArray{u"红"_s}}, {u"unit"_s, u"个"_s}, {u"price"_s, 150}};
        // cola lists the same SKU row, red, twice. Its price is 150, and its unit list has 箱 at a
        // scale of 12.
        QJsonObject cola{{u"_id"_s, u"g"_s}, {u"name"_s, u"可乐"_s}, {u"unit"_s, u"个"_s},
            {u"unit_list"_s,
                QJsonArray{QJsonObject{{u"unit"_s, u"个"_s}, {u"scale"_s, 1}},
                    QJsonObject{{u"unit"_s, u"箱"_s}, {u"scale"_s, 12}}}},
            {u"spec_list"_s, QJsonArray{QJsonObject{{u"name"_s, u"颜色"_s}, {u"values"_s, QJsonArray{u"红"_s}}}}},
            {u"sku_datas"_s, QJsonArray{red, red}}};
        QJsonArray confirmed;
        chooser.open(cola, [&](const QJsonArray &c) { confirmed = c; });
        // Confirming before a unit and a value are chosen raises a toast and passes nothing to the
        // callback.
        chooser.confirmChoice();
        QTRY_VERIFY(ClientRun::toasts().contains(u"请选择单位及规格"_s));
        // The toasts are cleared so the isEmpty check below only sees what the two choices raise.
        ClientRun::clearToasts();
        // The log count is taken before choosing, so exactly one new entry can be checked.
        const qsizetype logged = s.run.ctx().store->errorLogs().size();
        chooser.chooseUnit(u"箱"_s);
        chooser.chooseValue(0, u"红"_s);
        // Choosing 箱 and 红 adds one error-log entry with this prefix. It raises no toast and
        // leaves the chooser open.
        QCOMPARE(s.run.ctx().store->errorLogs().size(), logged + 1);
        QVERIFY(s.run.ctx().store->errorLogs().last().message.startsWith(u"4.2发现异常"_s));
        QVERIFY(ClientRun::toasts().isEmpty());
        QVERIFY(chooser.isVisible());
        ClientRun::shot(&chooser, u"skuchooser"_s);
        chooser.cancelChoice();

        auto *props = s.run.openPage<GoodsProps>(u"/goods/goods-props"_s);
        QVERIFY(props);
        // The four rows match the four properties the load returned above.
        QCOMPARE(props->model()->rowCount(), 4);
        // Submitting an empty dialog is refused with a toast for the missing name.
        props->dialog()->openEmpty();
        props->dialog()->submit();
        QTRY_VERIFY(ClientRun::toasts().contains(u"属性名称不能为空"_s));
        props->dialog()->nameInput()->setText(u"材质"_s);
        props->dialog()->setRowValue(0, u"棉"_s);
        // The two value rows added after 棉 are left blank. The saved property keeps only 棉.
        props->dialog()->addValueRow();
        props->dialog()->addValueRow();
        QTest::qWait(400);
        ClientRun::shot(s.run.app->window(), u"propsdrawer"_s);
        // The spy is attached before submit, so the page's reload after the save is caught.
        QSignalSpy loaded(props, &GoodsProps::loaded);
        props->dialog()->submit();
        QVERIFY(loaded.wait(15000));
        // The new property is added as the fifth row, after the four system rows.
        QCOMPARE(props->model()->rowCount(), 5);
        QCOMPARE(props->model()->row(4).value(u"values"_s).toArray(), QJsonArray{u"棉"_s});
        ClientRun::shot(s.run.app->window(), u"props"_s);
    }

    // Category, unit and brand through their pages, supplier and warehouse
    // through their actions, then a goods of two properties and two units
    // with opening stock through the editor: it shows in the list and in both
    // pickers with its stock.
    void goodsFromEditorToPickers()
    {
        Started s;
        QVERIFY(s.ok);
        auto *categories = s.run.openPage<DictionaryPage>(u"/goods/goods-category"_s);
        QVERIFY(addByPage(s.run, categories, u"服装"_s));
        const QString cid = idByName(categories->records(), u"name"_s, u"服装"_s);
        auto *units = s.run.openPage<DictionaryPage>(u"/goods/goods-units"_s);
        QVERIFY(addByPage(s.run, units, u"件"_s));
        QVERIFY(addByPage(s.run, units, u"箱"_s));
        auto *brands = s.run.openPage<DictionaryPage>(u"/goods/goods-brand"_s);
        QVERIFY(addByPage(s.run, brands, u"星河"_s));
        // The supplier and the warehouse go straight through gateway calls. The warehouse's empty
        // id makes it a new one.
        QVERIFY(s.run.call(u"supplier/saveSupplier"_s, {{u"name"_s, u"华东纺织"_s}}).ok);
        QVERIFY(s.run.call(u"stock/saveWarehouse"_s, {{u"id"_s, QString()}, {u"name"_s, u"一号仓"_s}}).ok);

        auto *editor = s.run.openPage<GoodsCreate>(u"/goods/goods-create?t=2"_s);
        QVERIFY(editor);
        editor->findChild<QLineEdit *>(u"goodsName"_s)->setText(u"纯棉T恤"_s);
        editor->findChild<QLineEdit *>(u"goodsCode"_s)->setText(u"TX-001"_s);
        // The cascader takes a path of ids. Here the path has one element, the category just
        // created.
        editor->findChild<Cascader *>(u"goodsCategory"_s)->setValue({cid});
        editor->setBaseUnit(u"件"_s);
        editor->applyUnits(goodsdraft::buildUnits(u"件"_s, {{u"箱"_s, u"12"_s}}));
        editor->applyProps({QJsonObject{{u"name"_s, u"颜色"_s}, {u"values"_s, QJsonArray{u"红"_s, u"蓝"_s}}},
            QJsonObject{{u"name"_s, u"尺码"_s}, {u"values"_s, QJsonArray{u"S"_s, u"M"_s}}}});
        // Sets price 2.5 on every 件 row. Row 3 then gets its own 3.
        editor->bulkPrice(u"件"_s, u"price"_s, u"2.5"_s);
        editor->setPrice(3, u"price"_s, u"3"_s); // 蓝/M
        // Enabling 箱 adds one row per SKU, so there are 8 rows in all. Each new row starts at the
        // base price × 12. Row 4 is the 箱 row for 红/S: 2.5 × 12 = 30.00.
        editor->setUnitPriceEnabled(u"箱"_s, true);
        const QJsonArray skus = editor->draft().value(u"sku_datas"_s).toArray();
        QCOMPARE(skus.size(), 8);
        QCOMPARE(skus.at(4).toObject().value(u"price"_s).toString(), u"30.00"_s);

        // The warehouse for opening stock arrives asynchronously. Stock rows are edited only after
        // activeWarehouse is set.
        editor->setOpeningStock(true);
        QTRY_VERIFY_WITH_TIMEOUT(!editor->activeWarehouse().isEmpty(), 15000);
        editor->setStockValue(0, goodsdraft::StockField::Quantity, u"10"_s);
        editor->setStockValue(0, goodsdraft::StockField::CostPrice, u"1.2"_s);
        // Row 3 gets quantity 5 and amount 8, so its cost price is derived as 8 / 5 = 1.60.
        editor->setStockValue(3, goodsdraft::StockField::Quantity, u"5"_s);
        editor->setStockValue(3, goodsdraft::StockField::Amount, u"8"_s);
        QCOMPARE(editor->draft().value(u"stock_datas"_s).toArray().at(3).toObject().value(u"cost_price"_s).toString(),
            u"1.60"_s);
        ClientRun::shot(s.run.app->window(), u"goodscreate-filled"_s);
        // The spy is attached before save. The signal's first argument is the success flag. On
        // failure, the toasts are printed to show why.
        QSignalSpy saved(editor, &GoodsCreate::saveFinished);
        editor->save();
        QVERIFY(saved.wait(15000));
        QVERIFY2(saved.first().first().toBool(), qPrintable(ClientRun::toasts().join(u';')));
        QTRY_VERIFY(ClientRun::toasts().contains(u"保存成功"_s));
        // A successful save moves the client to the goods list.
        QTRY_COMPARE_WITH_TIMEOUT(s.run.currentPath(), u"/goods/goods-list"_s, 15000);
        QVERIFY(s.run.waitIdle());

        auto *list = qobject_cast<GoodsList *>(s.run.currentPage());
        QVERIFY(list);
        QCOMPARE(list->model()->rowCount(), 1);
        const QJsonObject row = list->model()->row(0);
        QCOMPARE(row.value(u"name"_s).toString(), u"纯棉T恤"_s);
        QCOMPARE(GoodsList::specText(row), u"颜色：红/蓝\n尺码：S/M"_s);
        const QString goodsId = row.value(u"_id"_s).toString();
        // The saved goods is also placed in the goods cache under its new id.
        QVERIFY(s.run.ctx().store->goodsCache().goods(goodsId).has_value());
        ClientRun::shot(s.run.app->window(), u"goodslist"_s);

        // The quick picker finds it and picks a SKU through the chooser.
        AuxGoodsSelecter quick(s.run.ctx(), s.run.app->window());
        // The search text is only part of the name 纯棉T恤 and still finds it.
        quick.search(u"T恤"_s);
        QTRY_COMPARE_WITH_TIMEOUT(quick.model()->rowCount(), 1, 15000);
        QSignalSpy change(&quick, &AuxGoodsSelecter::change);
        // The goods has properties, so picking the row opens the SKU dialog instead of emitting
        // change at once.
        quick.pickRow(0);
        QTRY_VERIFY(quick.skuDialog()->isVisible());
        quick.skuDialog()->chooseUnit(u"箱"_s);
        quick.skuDialog()->chooseValue(0, u"蓝"_s);
        quick.skuDialog()->chooseValue(1, u"M"_s);
        QCOMPARE(quick.skuDialog()->priceText(), u"¥36.00"_s); // 蓝/M: its own 箱 row, 3.00 × 12
        ClientRun::shot(quick.skuDialog(), u"skudialog"_s);
        quick.skuDialog()->confirmChoice();
        QTRY_COMPARE(change.count(), 1);
        // The chosen goods arrives as the signal's first argument. Its sku_id, assigned by the
        // save, is filled. The goods' code TX-001 is not carried.
        const QJsonObject picked = change.first().first().toJsonObject();
        QCOMPARE(picked.value(u"goodsId"_s).toString(), goodsId);
        QCOMPARE(picked.value(u"goods"_s).toObject().value(u"spec"_s).toString(), u"蓝/M"_s);
        QVERIFY(!picked.value(u"goods"_s).toObject().value(u"sku_id"_s).toString().isEmpty());
        QVERIFY(!picked.value(u"goods"_s).toObject().contains(u"code"_s));

        // The selection dialog lists it with its available stock in base units.
        AuxGoodsSelectDialog dialog(s.run.ctx(), s.run.app->window());
        QSignalSpy pageLoaded(&dialog, &AuxGoodsSelectDialog::pageLoaded);
        dialog.openDialog();
        QVERIFY(pageLoaded.wait(15000));
        QCOMPARE(dialog.model()->rowCount(), 1);
        // 15 is the opening quantity of row 0 (10) plus row 3 (5).
        QCOMPARE(dialog.model()->row(0).value(u"stock_num"_s).toDouble(), 15.0);
        // Categories arrive on their own call, beside the first page.
        QTRY_COMPARE_WITH_TIMEOUT(dialog.categories()->count(), 2, 15000);
        ClientRun::shot(&dialog, u"selectdialog"_s);
        // A negative quantity is accepted as the selected count. Committing 0 removes the goods
        // from the selection.
        dialog.commitQuantity(goodsId, u"-3"_s);
        QCOMPARE(dialog.selectedItems().size(), 1);
        QCOMPARE(dialog.selectedItems().first().toObject().value(u"goods_cnt"_s).toDouble(), -3.0);
        dialog.commitQuantity(goodsId, u"0"_s);
        QVERIFY(dialog.selectedItems().isEmpty());
        // The sign is kept, the value is cut to two decimals without rounding (1.239 becomes
        // 1.23), and the trailing non-digit is dropped.
        QCOMPARE(AuxGoodsSelectDialog::clipQuantity(u"-1.239x"_s), u"-1.23"_s);
    }
};

// QTEST_MAIN creates a QApplication, which the widgets built by these tests need.
QTEST_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
