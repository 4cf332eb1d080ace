/*
 * Builds the member list page: a filter bar, the member columns, edit and delete actions on each
 * row, and fifteen rows a page read from "member/listMember". Adding and editing both go to the
 * same editor route; adding passes no parameters, and editing passes the row's `_id` as `id`.
 */
#include "client/pages/admin/memberlist.h"

#include "client/base/formatting.h"
#include "client/kit/pagination.h"
#include "client/nav/pageutils.h"

#include <QJsonArray>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
// Shared by the add button and the edit action, so both open the same editor route.
const QString EditorPath = u"/basic/member/member-create"_s;
}

QString MemberList::stateText(const QJsonObject &row)
{
    // A missing or non-numeric state falls back to -1 and so shows "停用". For example, 0 or 1 gives
    // "正常", and 2 gives "停用".
    const int v = row.value(u"state"_s).toInt(-1);
    return (v == 1 || v == 0) ? u"正常"_s : u"停用"_s;
}

MemberList::MemberList(AppContext &ctx, QWidget *parent)
    : ListPage(ctx, parent)
{
    setObjectName(u"MemberList"_s);
    QPushButton *add = addButton(u"新增员工"_s, {});
    add->setObjectName(u"addMember"_s);
    connect(add, &QPushButton::clicked, this, [this] { toPage(context(), EditorPath); });
    // The filter sends "" for all members, 1 for enabled and 2 for disabled.
    addChoiceFilter(u"state"_s, {{u"全部"_s, u""_s}, {u"启用"_s, 1}, {u"禁用"_s, 2}}, 100, u"请选择"_s);
    addSearchFilter(u"keyword"_s, 320, u"请输入员工名称/电话搜索"_s);

    JsonColumn areas = JsonColumn::text(u"area_names"_s, u"管理区域"_s, 170);
    // Joins the row's `area_names` array with "、". For example, ["A","B"] shows "A、B". A missing
    // array gives an empty cell.
    areas.format = [](const QJsonObject &row) {
        QStringList names;
        for (const QJsonValue &v : row.value(u"area_names"_s).toArray())
            names.append(v.toString());
        return names.join(u"、"_s);
    };
    JsonColumn created = JsonColumn::text(u"create_time"_s, u"添加日期"_s, 175);
    created.format = [](const QJsonObject &row) { return formatDate(row.value(u"create_time"_s).toVariant()); };
    JsonColumn state = JsonColumn::text(u"state"_s, u"状态"_s, 70);
    state.format = &MemberList::stateText;
    JsonColumn actions = JsonColumn::text(u"actions"_s, u"操作"_s, 120);
    // This column holds widgets: the row action buttons added below.
    actions.widgets = true;
    setCheckable(true);
    setColumns({JsonColumn::text(u"member_name"_s, u"员工姓名"_s, 120),
        JsonColumn::text(u"member_mobile"_s, u"联系电话"_s, 130), JsonColumn::text(u"role_name"_s, u"员工角色"_s, 160),
        areas, created, JsonColumn::text(u"remark"_s, u"备注"_s), state, actions});
    addRowAction(u"编辑"_s, {}, [this](const QJsonObject &row) {
        toPage(context(), EditorPath, {{u"id"_s, row.value(u"_id"_s).toString()}});
    });
    addRowAction(u"删除"_s, {}, [this](const QJsonObject &row) {
        confirmAndCall(u"确定要删除该员工？"_s, BoxOptions{}, u"member/deleteMember"_s,
            {{u"memberId"_s, row.value(u"_id"_s).toString()}}, u"删除成功!"_s);
    });

    setListAction(u"member/listMember"_s);
    pagination()->setParts(
        {Pagination::Part::Total, Pagination::Part::Prev, Pagination::Part::Pager, Pagination::Part::Next});
    setPageSize(15);
    reload();
}

} // namespace mercavo
