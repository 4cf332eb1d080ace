// The warehouse page, its dialog and the warehouse picker, driven through
// the real client on its embedded back end. The page is also where the list
// skeleton (filters, paging, gated buttons, reloads) is checked.
#include "client/kit/form.h"
#include "client/kit/messagebox.h"
#include "client/kit/pagination.h"
#include "client/kit/remoteselect.h"
#include "client/pages/inventory/warehousedialog.h"
#include "client/pages/inventory/warehouselist.h"
#include "client/pickers/auxselectwarehouse.h"
#include "tests/client/fixture/clientrun.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using mercavo::testing::ClientRun;

namespace {

const QString ListPath = u"/stock/warehouse-list"_s;

// 甲公司 owned by boss; keeper may add and edit but not delete; viewer may only look.
struct Run : ClientRun {
    QString company;
    bool startAs(const QString &user)
    {
        company = createCompany(u"甲公司"_s, u"boss"_s);
        addMember(company, u"keeper"_s, {u"stock-warehouse"_s, u"stock-warehouse-create"_s});
        addMember(company, u"viewer"_s, {u"stock-warehouse-query"_s});
        return start() && signIn(user);
    }
    QString addWarehouse(const QString &name, const QString &remark = {})
    {
        // An empty id makes the back end create a warehouse; on failure an empty string comes
        // back, which the callers check.
        const CallResult r = call(u"stock/saveWarehouse"_s, {{u"id"_s, u""_s}, {u"name"_s, name}, {u"remark"_s, remark}});
        return r.ok ? r.data().toString() : QString();
    }
    QJsonArray warehouses()
    {
        // Reads the stored list straight from the back end, bypassing the page; 50 a page covers
        // every count used here.
        return call(u"stock/listWarehouse"_s, {{u"pageNo"_s, 1}, {u"pageSize"_s, 50}}).dataArray();
    }
};

// Collects the displayed text of one column, row by row, in model order.
QStringList column(WarehouseList *page, const QString &key)
{
    QStringList out;
    const int c = page->model()->findColumn(key);
    for (int r = 0; r < page->model()->rowCount(); ++r)
        out.append(page->model()->data(page->model()->index(r, c)).toString());
    return out;
}

int rowOf(WarehouseList *page, const QString &name)
{
    // −1 when no row shows that name, since indexOf returns −1.
    return int(column(page, u"name"_s).indexOf(name));
}

} // namespace

class TestWarehouse : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Toasts are cleared between tests so that a toast check sees only the current test's
    // messages.
    void cleanup() { ClientRun::clearToasts(); }

    // Add, refuse bad names, edit, add after edit, delete: all through the page.
    void createEditDeleteThroughThePage()
    {
        Run run;
        QVERIFY(run.startAs(u"boss"_s));
        auto *page = run.openPage<WarehouseList>(ListPath);
        QVERIFY(page);
        QVERIFY(page->findChild<QPushButton *>(u"addWarehouse"_s));
        // The title label and the add button are exclusive: with the add button shown, no title
        // label exists.
        QVERIFY(!page->findChild<QLabel *>(u"pageTitle"_s));
        QCOMPARE(page->model()->headerData(1, Qt::Horizontal).toString(), u"仓库名称"_s);
        QCOMPARE(page->table()->columnWidth(1), 160);
        QCOMPARE(page->table()->columnWidth(0), 55);

        // The page keeps one dialog and reuses it for both add and edit.
        WarehouseDialog *dialog = page->dialog();
        QTest::mouseClick(page->findChild<QPushButton *>(u"addWarehouse"_s), Qt::LeftButton);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), u"新增仓库"_s);
        QCOMPARE(dialog->width(), 460);
        auto *name = dialog->findChild<QLineEdit *>(u"warehouseName"_s);
        auto *remark = dialog->findChild<QLineEdit *>(u"warehouseRemark"_s);
        QCOMPARE(name->placeholderText(), u"请填写仓库名称"_s);

        // Refused names never reach the back end.
        QSignalSpy calls(run.app->gateway(), &Gateway::callFinished);
        // Each case must produce its message. The padded "  甲  " is five characters but one after
        // trimming, so the length check runs on the trimmed text; 17 is one over the limit.
        const QList<std::pair<QString, QString>> refused{{u""_s, u"请填写仓库名称"_s},
                                                         {u"甲"_s, u"长度在 2 到 16 个字符"_s},
                                                         {u"  甲  "_s, u"长度在 2 到 16 个字符"_s},
                                                         {QString(17, u'仓'), u"长度在 2 到 16 个字符"_s}};
        for (const auto &[text, message] : refused) {
            name->setText(text);
            QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
            QCOMPARE(dialog->form()->errorText(u"name"_s), message);
        }
        // A short wait lets any stray call finish before the count is checked.
        QTest::qWait(50);
        QCOMPARE(calls.size(), 0);
        ClientRun::shot(dialog, u"warehouse-dialog-refused"_s);

        name->setText(u"总仓"_s);
        remark->setText(u"一楼东侧"_s);
        // The spy lives across add, edit and add, so its size counts saves: 1, then 2, then 3.
        QSignalSpy changed(dialog, &WarehouseDialog::changed);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(changed.size(), 1);
        QVERIFY(ClientRun::toasts().contains(u"保存成功"_s));
        QTRY_VERIFY(!dialog->isVisible());
        QTRY_COMPARE(column(page, u"name"_s), QStringList{u"总仓"_s});
        QCOMPARE(column(page, u"remark"_s), QStringList{u"一楼东侧"_s});
        // A new warehouse shows the normal state without one being chosen.
        QCOMPARE(column(page, u"state"_s), QStringList{u"正常"_s});
        ClientRun::shot(run.app->window(), u"warehouse-list"_s);

        // Edit the row: the dialog holds its values, the save keeps its id.
        const QString firstId = page->model()->row(0).value(u"_id"_s).toString();
        QTest::mouseClick(ClientRun::rowButton(page, 0, u"编辑"_s), Qt::LeftButton);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(name->text(), u"总仓"_s);
        QCOMPARE(remark->text(), u"一楼东侧"_s);
        // Editing puts the row's id into the payload, so the save updates that warehouse instead
        // of creating one.
        QCOMPARE(dialog->savePayload().value(u"id"_s).toString(), firstId);
        ClientRun::shot(dialog, u"warehouse-dialog-edit"_s);
        name->setText(u"总仓A"_s);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(changed.size(), 2);
        QTRY_COMPARE(column(page, u"name"_s), QStringList{u"总仓A"_s});

        // "新增仓库" after an edit starts empty and creates a second warehouse.
        QTest::mouseClick(page->findChild<QPushButton *>(u"addWarehouse"_s), Qt::LeftButton);
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(name->text(), QString());
        QCOMPARE(remark->text(), QString());
        // Reopening for add clears both the fields and the id left from the edit; otherwise a
        // third save would overwrite 总仓A.
        QCOMPARE(dialog->savePayload().value(u"id"_s).toString(), QString());
        name->setText(u"分仓"_s);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        QTRY_COMPARE(changed.size(), 3);
        QTRY_COMPARE(page->model()->rowCount(), 2);
        // Checked on the back end as well: two warehouses, and the edited one renamed.
        const QJsonArray stored = run.warehouses();
        QCOMPARE(stored.size(), 2);
        for (const QJsonValue &w : stored)
            if (w[u"_id"_s].toString() == firstId)
                QCOMPARE(w[u"name"_s].toString(), u"总仓A"_s);

        // Delete asks first; "取消" keeps the row, "确定" removes it.
        const int row = rowOf(page, u"分仓"_s);
        QVERIFY(row >= 0);
        QTest::mouseClick(ClientRun::rowButton(page, row, u"删除"_s), Qt::LeftButton);
        ConfirmBox *box = nullptr;
        QTRY_VERIFY((box = ClientRun::openConfirmBox()));
        QCOMPARE(box->windowTitle(), u"警告提示"_s);
        QCOMPARE(box->text(), u"确定要删除该仓库？"_s);
        // Cancel must not delete; after waiting out any calls, the back end still has two.
        QTest::mouseClick(box->cancelButton(), Qt::LeftButton);
        QTest::qWait(100);
        QVERIFY(run.waitIdle());
        QCOMPARE(run.warehouses().size(), 2);

        // The row is looked up again, since the list may have reloaded.
        QTest::mouseClick(ClientRun::rowButton(page, rowOf(page, u"分仓"_s), u"删除"_s), Qt::LeftButton);
        QTRY_VERIFY((box = ClientRun::openConfirmBox()));
        QTest::mouseClick(box->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(ClientRun::toasts().contains(u"删除成功!"_s));
        QTRY_COMPARE(column(page, u"name"_s), QStringList{u"总仓A"_s});
        QCOMPARE(run.warehouses().size(), 1);
    }

    // A save the back end refuses keeps the dialog open with the input.
    void refusedSaveKeepsTheDialog()
    {
        Run run;
        QVERIFY(run.startAs(u"boss"_s));
        QVERIFY(!run.addWarehouse(u"总仓"_s).isEmpty());
        auto *page = run.openPage<WarehouseList>(ListPath);
        QVERIFY(page);
        WarehouseDialog *dialog = page->dialog();
        dialog->openWith();
        // Same name as the warehouse added above, which the back end refuses.
        dialog->findChild<QLineEdit *>(u"warehouseName"_s)->setText(u"总仓"_s); // a duplicate name
        QSignalSpy changed(dialog, &WarehouseDialog::changed);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // Busy ends when the refused call returns; the extra idle wait and 400 ms give a late
        // changed signal time to show.
        QTRY_VERIFY(!dialog->isBusy());
        QVERIFY(run.waitIdle());
        QTest::qWait(400);
        QCOMPARE(changed.size(), 0);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->findChild<QLineEdit *>(u"warehouseName"_s)->text(), u"总仓"_s);
        QVERIFY(!ClientRun::toasts().contains(u"保存成功"_s));
    }

    // What the user's codes leave on the page.
    void codesShapeThePage_data()
    {
        // Each row gives who signs in and which controls that user should see.
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("add");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("remove");
        QTest::newRow("owner") << u"boss"_s << true << true << true;
        // keeper may edit as well as add, but gets no delete.
        QTest::newRow("may add") << u"keeper"_s << true << true << false;
        QTest::newRow("may look") << u"viewer"_s << false << false << false;
    }
    void codesShapeThePage()
    {
        QFETCH(QString, user);
        QFETCH(bool, add);
        QFETCH(bool, edit);
        QFETCH(bool, remove);
        Run run;
        // Set up by hand rather than with startAs: boss must sign in and add a warehouse before
        // the page is opened as someone else.
        run.company = run.createCompany(u"甲公司"_s, u"boss"_s);
        run.addMember(run.company, u"keeper"_s, {u"stock-warehouse"_s, u"stock-warehouse-create"_s});
        run.addMember(run.company, u"viewer"_s, {u"stock-warehouse-query"_s});
        QVERIFY(run.start() && run.signIn(u"boss"_s));
        QVERIFY(!run.addWarehouse(u"总仓"_s).isEmpty());
        if (user != u"boss"_s) {
            QVERIFY(run.signOut());
            QVERIFY(run.signIn(user));
        }
        auto *page = run.openPage<WarehouseList>(ListPath);
        QVERIFY(page);
        QTRY_COMPARE(page->model()->rowCount(), 1);
        QCOMPARE(page->findChild<QPushButton *>(u"addWarehouse"_s) != nullptr, add);
        auto *title = page->findChild<QLabel *>(u"pageTitle"_s);
        QCOMPARE(title != nullptr, !add);
        if (title)
            QCOMPARE(title->text(), u"仓库管理"_s);
        // A long wait when the button is expected, only 300 ms when it should be absent, so the
        // absent case does not stall the test.
        QCOMPARE(ClientRun::rowButton(page, 0, u"编辑"_s, edit ? 15000 : 300) != nullptr, edit);
        QCOMPARE(ClientRun::rowButton(page, 0, u"删除"_s, remove ? 15000 : 300) != nullptr, remove);
        if (user == u"viewer"_s)
            ClientRun::shot(run.app->window(), u"warehouse-list-viewer"_s);
    }

    // Twelve a page; the pager pages; filters reload after quiet without
    // going back to page 1; the search sends the keyword.
    void pagingAndFilters()
    {
        // 25 warehouses at 12 a page: pages of 12, 12 and 1.
        Run run;
        QVERIFY(run.startAs(u"boss"_s));
        for (int i = 1; i <= 25; ++i)
            QVERIFY(!run.addWarehouse(u"仓库%1"_s.arg(i, 2, 10, QChar(u'0'))).isEmpty());
        auto *page = run.openPage<WarehouseList>(ListPath);
        QVERIFY(page);
        QTRY_COMPARE(page->model()->rowCount(), 12);
        QCOMPARE(page->totalCount(), 25);
        QCOMPARE(page->pagination()->pageCount(), 3);
        QVERIFY(page->pagination()->isVisible());

        QSignalSpy calls(run.app->gateway(), &Gateway::callFinished);
        page->goToPage(3);
        // Page 3 holds 25 − 24 = 1 row.
        QTRY_COMPARE(page->model()->rowCount(), 1);
        QCOMPARE(page->pageNo(), 3);
        QCOMPARE(page->pagination()->currentPage(), 3);
        QCOMPARE(page->totalCount(), 25);

        // Two quick state changes make one load, and the page number stays.
        auto *state = page->findChild<ChoiceBox *>(u"filter_state"_s);
        QVERIFY(state);
        // Cleared here so that only loads caused by the state filter are counted.
        calls.clear();
        // The chosen signal is emitted by hand after each index change, the way a user's pick
        // would arrive.
        state->setCurrentIndex(1);
        Q_EMIT state->chosen(state->value());
        QTest::qWait(100);
        state->setCurrentIndex(2);
        Q_EMIT state->chosen(state->value());
        QTRY_VERIFY(run.waitIdle() && calls.size() >= 1);
        QTest::qWait(400);
        // After the quiet period exactly one load has run for both changes, and it kept page 3.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(page->query().value(u"state"_s), QJsonValue(2));
        QCOMPARE(page->pageNo(), 3);

        // Only the query is checked here; no reload is awaited.
        state->setCurrentIndex(0); // "全部" sends an empty state
        QCOMPARE(page->query().value(u"state"_s), QJsonValue(u""_s));
        auto *search = page->findChild<QLineEdit *>(u"filter_keyword"_s);
        QCOMPARE(search->placeholderText(), u"请输入仓库名称/电话搜索"_s);
        QCOMPARE(search->width(), 320);
        // Back to page 1 before searching, so the keyword result starts from the first page.
        page->goToPage(1);
        QVERIFY(run.waitIdle());
        // The leading spaces are dropped from the keyword the page sends.
        search->setText(u"  仓库2"_s);
        QTest::keyClick(search, Qt::Key_Return);
        QVERIFY(run.waitIdle());
        QTRY_COMPARE(page->model()->rowCount(), 6); // 仓库20 … 仓库25
        QCOMPARE(page->query().value(u"keyword"_s).toString(), u"仓库2"_s);
        QCOMPARE(page->totalCount(), 6);
        QVERIFY(!page->pagination()->isVisible()); // a single page hides the pager
    }

    // The picker offers the first 20 warehouses, filters them as the user
    // types, and hands out ids; the multi form hands out lists of ids.
    void pickerOffersTwentyAndHandsOutIds()
    {
        Run run;
        QVERIFY(run.startAs(u"boss"_s));
        QStringList ids;
        for (int i = 1; i <= 25; ++i)
            ids.append(run.addWarehouse(u"库%1"_s.arg(i)));
        // A plain host widget under the main window holds the pickers outside any page.
        QWidget host(run.app->window());
        auto *picker = new AuxSelectWarehouse(run.ctx(), &host);
        picker->setFixedWidth(240);
        host.show();
        QCOMPARE(picker->select()->lineEdit()->placeholderText(), u"请选择商品仓库"_s);
        // The spy starts before the first focus, so it counts the one list load that focusing
        // triggers.
        QSignalSpy loads(run.app->gateway(), &Gateway::callFinished);
        picker->select()->lineEdit()->setFocus();
        QTRY_VERIFY(picker->isLoaded());
        // 25 exist, but only 20 are offered.
        QCOMPARE(picker->options().size(), 20);
        QCOMPARE(picker->select()->options().size(), 20);

        ClientRun::typeInto(picker->select()->lineEdit(), u"库1"_s);
        // Filtering runs over the loaded options; every entry left contains the typed text.
        QTRY_VERIFY(picker->select()->options().size() < 20);
        for (const QVariantMap &o : picker->select()->options())
            QVERIFY(o.value(u"name"_s).toString().contains(u"库1"_s));
        // The first filtered entry's id is the value expected to be handed out.
        const QString chosenId = picker->select()->options().first().value(u"_id"_s).toString();

        QSignalSpy input(picker, &AuxSelectWarehouse::input);
        QSignalSpy change(picker, &AuxSelectWarehouse::change);
        QAbstractItemView *popup = picker->select()->popup();
        QTRY_VERIFY(popup->isVisible());
        popup->setCurrentIndex(popup->model()->index(0, 0));
        // Return on the popup picks the current entry and emits input and change once each.
        QTest::keyClick(popup, Qt::Key_Return);
        QTRY_COMPARE(input.size(), 1);
        QCOMPARE(change.size(), 1);
        QCOMPARE(input.at(0).at(0).value<QVariant>().toString(), chosenId);
        QCOMPARE(picker->value().toString(), chosenId);
        // Options came once: later focuses and filters ask the back end nothing.
        picker->select()->lineEdit()->clearFocus();
        picker->select()->lineEdit()->setFocus();
        QTest::qWait(100);
        int listCalls = 0;
        for (const auto &c : loads)
            listCalls += c.at(0).toString() == u"stock/listWarehouse"_s;
        QCOMPARE(listCalls, 1);

        // Multi: ticking two entries hands out both ids.
        auto *multi = new AuxSelectWarehouse(run.ctx(), &host, true);
        // Names run 库1…库25, so ids.at(1) is 库2; setting it before load still shows its name once
        // loaded.
        multi->setValue(QStringList{ids.at(1)});
        QTRY_VERIFY(multi->isLoaded());
        QCOMPARE(multi->displayText(), u"库2"_s);
        QSignalSpy multiInput(multi, &AuxSelectWarehouse::input);
        QListWidget *list = multi->checkList();
        QListWidgetItem *third = list->findItems(u"库3"_s, Qt::MatchExactly).value(0);
        QVERIFY(third);
        // Ticking 库3 adds its id after the one already set, and the display joins both names with
        // 、.
        third->setCheckState(Qt::Checked);
        QTRY_COMPARE(multiInput.size(), 1);
        QCOMPARE(multi->value().toStringList(), (QStringList{ids.at(1), ids.at(2)}));
        QCOMPARE(multi->displayText(), u"库2、库3"_s);
    }
};

QTEST_MAIN(TestWarehouse)
#include "tst_warehouse.moc"
