// company: the current company's own details (settings page).
#include "server/actions/registry.h"

#include "common/validation.h"
#include "server/domain/crypto.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

// "company/getCompany" {} -> _id, name, trade, contact, telephone, address,
// admin_name, create_time of the request's company.
Reply getCompany(CallContext &ctx)
{
    auto row = ctx.db().selectOne(
        u"SELECT _id, name, trade, contact, telephone, address, admin_name, create_time FROM companies WHERE _id = ?"_s,
        {ctx.companyId});
    if (!row)
        return Reply::error(err::NotFound, u"企业不存在"_s);
    QJsonObject o;
    o.insert(u"_id"_s, row->value(u"_id"_s).toString());
    o.insert(u"name"_s, row->value(u"name"_s).toString());
    const QVariant trade = row->value(u"trade"_s);
    o.insert(u"trade"_s, trade.isNull() ? QJsonValue() : QJsonValue(trade.toInt()));
    for (const QString &k : {u"contact"_s, u"telephone"_s, u"address"_s, u"admin_name"_s})
        o.insert(k, row->value(k).toString());
    o.insert(u"create_time"_s, row->value(u"create_time"_s).toLongLong());
    return Reply::ok(o);
}

// "company/saveCompany" {_id, name, contact, telephone, address, admin_name,
// trade?} -> nothing. Only the request's own company can be written; `_id`
// must name it. Errors: invalid-param naming the field.
Reply saveCompany(CallContext &ctx)
{
    const QJsonObject &d = ctx.data;
    const QStringList textFields = {u"_id"_s, u"name"_s, u"contact"_s, u"telephone"_s, u"address"_s, u"admin_name"_s};
    for (const QString &k : textFields) {
        const QJsonValue v = d.value(k);
        if (!v.isUndefined() && !v.isNull() && !v.isString())
            return Reply::error(err::InvalidParam, k + u" 必须是文本"_s);
    }
    const QString id = d.value(u"_id"_s).toString();
    if (!id.isEmpty() && id != ctx.companyId)
        return Reply::error(err::InvalidParam, u"_id 与当前企业不一致"_s);
    const QString name = d.value(u"name"_s).toString().trimmed();
    if (auto v = rules::companyName(name))
        return Reply::error(err::InvalidParam, *v);
    const QString adminName = d.value(u"admin_name"_s).toString().trimmed();
    if (auto v = rules::required(adminName, u"管理员姓名"_s))
        return Reply::error(err::InvalidParam, *v);
    const QString contact = d.value(u"contact"_s).toString().trimmed();
    const QString telephone = d.value(u"telephone"_s).toString().trimmed();
    const QString address = d.value(u"address"_s).toString().trimmed();
    if (auto v = rules::maxLength(address, 300, u"地址"_s))
        return Reply::error(err::InvalidParam, *v);
    if (auto v = rules::maxLength(contact, 64, u"联系人"_s))
        return Reply::error(err::InvalidParam, *v);
    if (auto v = rules::maxLength(telephone, 32, u"联系电话"_s))
        return Reply::error(err::InvalidParam, *v);
    if (auto v = rules::maxLength(adminName, 64, u"管理员姓名"_s))
        return Reply::error(err::InvalidParam, *v);

    // The industry is kept unless a valid one is sent.
    std::optional<int> trade;
    const QJsonValue t = d.value(u"trade"_s);
    if (!t.isUndefined() && !t.isNull()) {
        const int code = t.isString() ? t.toString().toInt() : t.toInt(-1);
        if (!((code >= 10 && code <= 17) || code == 99))
            return Reply::error(err::InvalidParam, u"trade 不是有效的行业"_s);
        trade = code;
    }
    Database &db = ctx.db();
    Transaction tx(db);
    db.exec(u"UPDATE companies SET name = ?, contact = ?, telephone = ?, address = ?, admin_name = ?, update_time = ? WHERE _id = ?"_s,
            {name, contact, telephone, address, adminName, nowMs(), ctx.companyId});
    if (trade)
        db.exec(u"UPDATE companies SET trade = ? WHERE _id = ?"_s, {*trade, ctx.companyId});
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
