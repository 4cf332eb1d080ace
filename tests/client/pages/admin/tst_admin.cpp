// The administration pages through the real client on its embedded back end:
// roles and their codes, a member made in the editor who then signs in and
// sees what the role allows, and the company's own details.
#include "client/kit/choicebox.h"
#include "client/kit/form.h"
#include "client/kit/messagebox.h"
#include "client/nav/appcontext.h"
#include "client/pages/admin/companyinfo.h"
#include "client/pages/admin/membercreate.h"
#include "client/pages/admin/memberlist.h"
#include "client/pages/admin/roledetail.h"
#include "client/pages/admin/roledialog.h"
#include "client/pages/admin/rolelist.h"
#include "client/pages/admin/rolepermissions.h"
#include "client/state/permission.h"
#include "client/state/store.h"
#include "tests/client/fixture/clientrun.h"

#include <QLabel>
#include <QCheckBox>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using mercavo::testing::ClientRun;

namespace {

// Routes the tests open directly, rather than through the menu.
const QString RoleListPath = u"/basic/member/role-list"_s;
const QString MemberListPath = u"/basic/member/member-list"_s;
const QString CompanyPath = u"/basic/company/companyInfo"_s;

// Turns a JSON array of strings into a list. A value that is not an array gives an empty list, and
// non-string elements become empty strings.
QStringList texts(const QJsonValue &v)
{
    QStringList out;
    for (const QJsonValue &e : v.toArray())
        out.append(e.toString());
    return out;
}

// Visible pages of the route tree with the codes that open them.
void collectPages(const QList<RouteRecord> &routes, QList<RouteRecord> *out)
{
    // A hidden route is skipped with all its children. A route without children is a page, and a
    // group is searched recursively.
    for (const RouteRecord &r : routes) {
        // A menu group left without pages shows nothing.
        if (r.hidden || (r.component == u"Layout"_s && r.children.isEmpty()))
            continue;
        if (r.children.isEmpty())
            out->append(r);
        else
            collectPages(r.children, out);
    }
}

} // namespace

class TestAdmin : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Clears the toasts after each test so that toasts() checks do not match messages left by an
    // earlier test.
    void cleanup() { ClientRun::clearToasts(); }

    // A role made in the dialog, its codes set on the permission page (a
    // preset, a module box), cancelled and saved; then deleted.
    void rolesThroughThePages()
    {
        // Each test starts its own run; the company and its creator "boss" exist before the client
        // starts.
        ClientRun run;
        run.createCompany(u"甲公司"_s, u"boss"_s);
        QVERIFY(run.start() && run.signIn(u"boss"_s));
        auto *list = run.openPage<RoleList>(RoleListPath);
        QVERIFY(list);
        QVERIFY(run.waitIdle());
        QTest::mouseClick(list->findChild<QPushButton *>(u"addRole"_s), Qt::LeftButton);
        // The list owns the dialog and shows it on "addRole".
        RoleDialog *dialog = list->dialog();
        QTRY_VERIFY(dialog->isVisible());
        auto *name = dialog->findChild<QLineEdit *>(u"roleName"_s);
        name->setText(u"仓"_s);
        QSignalSpy changed(dialog, &RoleDialog::changed);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // A one-character name fails the 2 to 16 length rule on the client, before anything is
        // sent.
        QCOMPARE(dialog->form()->errorText(u"role_name"_s), u"长度在 2 到 16 个字符"_s);
        ClientRun::typeInto(name, u"仓管"_s);
        name->setText(u"仓管"_s);
        dialog->findChild<QLineEdit *>(u"roleRemark"_s)->setText(u"管仓库的"_s);
        ClientRun::shot(dialog, u"role-dialog"_s);
        QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
        // A valid save emits changed exactly once; the wait allows up to 5 seconds for the back
        // end round trip.
        QTRY_COMPARE_WITH_TIMEOUT(changed.size(), 1, 5000);
        QVERIFY(run.waitIdle());
        QCOMPARE(list->model()->rowCount(), 1);
        ClientRun::shot(run.app->window(), u"role-list"_s);
        // The new role is the only one, so its id is the first entry from the back end.
        const QString roleId = run.call(u"member/listRole"_s).dataArray().at(0)[u"_id"_s].toString();

        // The permission page: a preset, then "取消" saves nothing.
        QTest::mouseClick(ClientRun::rowButton(list, 0, u"设置权限"_s), Qt::LeftButton);
        QVERIFY(run.waitIdle());
        auto *detail = qobject_cast<RoleDetail *>(run.currentPage());
        QVERIFY(detail);
        QCOMPARE(detail->roleId(), roleId);
        // Preset 2 replaces the permission list with exactly that preset's codes and ticks the
        // matching boxes, such as stock-into.
        detail->applyPreset(2);
        QVERIFY(ClientRun::toasts().contains(u"自动设置完成"_s));
        QCOMPARE(detail->permission(), rolepermissions::presets().at(2).codes);
        QCOMPARE(detail->findChild<QCheckBox *>(u"code:stock-into"_s)->checkState(), Qt::Checked);
        QTest::mouseClick(detail->findChild<QPushButton *>(u"cancelButton"_s), Qt::LeftButton);
        QVERIFY(run.waitIdle());
        // Cancel leaves the page without saving, so the role's permission list is still empty on
        // the back end.
        QVERIFY(texts(run.call(u"member/getRole"_s, {{u"roleId"_s, roleId}}).dataObject()[u"permission"_s]).isEmpty());

        // Again: the sales preset (codes without boxes included) and the
        // customer module by its box, saved.
        detail = run.openPage<RoleDetail>(u"/basic/member/role-detail/"_s + roleId);
        QVERIFY(detail);
        QVERIFY(run.waitIdle());
        detail->applyPreset(0);
        auto *customers = detail->findChild<QCheckBox *>(u"menu:m-store-index"_s);
        // A module box is partly checked when only some of its codes are granted.
        QCOMPARE(customers->checkState(), Qt::PartiallyChecked); // store-query-all is missing
        // On the box itself: a check box answers clicks on its mark and text only.
        QTest::mouseClick(customers, Qt::LeftButton, {}, QPoint(8, customers->height() / 2));
        // Clicking a partly checked module box checks it fully, which adds store-query-all.
        QCOMPARE(customers->checkState(), Qt::Checked);
        QVERIFY(detail->findChild<QLabel *>(u"pageCardTitle"_s));
        QCOMPARE(detail->findChild<QLabel *>(u"pageCardTitle"_s)->text(), u"角色权限配置（仓管）"_s);
        ClientRun::shot(run.app->window(), u"role-detail"_s);
        // The list is read before saving, then compared, in order, with what the back end stores.
        const QStringList wanted = detail->permission();
        QVERIFY(wanted.contains(u"store-query-all"_s) && wanted.contains(u"sales-orders-refund-create"_s));
        QTest::mouseClick(detail->findChild<QPushButton *>(u"saveButton"_s), Qt::LeftButton);
        QTRY_VERIFY(ClientRun::toasts().contains(u"保存成功"_s));
        QVERIFY(run.waitIdle());
        QCOMPARE(texts(run.call(u"member/getRole"_s, {{u"roleId"_s, roleId}}).dataObject()[u"permission"_s]), wanted);

        // Deleting asks first.
        list = run.openPage<RoleList>(RoleListPath);
        QVERIFY(run.waitIdle());
        QTest::mouseClick(ClientRun::rowButton(list, 0, u"删除"_s), Qt::LeftButton);
        ConfirmBox *box = nullptr;
        // Deleting does nothing until the confirm box appears and is accepted.
        QTRY_VERIFY((box = ClientRun::openConfirmBox()));
        QTest::mouseClick(box->confirmButton(), Qt::LeftButton);
        QTRY_VERIFY(ClientRun::toasts().contains(u"删除成功!"_s));
        QVERIFY(run.waitIdle());
        QCOMPARE(list->model()->rowCount(), 0);
    }

    // A member made in the editor with a role, a price code, a warehouse and
    // an initial password signs in and is shown only what the role opens.
    void memberThroughTheEditor()
    {
        ClientRun run;
        run.createCompany(u"甲公司"_s, u"boss"_s);
        QVERIFY(run.start() && run.signIn(u"boss"_s));
        // The "采购" role gets two codes; "财务" is a second role left unassigned, and an empty
        // warehouse id makes saveWarehouse create one and return its id.
        const QString roleId = run.call(u"member/saveRole"_s, {{u"role_name"_s, u"采购"_s}}).data().toString();
        const QStringList codes{u"supplier-query"_s, u"stock-warehouse"_s};
        run.call(u"member/saveRolePermission"_s,
            {{u"roleId"_s, roleId}, {u"permission"_s, QJsonArray::fromStringList(codes)}});
        run.call(u"member/saveRole"_s, {{u"role_name"_s, u"财务"_s}});
        const QString store
            = run.call(u"stock/saveWarehouse"_s, {{u"id"_s, u""_s}, {u"name"_s, u"一号仓"_s}}).data().toString();

        auto *list = run.openPage<MemberList>(MemberListPath);
        QVERIFY(list);
        QVERIFY(run.waitIdle());
        // Only the company's creator is listed at first.
        QCOMPARE(list->model()->rowCount(), 1); // the creator
        QTest::mouseClick(list->findChild<QPushButton *>(u"addMember"_s), Qt::LeftButton);
        QVERIFY(run.waitIdle());
        auto *editor = qobject_cast<MemberCreate *>(run.currentPage());
        QVERIFY(editor);
        QVERIFY(run.waitIdle());

        // Looks up the editor's line edits by object name, "member_" plus the key; the keys passed
        // below already start with "member_".
        auto field = [&editor](const QString &key) { return editor->findChild<QLineEdit *>(u"member_"_s + key); };
        // Refusals first: nothing is sent.
        QSignalSpy saved(editor, &EditPage::saved);
        field(u"member_name"_s)->setText(u"王"_s);
        field(u"password"_s)->setText(u"short"_s);
        // The name is one character long, the mobile number is empty and the password is five
        // characters, so all three fields show errors.
        QTest::mouseClick(editor->findChild<QPushButton *>(u"memberSave"_s), Qt::LeftButton);
        QCOMPARE(editor->formOf(u"member_name"_s)->errorText(u"member_name"_s), u"长度在 2 到 32 个字符"_s);
        QCOMPARE(editor->formOf(u"member_mobile"_s)->errorText(u"member_mobile"_s), u"请填写员工手机号"_s);
        QCOMPARE(editor->formOf(u"password"_s)->errorText(u"password"_s), u"密码至少 8 个字符"_s);
        // A short pause lets any queued save run, so a zero count means nothing was sent.
        QTest::qWait(50);
        QCOMPARE(saved.size(), 0);

        field(u"member_name"_s)->setText(u"王小二"_s);
        field(u"member_mobile"_s)->setText(u"13900000001"_s);
        field(u"password"_s)->setText(ClientRun::Password);
        // The editor names its boxes by role id, by code and by warehouse id.
        editor->findChild<QCheckBox *>(u"memberRole:"_s + roleId)->setChecked(true);
        editor->findChild<QCheckBox *>(u"memberCode:price"_s)->setChecked(true);
        editor->findChild<QCheckBox *>(u"memberWarehouse:"_s + store)->setChecked(true);
        QVERIFY(editor->addArea({u"110000"_s, u"110100"_s}, {u"北京市"_s, u"市辖区"_s}));
        // A second area with the same city id, 110100, is refused even under another province, so
        // only one area remains.
        QVERIFY(!editor->addArea({u"120000"_s, u"110100"_s}, {u"天津市"_s, u"市辖区"_s}));
        QVERIFY(ClientRun::toasts().contains(u"区域已存在"_s));
        QCOMPARE(editor->areaIds(), QStringList{u"110100"_s});
        ClientRun::shot(run.app->window(), u"member-create"_s);
        QTest::mouseClick(editor->findChild<QPushButton *>(u"memberSave"_s), Qt::LeftButton);
        QTRY_VERIFY(ClientRun::toasts().contains(u"保存成功"_s));
        // A successful save returns to the member list within 5 seconds.
        QTRY_COMPARE_WITH_TIMEOUT(run.currentPath(), MemberListPath, 5000);
        QVERIFY(run.waitIdle());

        QJsonArray rows = run.call(u"member/listMember"_s, {{u"keyword"_s, u"13900000001"_s}}).dataArray();
        QCOMPARE(rows.size(), 1);
        const QString memberId = rows.at(0)[u"_id"_s].toString();
        QJsonObject rec = run.call(u"member/getMember"_s, {{u"memberId"_s, memberId}}).dataObject();
        // The stored member holds the one chosen role and its name. Its own permissions are only
        // the ticked price code, not the role's codes.
        QCOMPARE(texts(rec[u"role_ids"_s]), QStringList{roleId});
        QCOMPARE(rec[u"role_name"_s].toString(), u"采购"_s);
        QCOMPARE(texts(rec[u"permissions"_s]), QStringList{u"price"_s});
        QCOMPARE(texts(rec[u"warehouse_ids"_s]), QStringList{store});
        // An area's names are stored joined by " / ".
        QCOMPARE(texts(rec[u"area_names"_s]), QStringList{u"北京市 / 市辖区"_s});
        // Giving an initial password creates the sign-in account.
        QVERIFY(rec[u"has_account"_s].toBool());
        list = qobject_cast<MemberList *>(run.currentPage());
        QVERIFY(list);
        ClientRun::shot(run.app->window(), u"member-list"_s);

        // Opened again and saved unchanged: the record goes back as loaded.
        editor = run.openPage<MemberCreate>(u"/basic/member/member-create?id="_s + memberId);
        QVERIFY(editor);
        QVERIFY(run.waitIdle());
        QCOMPARE(field(u"member_name"_s)->text(), u"王小二"_s);
        QVERIFY(editor->findChild<QCheckBox *>(u"memberRole:"_s + roleId)->isChecked());
        QVERIFY(!field(u"password"_s)->isVisible());
        ClientRun::shot(run.app->window(), u"member-edit"_s);
        QTest::mouseClick(editor->findChild<QPushButton *>(u"memberSave"_s), Qt::LeftButton);
        QTRY_VERIFY(ClientRun::toasts().contains(u"保存成功"_s));
        QVERIFY(run.waitIdle());
        QJsonObject again = run.call(u"member/getMember"_s, {{u"memberId"_s, memberId}}).dataObject();
        // Saving without changes must leave the stored record exactly equal to the one read
        // before.
        QCOMPARE(again, rec);

        // The member signs in with the initial password: every page shown
        // needs a code the role grants (or none), and the settings are gone.
        QVERIFY(run.signOut());
        // The member signs in with the mobile number and the shared test password.
        QVERIFY(run.signIn(u"13900000001"_s));
        QList<RouteRecord> pages;
        // Walks the routes granted to the signed-in member, keeping only the visible pages.
        collectPages(run.ctx().store->permission().addRoutes(), &pages);
        QStringList titles;
        for (const RouteRecord &p : std::as_const(pages)) {
            titles.append(p.meta.title);
            // No page shown to the member may depend on roles. A page with a permission list needs
            // at least one of the role's two codes; a page without one is open to all.
            QVERIFY2(!p.meta.roles, qPrintable(p.meta.title));
            if (p.meta.permissions) {
                const QStringList &need = *p.meta.permissions;
                QVERIFY2(std::any_of(need.cbegin(), need.cend(), [&](const QString &c) { return codes.contains(c); }),
                    qPrintable(p.meta.title));
            }
        }
        // The warehouse page follows from stock-warehouse, while member management stays hidden.
        QVERIFY2(titles.contains(u"仓库管理"_s), qPrintable(titles.join(u","_s)));
        QVERIFY(!titles.contains(u"员工管理"_s));
        ClientRun::shot(run.app->window(), u"member-signed-in"_s);
    }

    // The company's details: loaded, reset to the empty form (which then
    // fails validation), corrected and saved, and shown as the back end
    // holds them.
    void companyInformation()
    {
        ClientRun run;
        const QString company = run.createCompany(u"甲公司"_s, u"boss"_s);
        QVERIFY(run.start() && run.signIn(u"boss"_s));
        auto *page = run.openPage<CompanyInfo>(CompanyPath);
        QVERIFY(page);
        QVERIFY(run.waitIdle());
        auto *name = page->findChild<QLineEdit *>(u"company_name"_s);
        QCOMPARE(name->text(), u"甲公司"_s);
        // The id field shows the id that createCompany returned and cannot be edited.
        QCOMPARE(page->findChild<QLineEdit *>(u"company__id"_s)->text(), company);
        QVERIFY(!page->findChild<QLineEdit *>(u"company_create_time"_s)->text().isEmpty());
        QVERIFY(page->findChild<QLineEdit *>(u"company__id"_s)->isReadOnly());
        ClientRun::shot(run.app->window(), u"company-info"_s);

        // Reset empties the form; the trade box falls back to 10.
        QTest::mouseClick(page->findChild<QPushButton *>(u"companyReset"_s), Qt::LeftButton);
        QCOMPARE(name->text(), QString());
        QCOMPARE(page->findChild<ChoiceBox *>(u"company_trade"_s)->value().toInt(), 10);
        QSignalSpy saved(page, &CompanyInfo::saved);
        // The empty form fails in both the basic and the account form, so nothing is sent.
        QTest::mouseClick(page->findChild<QPushButton *>(u"companySave"_s), Qt::LeftButton);
        QCOMPARE(page->basicForm()->errorText(u"name"_s), u"请填写完整的公司或商户名称"_s);
        QCOMPARE(page->accountForm()->errorText(u"admin_name"_s), u"请填写管理员姓名"_s);
        QTest::qWait(50);
        QCOMPARE(saved.size(), 0);

        // Reloading restores the stored values before they are edited.
        page->load();
        QVERIFY(run.waitIdle());
        // The name is typed with surrounding spaces; the client sends it as typed.
        name->setText(u"  甲贸易有限公司 "_s);
        page->findChild<QLineEdit *>(u"company_address"_s)->setText(u"北京市朝阳区"_s);
        page->findChild<ChoiceBox *>(u"company_trade"_s)->setValue(12);
        const QJsonObject sent = page->savePayload();
        // QJsonObject keeps its keys sorted, so the comparison checks exactly which seven fields
        // are sent, whatever order they were added in.
        QCOMPARE(QStringList(sent.keys()),
            (QStringList{
                u"_id"_s, u"address"_s, u"admin_name"_s, u"contact"_s, u"name"_s, u"telephone"_s, u"trade"_s}));
        QTest::mouseClick(page->findChild<QPushButton *>(u"companySave"_s), Qt::LeftButton);
        QTRY_VERIFY(ClientRun::toasts().contains(u"保存成功"_s));
        QVERIFY(run.waitIdle());
        // A second idle wait after a pause lets any request started after the save finish before
        // the fields are read.
        QTest::qWait(400);
        QVERIFY(run.waitIdle());
        // The back end trims the name; the page shows what it holds.
        QCOMPARE(name->text(), u"甲贸易有限公司"_s);
        // The trade code and address are read straight from the back end to confirm the save.
        const QJsonObject stored = run.call(u"company/getCompany"_s).dataObject();
        QCOMPARE(stored[u"trade"_s].toInt(), 12);
        QCOMPARE(stored[u"address"_s].toString(), u"北京市朝阳区"_s);
    }
};

// Unlike the settle tests, these need a full GUI application for the pages and dialogs.
QTEST_MAIN(TestAdmin)
#include "tst_admin.moc"
