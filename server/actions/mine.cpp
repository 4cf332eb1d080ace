// mine: the signed-in user's companies.
#include "server/actions/registry.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

// "mine/getMyCompany" {companyId?} -> the company record for this user.
// The payload's companyId names the company; empty falls back to the
// request's, then the company last worked in, then the earliest joined.
// Errors: not-member (named company not open to the user), no-company.
Reply getMyCompany(CallContext &ctx)
{
    Database &db = ctx.db();
    const QJsonValue wanted = ctx.data.value(u"companyId"_s);
    if (!wanted.isUndefined() && !wanted.isNull() && !wanted.isString())
        return Reply::error(err::InvalidParam, u"companyId 必须是文本"_s);
    QString companyId = wanted.toString();
    if (companyId.isEmpty())
        companyId = ctx.companyId;
    std::optional<Membership> m;
    if (companyId.isEmpty()) {
        m = defaultMembership(db, ctx.uid);
        if (!m)
            return Reply::error(err::NoCompany, u"当前账号未加入任何企业"_s);
    } else {
        m = loadMembership(db, ctx.services.memberships, ctx.uid, companyId);
        if (!m)
            return Reply::error(err::NotMember, u"您不是该企业的成员"_s);
    }
    rememberCompany(db, *m);
    if (!m->recordJson.isEmpty())
        return Reply::okJson(m->recordJson);
    return Reply::ok(companyRecord(*m));
}

// "mine/listMyCompanys" {} -> [{_id, name, role_name}] of enabled memberships.
Reply listMyCompanys(CallContext &ctx)
{
    if (CompanyListCache *kept = ctx.services.companyLists)
        return Reply::ok(listCompanies(ctx.db(), *kept, ctx.uid));
    return Reply::ok(listCompanies(ctx.db(), ctx.uid));
}

} // namespace

void registerMineActions(QList<ActionSpec> &table)
{
    setHandler(table, u"mine/getMyCompany"_s, getMyCompany);
    setHandler(table, u"mine/listMyCompanys"_s, listMyCompanys);
}

} // namespace mercavo::server
