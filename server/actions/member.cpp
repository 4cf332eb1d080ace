// member: the member list and editor, roles and their permission codes, and
// the member picker.
#include "server/actions/payload.h"
#include "server/actions/registry.h"
#include "server/domain/members.h"
#include "server/domain/query.h"
#include "server/domain/records.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

members::Actor actorOf(const CallContext &ctx)
{
    return {ctx.companyId, ctx.uid, ctx.member ? ctx.member->memberId : QString()};
}

// "member/listMember" {state?, keyword?, pageNo, pageSize, simple?} ->
// data [{_id, member_name, member_mobile, role_name, area_names, create_time,
// remark, state}], totalCount. `keyword` on the name and mobile. The member
// picker (`simple`) gets enabled members as {_id, member_name} and needs no
// settings access; the list page does.
Reply listMember(CallContext &ctx)
{
    Payload in(ctx.data);
    const bool simple = in.flag(u"simple"_s);
    const QList<int> states = in.choices(u"state"_s, u"状态"_s, {1, 2});
    const QString keyword = in.text(u"keyword"_s, u"关键字"_s, 64);
    const Paging paging = in.paging(15);
    if (!in.ok())
        return in.refusal();
    if (!simple && !ctx.member->mayManageSettings())
        return forbidden();
    CompanyQuery q(ctx.db(), u"members"_s, records::member(), ctx.companyId);
    if (simple)
        q.where(u"t.state <> 2"_s);
    else if (states == QList<int>{1})
        q.where(u"t.state <> 2"_s); // 0 is shown as enabled too
    else if (!states.isEmpty())
        q.whereIn(u"t.state"_s, QVariantList(states.cbegin(), states.cend()));
    q.contains({u"t.member_name"_s, u"t.member_mobile"_s}, keyword).sortBy(u"t.create_time"_s, false);
    auto page = q.page(paging.pageNo, paging.pageSize);
    if (simple) {
        QJsonArray rows;
        for (const QJsonValue &v : std::as_const(page.data)) {
            const QJsonObject r = v.toObject();
            rows.append(QJsonObject{{u"_id"_s, r.value(u"_id"_s)}, {u"member_name"_s, r.value(u"member_name"_s)}});
        }
        page.data = rows;
    }
    return Reply::list(page.data, page.totalCount);
}

// "member/getMember" {memberId} -> the member record, with is_creator and
// has_account (whether an account is bound). Errors: not-found.
Reply getMember(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id(u"memberId"_s, u"员工"_s);
    if (!in.ok())
        return in.refusal();
    auto rec = members::record(ctx.db(), ctx.companyId, id);
    if (!rec)
        return Reply::error(err::NotFound, u"员工不存在"_s);
    return Reply::ok(*rec);
}

// "member/saveMember" {_id?, member_name, member_mobile, member_code,
// department_ids, telephone, email, state, remark, role_ids, permissions,
// warehouse_ids, area_ids, area_names, password?} -> the member's _id.
// `password` is the initial password of a member whose mobile has no account
// yet, or a new password for a bound member ("重置密码"); it is never read
// back. `role_name` is recomputed from role_ids. Errors: invalid-param,
// not-found, conflict (mobile or account already a member), invalid-state
// (the creator disabled or demoted, oneself disabled), forbidden (a password
// of an account that also belongs elsewhere).
Reply saveMember(CallContext &ctx)
{
    Payload in(ctx.data);
    members::MemberDraft d;
    d.id = in.id(u"_id"_s, u"员工"_s);
    d.name = in.name(u"member_name"_s, u"员工名称"_s, 2, 32, u"请填写员工名称"_s);
    d.mobile = in.name(u"member_mobile"_s, u"手机号码"_s, 2, 32, u"请填写员工手机号"_s);
    d.code = in.text(u"member_code"_s, u"员工工号"_s, 32);
    d.departmentIds = in.texts(u"department_ids"_s, u"所属部门"_s, 10, 64);
    d.position = in.text(u"telephone"_s, u"员工职位"_s, 16);
    d.email = in.text(u"email"_s, u"员工邮箱"_s, 64);
    d.state = in.choice(u"state"_s, u"启用状态"_s, {0, 1, 2}, 1);
    if (d.state == 0)
        d.state = 1;
    d.remark = in.text(u"remark"_s, u"备注信息"_s, 100);
    d.roleIds = in.texts(u"role_ids"_s, u"角色权限"_s, 100, 32);
    d.permissions = in.texts(u"permissions"_s, u"员工权限"_s, 20, 32);
    for (const QString &c : std::as_const(d.permissions)) {
        if (!members::ownCodes().contains(c))
            in.fail(u"未知的员工权限「"_s + c + u"」"_s);
    }
    d.permissions.removeDuplicates();
    d.warehouseIds = in.texts(u"warehouse_ids"_s, u"仓库权限"_s, 200, 24);
    d.areaIds = in.texts(u"area_ids"_s, u"区域权限"_s, 50, 24);
    d.areaNames = in.texts(u"area_names"_s, u"区域权限"_s, 50, 200);
    if (d.areaIds.size() != d.areaNames.size())
        in.fail(u"区域权限的编号与名称不一致"_s);
    static const QRegularExpression idShape(u"^[0-9a-f]{24}$"_s);
    for (const QString &i : std::as_const(d.warehouseIds)) {
        if (!idShape.match(i).hasMatch())
            in.fail(u"仓库编号「"_s + i.left(24) + u"」格式不正确"_s);
    }
    // Passwords are taken as typed: blanks are part of them.
    const QJsonValue password = ctx.data.value(u"password"_s);
    if (!password.isUndefined() && !password.isNull() && !password.isString())
        in.fail(u"密码必须是文本"_s);
    d.password = password.toString();
    if (!in.ok())
        return in.refusal();
    return members::save(ctx.db(), actorOf(ctx), std::move(d));
}

// "member/deleteMember" {memberId} -> nothing. Errors: not-found,
// invalid-state (the creator, oneself).
Reply deleteMember(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id(u"memberId"_s, u"员工"_s);
    if (id.isEmpty())
        in.fail(u"请选择员工"_s);
    if (!in.ok())
        return in.refusal();
    return members::remove(ctx.db(), actorOf(ctx), id);
}

// "member/listRole" {state?, keyword?, pageNo, pageSize} -> data [{_id,
// role_name, remark, state, permission}], totalCount; `keyword` on the name.
Reply listRole(CallContext &ctx)
{
    Payload in(ctx.data);
    const QList<int> states = in.choices(u"state"_s, u"状态"_s, {1, 2});
    const QString keyword = in.text(u"keyword"_s, u"关键字"_s, 64);
    const Paging paging = in.paging(12);
    if (!in.ok())
        return in.refusal();
    CompanyQuery q(ctx.db(), u"roles"_s, records::role(), ctx.companyId);
    if (states == QList<int>{1})
        q.where(u"t.state <> 2"_s);
    else if (!states.isEmpty())
        q.whereIn(u"t.state"_s, QVariantList(states.cbegin(), states.cend()));
    q.contains({u"t.role_name"_s}, keyword).sortBy(u"t.create_time"_s, false);
    const auto page = q.page(paging.pageNo, paging.pageSize);
    return Reply::list(page.data, page.totalCount);
}

// "member/getRole" {roleId} -> {_id, role_name, remark, state, permission}.
Reply getRole(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id(u"roleId"_s, u"角色"_s);
    if (!in.ok())
        return in.refusal();
    auto row = CompanyQuery(ctx.db(), u"roles"_s, records::role(), ctx.companyId).byId(id);
    if (!row)
        return Reply::error(err::NotFound, u"角色不存在"_s);
    return Reply::ok(records::role().record(*row));
}

// "member/saveRole" {_id?, role_name, remark} -> the role's _id. Names are 2
// to 16 characters, unique in the company. Errors: invalid-param, conflict,
// not-found.
Reply saveRole(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id(u"_id"_s, u"角色"_s);
    const QString name = in.name(u"role_name"_s, u"角色名称"_s, 2, 16, u"请填写角色名称"_s);
    const QString remark = in.text(u"remark"_s, u"角色描述"_s, 100);
    if (!in.ok())
        return in.refusal();
    return members::saveRole(ctx.db(), actorOf(ctx), id, name, remark);
}

// "member/saveRolePermission" {roleId, permission: [code]} -> nothing. Any
// code of lower-case letters, digits and hyphens is kept, listed or not
// (presets grant codes that have no check box); at most 300.
Reply saveRolePermission(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id(u"roleId"_s, u"角色"_s);
    if (id.isEmpty())
        in.fail(u"请选择角色"_s);
    const QStringList codes = in.texts(u"permission"_s, u"权限"_s, 300, 64);
    static const QRegularExpression shape(u"^[a-z0-9-]{1,64}$"_s);
    for (const QString &c : codes) {
        if (!shape.match(c).hasMatch()) {
            in.fail(u"权限代码「"_s + c.left(64) + u"」格式不正确"_s);
            break;
        }
    }
    if (!in.ok())
        return in.refusal();
    return members::saveRolePermission(ctx.db(), actorOf(ctx), id, codes);
}

// "member/deleteRole" {roleId} -> nothing. Members holding the role lose it
// and their role names are recomputed. Errors: not-found.
Reply deleteRole(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id(u"roleId"_s, u"角色"_s);
    if (id.isEmpty())
        in.fail(u"请选择角色"_s);
    if (!in.ok())
        return in.refusal();
    return members::removeRole(ctx.db(), actorOf(ctx), id);
}

} // namespace

void registerMemberActions(QList<ActionSpec> &table)
{
    setHandler(table, u"member/listMember"_s, listMember);
    setHandler(table, u"member/getMember"_s, getMember);
    setHandler(table, u"member/saveMember"_s, saveMember);
    setHandler(table, u"member/deleteMember"_s, deleteMember);
    setHandler(table, u"member/listRole"_s, listRole);
    setHandler(table, u"member/getRole"_s, getRole);
    setHandler(table, u"member/saveRole"_s, saveRole);
    setHandler(table, u"member/saveRolePermission"_s, saveRolePermission);
    setHandler(table, u"member/deleteRole"_s, deleteRole);
}

} // namespace mercavo::server
