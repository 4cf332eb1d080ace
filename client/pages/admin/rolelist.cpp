/*
 * Builds the role list, twelve rows a page, read from "member/listRole". One RoleDialog, owned by
 * the page, serves both adding and editing, and its changed signal reloads the list. Rows also
 * offer permission setting on the role detail route, and deletion.
 */
#include "client/pages/admin/rolelist.h"

#include "client/kit/pagination.h"
#include "client/nav/pageutils.h"
#include "client/pages/admin/roledialog.h"

#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

QString RoleList::stateText(const QJsonObject &row)
{
    const QJsonValue s = row.value(u"state"_s);
    // Unlike MemberList::stateText, a missing or null state counts as normal here. For example, no
    // state gives "正常" and state 2 gives "停用".
    if (s.isUndefined() || s.isNull())
        return u"正常"_s;
    const int v = s.toInt(-1);
    return (v == 1 || v == 0) ? u"正常"_s : u"停用"_s;
}

RoleList::RoleList(AppContext &ctx, QWidget *parent)
    : ListPage(ctx, parent)
{
    setObjectName(u"RoleList"_s);
    m_dialog = new RoleDialog(ctx, this);
    // Any save made through the dialog refreshes the list.
    connect(m_dialog, &RoleDialog::changed, this, &ListPage::reload);

    QPushButton *add = addButton(u"新增角色"_s, {});
    add->setObjectName(u"addRole"_s);
    // openWith with no row opens the dialog for a new role; the edit action passes the row
    // instead.
    connect(add, &QPushButton::clicked, this, [this] { m_dialog->openWith(); });
    addChoiceFilter(u"state"_s, {{u"全部"_s, u""_s}, {u"启用"_s, 1}, {u"禁用"_s, 2}}, 100, u"请选择"_s);
    addSearchFilter(u"keyword"_s, 320, u"请输入角色名称/电话搜索"_s);

    JsonColumn state = JsonColumn::text(u"state"_s, u"状态"_s, 90);
    state.format = &RoleList::stateText;
    JsonColumn actions = JsonColumn::text(u"actions"_s, u"操作"_s, 260);
    actions.widgets = true;
    setCheckable(true);
    setColumns({JsonColumn::text(u"role_name"_s, u"角色名称"_s, 180), JsonColumn::text(u"remark"_s, u"角色描述"_s),
        state, actions});
    addRowAction(u"设置权限"_s, {}, [this](const QJsonObject &row) {
        // The role id goes into the path itself, not into a query parameter.
        toPage(context(), u"/basic/member/role-detail/"_s + row.value(u"_id"_s).toString());
    });
    addRowAction(u"编辑"_s, {}, [this](const QJsonObject &row) { m_dialog->openWith(row); });
    addRowAction(u"删除"_s, {}, [this](const QJsonObject &row) {
        BoxOptions box;
        // Only deleting a role sets a box title; the member list's delete uses default box
        // options.
        box.title = u"警告提示"_s;
        confirmAndCall(u"确定要删除该角色？"_s, box, u"member/deleteRole"_s,
            {{u"roleId"_s, row.value(u"_id"_s).toString()}}, u"删除成功!"_s);
    });

    setListAction(u"member/listRole"_s);
    pagination()->setParts(
        {Pagination::Part::Total, Pagination::Part::Prev, Pagination::Part::Pager, Pagination::Part::Next});
    setPageSize(12);
    reload();
}

} // namespace mercavo
