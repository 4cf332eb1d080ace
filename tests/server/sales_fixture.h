#pragma once
// A company for the sales tests: its administrator, members with chosen
// codes, a warehouse, goods in 个 and 箱 (12 个) with opening stock, customers.
#include "tests/server/catalogue_fixture.h"

#include "server/domain/setup.h"

namespace mercavo::testing {

// Another user of the company, signed in, holding `codes` of their own.
inline Company addMemberWith(
    TestBackend &b, const Company &co, const QString &user, const QStringList &codes, QString *memberId = nullptr)
{
    QString error;
    auto uid = server::setup::createUser(b.db(), user, QStringLiteral("correct-horse"), {}, &error);
    if (!uid)
        qFatal("user: %s", qPrintable(error));
    const QString mid = server::setup::addMember(b.db(), co.id, *uid, user, {}, codes);
    if (memberId)
        *memberId = mid;
    return Company{b, co.id, *uid, b.login(user, QStringLiteral("correct-horse"))};
}

inline QString makeWarehouse(Company &co, const QString &name)
{
    return co
        .ok(QStringLiteral("stock/saveWarehouse"), {{QStringLiteral("id"), QString()}, {QStringLiteral("name"), name}})
        .toString();
}

inline QString makeStore(Company &co, const QString &name, const QJsonObject &extra = {})
{
    QJsonObject rec{{QStringLiteral("name"), name}, {QStringLiteral("contact"), QStringLiteral("王五")},
        {QStringLiteral("telephone"), QStringLiteral("13800000000")}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        rec.insert(it.key(), it.value());
    return co.ok(QStringLiteral("store/saveStore"), rec).toString();
}

// Goods sold by 个 (base) and 箱 of 12, with `stock` 个 in the warehouse at a
// cost of 100 cents each; minimum price per 个 when `minPrice` > 0.
inline QString makeGoods(Company &co, const QString &name, const QString &code, const QString &warehouseId,
    double stock, double minPrice = 0)
{
    auto sku = [&](const QString &unit, double price, double min) {
        return QJsonObject{{QStringLiteral("unit"), unit}, {QStringLiteral("price"), price},
            {QStringLiteral("min_price"), min}, {QStringLiteral("market_price"), price}};
    };
    QJsonObject g{{QStringLiteral("goods_id"), QString()}, {QStringLiteral("name"), name},
        {QStringLiteral("code"), code}, {QStringLiteral("unit"), QStringLiteral("个")},
        {QStringLiteral("cids"),
            QJsonArray{co.ok(QStringLiteral("goods/saveGoodsCategory"),
                             {{QStringLiteral("cid"), QString()},
                                 {QStringLiteral("name"), QString(name + QStringLiteral("类"))},
                                 {QStringLiteral("pid"), QString()}})
                           .toString()}},
        {QStringLiteral("unit_list"),
            QJsonArray{QJsonObject{{QStringLiteral("unit"), QStringLiteral("个")}, {QStringLiteral("scale"), 1}},
                QJsonObject{{QStringLiteral("unit"), QStringLiteral("箱")}, {QStringLiteral("scale"), 12}}}},
        {QStringLiteral("sku_datas"),
            QJsonArray{sku(QStringLiteral("个"), 250, minPrice), sku(QStringLiteral("箱"), 2800, minPrice * 12)}},
        {QStringLiteral("state"), 1}};
    if (stock > 0) {
        g.insert(QStringLiteral("stock_datas"),
            QJsonArray{QJsonObject{{QStringLiteral("warehouse_id"), warehouseId}, {QStringLiteral("stock_num"), stock},
                {QStringLiteral("cost_price"), 100}}});
    }
    return co.ok(QStringLiteral("goods/saveGoods"), g).toString();
}

} // namespace mercavo::testing
