// The customer list, the customer editor and the customer and area pickers,
// driven through the real client on its embedded back end.
#include "client/kit/cascader.h"
#include "client/kit/form.h"
#include "client/kit/remoteselect.h"
#include "client/nav/router.h"
#include "client/pages/partners/storecreate.h"
#include "client/pages/partners/storelist.h"
#include "client/pickers/auxpickerarea.h"
#include "client/pickers/auxselectstore.h"
#include "client/state/store.h"
#include "tests/client/fixture/clientrun.h"

#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using mercavo::testing::ClientRun;

namespace {

// Route of the customer editor; a tab whose path starts with it is the editor, as the check after
// saving relies on.
const QString EditorPath = u"/store/store-create"_s;

struct Run : ClientRun {
    QString company;
    // The company is created before start, and the named user then signs in.
    bool startAs(const QString &user)
    {
        company = createCompany(u"甲公司"_s, u"boss"_s);
        return start() && signIn(user);
    }
    // Returns the new customer's id, or an empty string when the save fails.
    QString addStore(const QJsonObject &customer)
    {
        const CallResult r = call(u"store/saveStore"_s, customer);
        return r.ok ? r.data().toString() : QString();
    }
    QJsonObject customer(const QString &id) { return call(u"store/getStore"_s, {{u"storeId"_s, id}}).dataObject(); }
};

Run *run = nullptr;

// Editor fields are found by object name: "store_" followed by the field key.
QLineEdit *field(QWidget *page, const QString &key)
{
    return page->findChild<QLineEdit *>(u"store_"_s + key);
}

// A path from a province down to an area without sub-areas, with its names.
std::pair<QStringList, QStringList> firstLeafPath()
{
    // Walks down from the top: on each pass it takes the first area in list order whose parent_id
    // equals the last id taken, and it stops on a pass that finds none. The top level is found by
    // matching the initial empty parent.
    const QJsonArray areas = run->call(u"area/listAreaAll"_s).dataArray();
    QStringList ids, names;
    QString parent;
    // When the area list is empty, the first pass finds nothing and both lists come back empty.
    for (bool found = true; found;) {
        found = false;
        for (const QJsonValue &v : areas) {
            const QJsonObject a = v.toObject();
            if (a.value(u"parent_id"_s).toString() == parent) {
                parent = a.value(u"_id"_s).toString();
                ids.append(parent);
                names.append(a.value(u"name"_s).toString());
                found = true;
                break;
            }
        }
    }
    return {ids, names};
}

} // namespace

class TestStore : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        run = new Run;
        QVERIFY(run->startAs(u"boss"_s));
    }
    void cleanupTestCase()
    {
        delete run;
        run = nullptr;
    }
    void cleanup() { ClientRun::clearToasts(); }

    // States 0 and 1 both show 正常 and 2 shows 停用; sale_grade 0, 1 and 2 show 标准, 一级 and 二级.
    void listTexts_data()
    {
        QTest::addColumn<QJsonObject>("customer");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("grade");
        QTest::newRow("enabled, standard")
            << QJsonObject{{u"state"_s, 1}, {u"sale_grade"_s, 0}} << u"正常"_s << u"标准"_s;
        QTest::newRow("older records: 0")
            << QJsonObject{{u"state"_s, 0}, {u"sale_grade"_s, 1}} << u"正常"_s << u"一级"_s;
        QTest::newRow("disabled") << QJsonObject{{u"state"_s, 2}, {u"sale_grade"_s, 2}} << u"停用"_s << u"二级"_s;
    }
    void listTexts()
    {
        QFETCH(QJsonObject, customer);
        QFETCH(QString, state);
        QFETCH(QString, grade);
        QCOMPARE(StoreList::stateText(customer), state);
        QCOMPARE(StoreList::gradeText(customer), grade);
    }

    // The editor: the checks of name and contact, the credit limit typed in
    // yuan and saved in cents, an area path saved with its last id and names.
    void editorSaves()
    {
        auto *editor = run->openPage<StoreCreate>(EditorPath + u"?t=1"_s);
        QVERIFY(editor);
        QVERIFY(run->waitIdle());
        // formOf returns the form holding the named field, so each field is validated in its own
        // form.
        Form *base = editor->formOf(u"name"_s);
        // One character and 33 characters both fail the 2-to-32 length rule.
        for (const QString &bad : {u"甲"_s, QString(33, u'乙')}) {
            field(editor, u"name"_s)->setText(bad);
            QVERIFY(!base->validateField(u"name"_s));
            QCOMPARE(base->errorText(u"name"_s), u"长度在 2 到 32 个字符"_s);
        }
        Form *contact = editor->formOf(u"contact"_s);
        // An empty contact passes, but a single character fails the 2-to-16 rule.
        QVERIFY(contact->validateField(u"contact"_s));
        field(editor, u"contact"_s)->setText(u"王"_s);
        QVERIFY(!contact->validateField(u"contact"_s));
        QCOMPARE(contact->errorText(u"contact"_s), u"长度在 2 到 16 个字符"_s);
        field(editor, u"contact"_s)->setText(u"王五"_s);
        QVERIFY(!field(editor, u"qq"_s)->isVisibleTo(editor));

        field(editor, u"name"_s)->setText(u"南城超市"_s);
        QLineEdit *debt = field(editor, u"max_debt_amount"_s);
        debt->setFocus();
        // The filter cuts 1.239 to 1.23 while typing; the payload carries it in cents, as 123.
        QTest::keyClicks(debt, u"1.239"_s);
        QCOMPARE(debt->text(), u"1.23"_s);
        const auto [ids, names] = firstLeafPath();
        QVERIFY(ids.size() >= 2);
        AuxPickerArea *area = editor->areaPicker();
        QTRY_VERIFY(area->areaCount() > 0);
        area->cascader()->setValue(ids);
        // The value is set and pathChosen is emitted by hand, as a user's choice in the cascader
        // would do.
        Q_EMIT area->cascader()->pathChosen(ids, names);
        QTest::qWait(10);
        editor->showMore();
        QVERIFY(field(editor, u"qq"_s)->isVisibleTo(editor));
        ClientRun::shot(editor, u"storecreate"_s);

        const QJsonObject sent = editor->payload();
        QCOMPARE(sent.value(u"max_debt_amount"_s).toDouble(), 123.0);
        QCOMPARE(sent.value(u"area_id"_s).toString(), ids.last());
        // The area is sent as the last id of the path plus all names joined with " / ".
        QCOMPARE(sent.value(u"area_name"_s).toString(), names.join(u" / "_s));
        QCOMPARE(sent.value(u"location"_s).toString(), u""_s);
        editor->save();
        QTRY_VERIFY(ClientRun::toasts().contains(u"保存成功"_s));
        // The tab closes after a moment.
        QTRY_VERIFY(!run->currentPath().startsWith(EditorPath));
        QVERIFY(run->waitIdle());
        // The check reads back through the back end, so it tests what was stored, not the editor's
        // own state.
        const QJsonArray listed = run->call(u"store/listStore"_s, {{u"keyword"_s, u"南城"_s}}).dataArray();
        QCOMPARE(listed.size(), 1);
        const QJsonObject saved = listed.first().toObject();
        QCOMPARE(saved.value(u"max_debt_amount"_s).toDouble(), 123.0);
        QCOMPARE(saved.value(u"area_name"_s).toString(), names.join(u" / "_s));
    }

    // A saved limit of 5000 cents shows as 50.00; a record carrying only
    // area_names shows them joined; an emptied limit saves as 0 and no area
    // as empty area fields.
    void editorLoads()
    {
        const QString id = run->addStore({{u"name"_s, u"北门便利店"_s}, {u"max_debt_amount"_s, 5000}});
        QVERIFY(!id.isEmpty());
        auto *editor = run->openPage<StoreCreate>(EditorPath + u"?type=edit&id="_s + id + u"&t=2"_s);
        QVERIFY(editor);
        QVERIFY(run->waitIdle());
        // 5000 cents are shown as 50.00.
        QCOMPARE(field(editor, u"max_debt_amount"_s)->text(), u"50.00"_s);
        QCOMPARE(field(editor, u"name"_s)->text(), u"北门便利店"_s);
        // An emptied limit is sent as 0, and with no area chosen the area id, ids and name are all
        // empty.
        field(editor, u"max_debt_amount"_s)->clear();
        const QJsonObject sent = editor->payload();
        QCOMPARE(sent.value(u"_id"_s).toString(), id);
        QCOMPARE(sent.value(u"max_debt_amount"_s).toDouble(), 0.0);
        QCOMPARE(sent.value(u"area_id"_s).toString(), u""_s);
        QCOMPARE(sent.value(u"area_ids"_s).toArray().size(), 0);
        QCOMPARE(sent.value(u"area_name"_s).toString(), u""_s);

        // Older records carry the area names as a list only.
        const auto [ids, names] = firstLeafPath();
        // Peek makes the protected fillForms public; the cast below lets it be called on a
        // StoreCreate built directly rather than opened through the router.
        struct Peek : StoreCreate {
            using StoreCreate::fillForms;
        };
        StoreCreate older(run->ctx(), run->ctx().router->resolve(EditorPath));
        static_cast<Peek &>(older).fillForms(
            {{u"name"_s, u"老客户"_s}, {u"area_ids"_s, QJsonArray::fromStringList(ids)}, {u"area_id"_s, ids.last()},
                {u"area_names"_s, QJsonArray::fromStringList(names)}});
        // With only area_names in the record, area_name is built by joining them with " / ".
        QCOMPARE(older.payload().value(u"area_name"_s).toString(), names.join(u" / "_s));
        QCOMPARE(older.payload().value(u"area_id"_s).toString(), ids.last());
        QVERIFY(run->waitIdle());
    }

    // Every customer picker starts from the customers any picker has seen;
    // clearing emits an empty id and no record.
    void pickerSharesSeenCustomers()
    {
        run->addStore({{u"name"_s, u"东郊批发部"_s}, {u"contact"_s, u"赵六"_s}});
        // Clears the list of seen customers, shared through the context, so the first picker
        // starts with no options.
        run->ctx().store->seenCustomers().clear();
        AuxSelectStore first(run->ctx());
        QCOMPARE(first.select()->options().size(), 0);
        first.search(u"东郊"_s);
        QVERIFY(run->waitIdle());
        QTRY_COMPARE(first.select()->options().size(), 1);
        AuxSelectStore second(run->ctx());
        // A picker built after the search starts with the customer the first picker has seen.
        QCOMPARE(second.select()->options().size(), 1);
        QCOMPARE(second.select()->options().first().value(u"name"_s).toString(), u"东郊批发部"_s);

        // A value set on a picker with no options is loaded by id.
        const QString id = second.select()->options().first().value(u"_id"_s).toString();
        // Cleared again, so the third picker has no options and must load the record by id to show
        // its name.
        run->ctx().store->seenCustomers().clear();
        AuxSelectStore third(run->ctx());
        third.setValue(id);
        QVERIFY(run->waitIdle());
        QTRY_COMPARE(third.select()->lineEdit()->text(), u"东郊批发部"_s);

        QSignalSpy input(&first, &AuxSelectStore::input);
        QSignalSpy change(&first, &AuxSelectStore::change);
        first.setValue(id);
        // Choosing an empty id counts as clearing: input fires once with an empty id, while change
        // does not fire.
        Q_EMIT first.select()->chosen(QString());
        QTRY_COMPARE(input.count(), 1);
        QCOMPARE(input.first().first().toString(), QString());
        QCOMPARE(change.count(), 0);
    }

    void listAndExport()
    {
        auto *list = run->openPage<StoreList>(u"/store/store-list"_s);
        QVERIFY(list);
        QVERIFY(run->waitIdle());
        // At least two customers saved by earlier slots are expected, since the back end is
        // shared.
        QVERIFY(list->model()->rowCount() >= 2);
        ClientRun::shot(list, u"storelist"_s);
        // Probes the export call with the list's own query and skips when the back end answers
        // that the feature is not open.
        const CallResult probe = run->call(u"store/exportStore"_s, list->query());
        if (!probe.ok && probe.errorText() == u"功能暂未开放")
            QSKIP("the back end does not export customers yet");
        QTemporaryDir downloads;
        // Sets MERCAVO_DOWNLOAD_DIR to a QTemporaryDir, which is removed when the test ends.
        qputenv("MERCAVO_DOWNLOAD_DIR", downloads.path().toUtf8());
        list->openExport();
        QVERIFY(list->exportDialog()->isVisible());
        ClientRun::shot(list->exportDialog(), u"storeexport"_s);
        QSignalSpy done(list, &StoreList::exported);
        list->runExport();
        // Waits up to 15 seconds for exported, whose argument must be true; the file must then
        // exist and the dialog must be closed.
        QVERIFY(done.wait(15000));
        QCOMPARE(done.first().first().toBool(), true);
        QVERIFY(QFile::exists(list->lastExportPath()));
        QVERIFY(!list->exportDialog()->isVisible());
    }
};

QTEST_MAIN(TestStore)
#include "tst_store.moc"
