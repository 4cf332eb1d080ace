// The supplier list, the supplier editor and the supplier picker, driven
// through the real client on its embedded back end. The editor is where the
// edit-page skeleton (load, merge, validate, save, close, reset) is checked.
#include "client/kit/choicebox.h"
#include "client/kit/form.h"
#include "client/kit/messagebox.h"
#include "client/kit/remoteselect.h"
#include "client/nav/router.h"
#include "client/pages/partners/suppliercreate.h"
#include "client/pages/partners/supplierlist.h"
#include "client/pickers/auxselectsupplier.h"
#include "tests/client/fixture/clientrun.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using mercavo::testing::ClientRun;

namespace {

// Route of the supplier list; the editor tests wait for the router to come back to exactly this
// path after a save.
const QString ListPath = u"/purchase/supplier/supplier-list"_s;
// Route of the supplier editor; an edit appends a query string to it, so checks for an edit
// compare with startsWith, not equality.
const QString EditorPath = u"/purchase/supplier/supplier-create"_s;

// Each test builds its own Run, and startAs sets up a company, its members and the signed-in user
// before any page is opened.
struct Run : ClientRun {
    QString company;
    // Creates the company with boss as its creator and adds looker holding only supplier-query,
    // then starts the client and signs in; false if the start or the sign-in fails.
    bool startAs(const QString &user)
    {
        company = createCompany(u"甲公司"_s, u"boss"_s);
        addMember(company, u"looker"_s, {u"supplier-query"_s});
        return start() && signIn(user);
    }
    // Saves through the back-end action directly, without the editor; returns the new id, or an
    // empty string when the call fails, which callers test with isEmpty.
    QString addSupplier(const QJsonObject &supplier)
    {
        const CallResult r = call(u"supplier/saveSupplier"_s, supplier);
        return r.ok ? r.data().toString() : QString();
    }
    // Reads the stored record back by id, so checks see what the back end kept and not what a page
    // shows.
    QJsonObject supplier(const QString &id)
    {
        return call(u"supplier/getSupplier"_s, {{u"supplierId"_s, id}}).dataObject();
    }
};

// Editor inputs are found by object name: the key with supplier_ in front. Returns null when the
// page has no line edit of that name.
QLineEdit *field(QWidget *page, const QString &key)
{
    return page->findChild<QLineEdit *>(u"supplier_"_s + key);
}

} // namespace

class TestSupplier : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Toasts are read through a static accessor, so they are cleared after each test function;
    // otherwise a contains check could match a message left by an earlier test.
    void cleanup() { ClientRun::clearToasts(); }

    // In these rows, states 1 and 0 and a missing key all read as 正常; only 2 reads as 停用.
    void stateText_data()
    {
        QTest::addColumn<QJsonValue>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("enabled") << QJsonValue(1) << u"正常"_s;
        QTest::newRow("older records: 0") << QJsonValue(0) << u"正常"_s;
        QTest::newRow("disabled") << QJsonValue(2) << u"停用"_s;
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << u"正常"_s;
    }
    void stateText()
    {
        QFETCH(QJsonValue, state);
        QFETCH(QString, text);
        QJsonObject supplier{{u"name"_s, u"甲"_s}};
        // The absent row leaves the key out entirely rather than inserting an undefined value.
        if (!state.isUndefined())
            supplier.insert(u"state"_s, state);
        QCOMPARE(SupplierList::stateText(supplier), text);
    }

    // Create through the editor (refusals first), find it in the list, edit
    // it, save unchanged, reset, delete.
    void createEditDeleteThroughThePages()
    {
        Run run;
        QVERIFY(run.startAs(u"boss"_s));
        auto *list = run.openPage<SupplierList>(ListPath);
        QVERIFY(list);
        QCOMPARE(list->findChild<QLabel *>(u"pageTitle"_s)->text(), u"供应商列表"_s);
        QCOMPARE(list->table()->columnWidth(1), 220);
        auto *add = list->findChild<QPushButton *>(u"addSupplier"_s);
        QVERIFY(add);
        QTest::mouseClick(add, Qt::LeftButton);
        QVERIFY(run.waitIdle());
        // The add button navigates: the current page becomes the editor at EditorPath instead of a
        // dialog.
        auto *editor = qobject_cast<SupplierCreate *>(run.currentPage());
        QVERIFY(editor);
        QCOMPARE(run.currentPath(), EditorPath);
        // A new editor is not in edit mode, and its state choice starts at 启用.
        QVERIFY(!editor->isEditing());
        QCOMPARE(editor->findChild<ChoiceBox *>(u"supplier_state"_s)->currentText(), u"启用"_s);

        // Refusals: nothing is sent.
        struct Case {
            QString name, contact, key, message;
        };
        // An empty name gives the required message, not the length one; one character and 33
        // characters both fall outside 2 to 32; a one-character contact falls outside 2 to 16.
        const QList<Case> refused{{u""_s, u""_s, u"name"_s, u"请填写供应商名称"_s},
                                  {u"甲"_s, u""_s, u"name"_s, u"长度在 2 到 32 个字符"_s},
                                  {QString(33, u'甲'), u""_s, u"name"_s, u"长度在 2 到 32 个字符"_s},
                                  {u"华东供应商"_s, u"王"_s, u"contact"_s, u"长度在 2 到 16 个字符"_s}};
        // Every gateway call that finishes from here on is counted; none may appear while the form
        // refuses.
        QSignalSpy calls(run.app->gateway(), &Gateway::callFinished);
        auto *save = editor->findChild<QPushButton *>(u"supplierSave"_s);
        // Both fields are rewritten each round, so values from the previous case do not carry
        // over.
        for (const Case &c : refused) {
            field(editor, u"name"_s)->setText(c.name);
            field(editor, u"contact"_s)->setText(c.contact);
            QTest::mouseClick(save, Qt::LeftButton);
            QCOMPARE(editor->formOf(c.key)->errorText(c.key), c.message);
        }
        // Waits briefly before counting, so a call sent asynchronously by a refused save would
        // still be seen.
        QTest::qWait(50);
        QCOMPARE(calls.size(), 0);
        ClientRun::shot(run.app->window(), u"supplier-create-refused"_s);

        // An empty contact passes; the "更多设置" fields open on a click.
        field(editor, u"contact"_s)->clear();
        QVERIFY(!field(editor, u"qq"_s)->isVisible());
        QTest::mouseClick(editor->findChild<QPushButton *>(u"supplierMore"_s), Qt::LeftButton);
        QVERIFY(field(editor, u"qq"_s)->isVisible());
        QCOMPARE(field(editor, u"qq"_s)->maxLength(), 12);
        field(editor, u"telephone"_s)->setText(u"13800000000"_s);
        field(editor, u"qq"_s)->setText(u"10001"_s);
        field(editor, u"remark"_s)->setText(u"月结"_s);
        ClientRun::shot(run.app->window(), u"supplier-create"_s);
        QTest::mouseClick(save, Qt::LeftButton);
        QTRY_VERIFY(ClientRun::toasts().contains(u"保存成功"_s));
        // The tab closes half a second later and the list is shown again.
        QTRY_COMPARE_WITH_TIMEOUT(run.currentPath(), ListPath, 5000);
        QVERIFY(run.waitIdle());

        // Read back through the back end: exactly one supplier exists, and its id comes from the
        // _id of that row.
        const QJsonArray rows = run.call(u"supplier/listSupplier"_s, {{u"pageNo"_s, 1}, {u"pageSize"_s, 15}}).dataArray();
        QCOMPARE(rows.size(), 1);
        const QString id = rows.at(0)[u"_id"_s].toString();
        const QJsonObject stored = run.supplier(id);
        QCOMPARE(stored.value(u"name"_s).toString(), u"华东供应商"_s);
        // Whether the cleared contact is stored empty or left out, toString gives an empty string.
        QCOMPARE(stored.value(u"contact"_s).toString(), QString());
        QCOMPARE(stored.value(u"qq"_s).toString(), u"10001"_s);
        // The default choice 启用 is saved as state 1.
        QCOMPARE(stored.value(u"state"_s).toInt(), 1);

        // The list shows it after its own reload.
        list = qobject_cast<SupplierList *>(run.currentPage());
        QVERIFY(list);
        list->reload();
        QTRY_COMPARE(list->model()->rowCount(), 1);
        QCOMPARE(list->model()->data(list->model()->index(0, list->model()->findColumn(u"state"_s))).toString(),
                 u"正常"_s);
        ClientRun::shot(run.app->window(), u"supplier-list"_s);

        // "编辑" opens the editor on this supplier; saving unchanged sends
        // back every loaded field as it was.
        QTest::mouseClick(ClientRun::rowButton(list, 0, u"编辑"_s), Qt::LeftButton);
        QVERIFY(run.waitIdle());
        editor = qobject_cast<SupplierCreate *>(run.currentPage());
        QVERIFY(editor);
        // The edit path carries type=edit, the id and a t parameter whose value is not fixed, so
        // only its start is compared.
        QVERIFY(run.currentPath().startsWith(EditorPath + u"?type=edit&id="_s + id + u"&t="_s));
        // Polled, since the fields are filled only after the load call returns.
        QTRY_COMPARE(field(editor, u"name"_s)->text(), u"华东供应商"_s);
        QCOMPARE(field(editor, u"telephone"_s)->text(), u"13800000000"_s);
        QVERIFY(!field(editor, u"qq"_s)->isVisible()); // hidden until asked, also when editing
        // Every key the back end returned must come back unchanged in the payload, so a save
        // without edits cannot drop or alter a stored field; the failing key is printed.
        const QJsonObject payload = editor->record();
        for (auto it = stored.begin(); it != stored.end(); ++it)
            QVERIFY2(payload.value(it.key()) == it.value(), qPrintable(it.key()));
        QCOMPARE(payload.value(u"_id"_s).toString(), id);

        // "重置" returns the fields to how the form was set up.
        field(editor, u"name"_s)->setText(u"改过的名字"_s);
        QTest::mouseClick(editor->findChild<QPushButton *>(u"supplierReset"_s), Qt::LeftButton);
        QCOMPARE(field(editor, u"name"_s)->text(), QString());
        QCOMPARE(editor->findChild<ChoiceBox *>(u"supplier_state"_s)->currentText(), u"启用"_s);
        QCOMPARE(editor->record().value(u"_id"_s).toString(), id);

        // An edit that is saved changes the supplier, not a copy.
        field(editor, u"name"_s)->setText(u"华东供应商二"_s);
        field(editor, u"contact"_s)->setText(u"王五"_s);
        // The state is set by value; the list later shows 2 as 停用.
        editor->findChild<ChoiceBox *>(u"supplier_state"_s)->setJsonValue(2);
        QTest::mouseClick(editor->findChild<QPushButton *>(u"supplierSave"_s), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(run.currentPath(), ListPath, 5000);
        QCOMPARE(run.supplier(id).value(u"name"_s).toString(), u"华东供应商二"_s);
        QCOMPARE(run.supplier(id).value(u"state"_s).toInt(), 2);
        // A total count of 1 shows the save updated the record and did not add a second one.
        QCOMPARE(run.call(u"supplier/listSupplier"_s, {{u"pageNo"_s, 1}, {u"pageSize"_s, 15}}).totalCount(), 1);

        // "删除": confirmation "提示", then gone.
        list = qobject_cast<SupplierList *>(run.currentPage());
        QVERIFY(list);
        // The spy is attached before reload, so it counts this load and no earlier one.
        QSignalSpy loaded(list, &ListPage::loaded);
        list->reload();
        QTRY_COMPARE(loaded.size(), 1);
        QCOMPARE(list->model()->rowCount(), 1);
        QCOMPARE(list->model()->data(list->model()->index(0, list->model()->findColumn(u"state"_s))).toString(),
                 u"停用"_s);
        QTest::mouseClick(ClientRun::rowButton(list, 0, u"删除"_s), Qt::LeftButton);
        ConfirmBox *box = nullptr;
        QTRY_VERIFY((box = ClientRun::openConfirmBox()));
        QCOMPARE(box->windowTitle(), u"提示"_s);
        QCOMPARE(box->text(), u"确定要删除该供应商？"_s);
        QTest::mouseClick(box->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(ClientRun::toasts().contains(u"删除成功!"_s));
        // Polled, since the row goes only after the delete call returns and the list reloads.
        QTRY_COMPARE(list->model()->rowCount(), 0);
    }

    // Without supplier-create the list has no "添加供应商".
    void addButtonNeedsTheCode()
    {
        Run run;
        // looker holds only supplier-query.
        QVERIFY(run.startAs(u"looker"_s));
        auto *list = run.openPage<SupplierList>(ListPath);
        QVERIFY(list);
        // The add button is not among the page's children at all, while the keyword filter on the
        // next line shows the page itself was built.
        QVERIFY(!list->findChild<QPushButton *>(u"addSupplier"_s));
        QVERIFY(list->findChild<QLineEdit *>(u"filter_keyword"_s));
    }

    // A company with 30 suppliers: the picker lists the first 12 on focus,
    // finds the 25th by part of its name, contact or telephone, and shows a
    // value handed in before any options.
    void pickerFindsAndShows_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("name") << u"供应商25"_s;
        QTest::newRow("contact") << u"联系人25"_s;
        // 13900000 plus the padded 25 gives 1390000025, which no other supplier's telephone
        // contains.
        QTest::newRow("telephone") << u"1390000025"_s;
    }
    void pickerFindsAndShows()
    {
        QFETCH(QString, typed);
        Run run;
        QVERIFY(run.startAs(u"boss"_s));
        QString id25;
        for (int i = 1; i <= 30; ++i) {
            // Numbers are padded to two digits, e.g. 5 becomes 05, so 供应商25, 联系人25 and 1390000025
            // each match one supplier only.
            const QString n = u"%1"_s.arg(i, 2, 10, QChar(u'0'));
            const QString id = run.addSupplier({{u"name"_s, QString(u"供应商"_s + n)},
                                                {u"contact"_s, QString(u"联系人"_s + n)},
                                                {u"telephone"_s, QString(u"13900000"_s + n)},
                                                {u"state"_s, 1}});
            QVERIFY(!id.isEmpty());
            if (i == 25)
                id25 = id;
        }
        // The picker lives in a host widget under the main window, which show makes visible so the
        // picker can take focus.
        QWidget host(run.app->window());
        auto *picker = new AuxSelectSupplier(run.ctx(), &host);
        host.show();
        QCOMPARE(picker->select()->lineEdit()->placeholderText(), u"输入供应商名称/联系人/电话查询"_s);
        picker->select()->lineEdit()->setFocus();
        // Focusing an empty box fetches a first page: 12 of the 30 suppliers.
        QTRY_COMPARE(picker->select()->options().size(), 12);

        // The spies are attached after the first load, so only the pick made below is counted.
        QSignalSpy input(picker, &AuxSelectSupplier::input);
        QSignalSpy change(picker, &AuxSelectSupplier::change);
        ClientRun::typeInto(picker->select()->lineEdit(), typed);
        QTRY_COMPARE(picker->select()->options().size(), 1);
        QCOMPARE(picker->select()->options().first().value(u"_id"_s).toString(), id25);
        QAbstractItemView *popup = picker->select()->popup();
        QTRY_VERIFY(popup->isVisible());
        popup->setCurrentIndex(popup->model()->index(0, 0));
        // Return on the current popup row picks it; input then carries the id and change carries
        // the whole record.
        QTest::keyClick(popup, Qt::Key_Return);
        QTRY_COMPARE(input.size(), 1);
        QCOMPARE(input.at(0).at(0).toString(), id25);
        QCOMPARE(change.size(), 1);
        QCOMPARE(change.at(0).at(0).toJsonObject().value(u"name"_s).toString(), u"供应商25"_s);
        QCOMPARE(picker->select()->lineEdit()->text(), u"供应商25"_s);

        // A value handed to a fresh picker is fetched by id so its name shows.
        auto *fresh = new AuxSelectSupplier(run.ctx(), &host);
        // The value is set before the picker has any options; the name appears once a fetch by id
        // returns.
        fresh->setValue(id25);
        QTRY_COMPARE(fresh->select()->lineEdit()->text(), u"供应商25"_s);
        QCOMPARE(fresh->value(), id25);
    }
};

QTEST_MAIN(TestSupplier)
#include "tst_supplier.moc"
