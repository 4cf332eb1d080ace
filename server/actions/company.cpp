// company: the current company's own details (settings page).
#include "server/actions/payload.h"
#include "server/actions/registry.h"
#include "server/domain/crypto.h"
#include "server/domain/records.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

// "company/getCompany" {} -> _id, name, trade, contact, telephone, address,
// admin_name, create_time of the request's company.
Reply getCompany(CallContext &ctx)
{
    const ColumnMap &map = records::company();
    auto row = ctx.db().selectOne(u"SELECT "_s + map.selectList() + u" FROM companies t WHERE t._id = ?"_s,
                                  {ctx.companyId});
    if (!row)
        return Reply::error(err::NotFound, u"企业不存在"_s);
    return Reply::ok(map.record(*row));
}

// "company/saveCompany" {_id, name, contact, telephone, address, admin_name,
// trade?} -> nothing. Only the request's own company can be written; `_id`
// must name it. The industry is kept unless one is sent. Errors:
// invalid-param naming every bad field.
Reply saveCompany(CallContext &ctx)
{
    Payload in(ctx.data);
    const QString id = in.id(u"_id"_s, u"_id"_s);
    if (!id.isEmpty() && id != ctx.companyId)
        in.fail(u"_id 与当前企业不一致"_s);
    const QString name = in.text(u"name"_s, u"企业名称"_s, rules::companyName);
    const QString adminName = in.text(u"admin_name"_s, u"管理员姓名"_s, 64);
    in.check(rules::personName(adminName, u"管理员姓名"_s));
    const QString contact = in.text(u"contact"_s, u"联系人"_s, 64);
    const QString telephone = in.text(u"telephone"_s, u"联系电话"_s, 32);
    const QString address = in.text(u"address"_s, u"地址"_s, 300);
    const int trade = in.choice(u"trade"_s, u"行业"_s, {10, 11, 12, 13, 14, 15, 16, 17, 99}, 0);
    if (!in.ok())
        return in.refusal();

    Database &db = ctx.db();
    Transaction tx(db);
    db.exec(u"UPDATE companies SET name = ?, contact = ?, telephone = ?, address = ?, admin_name = ?, update_time = ? WHERE _id = ?"_s,
            {name, contact, telephone, address, adminName, nowMs(), ctx.companyId});
    if (trade)
        db.exec(u"UPDATE companies SET trade = ? WHERE _id = ?"_s, {trade, ctx.companyId});
    tx.commit();
    return Reply::ok();
}

} // namespace

void registerCompanyActions(QList<ActionSpec> &table)
{
    setHandler(table, u"company/getCompany"_s, getCompany);
    setHandler(table, u"company/saveCompany"_s, saveCompany);
}

} // namespace mercavo::server
