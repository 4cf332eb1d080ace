#pragma once
// What a member may see of the company's shared records beyond the action's
// own permission code: the documents they made or sell, the customers they
// look after (and only in their areas), the warehouses they may ship from.
// Administrators and holders of the "all" codes are not narrowed. Every list
// and every by-id read of documents and customers goes through here, so the
// rule lives in one place.
#include "server/domain/membership.h"
#include "server/storage/database.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace mercavo::server::scope {

// A condition on the table alias "t"; empty sql: no narrowing.
struct Condition {
    QString sql;
    QVariantList args;
    bool isEmpty() const { return sql.isEmpty(); }
};

// Sales documents: everything for administrators and holders of
// query-orders-all or `queryAllCode`; else those the member created
// (create_uid) or sells (sale_manid).
Condition documents(const Membership &m, const QString &queryAllCode);
bool mayReadDocument(
    const Membership &m, const QString &queryAllCode, const QString &createUid, const QString &saleManid);

// Customers: non-administrators without query-store-all / store-query-all see
// the customers they look after (sale_mid) or created; a member limited to
// areas sees only customers inside one of them.
Condition stores(Database &db, const Membership &m);

// The warehouses a member may ship sales from; empty: any.
QStringList salesWarehouses(Database &db, const Membership &m);

// The warehouses whose stock and stock records a member may look at (the
// warehouses they work in); empty: all.
QStringList stockWarehouses(Database &db, const Membership &m);

// Price visibility. A member without bid-price sees no purchase prices, one
// without cost-price no cost or profit figures; administrators see all. The
// fields hidden from m (empty: none).
QStringList hiddenPriceFields(const Membership &m);
// Sets every field named in `fields` to null wherever it occurs in `value`,
// nested records and lists included. The dispatcher applies it to every
// answer's data, so reads need do nothing; anything that leaves the server
// another way (a file made for download) calls it on its rows itself.
void hidePrices(QJsonValue &value, const QStringList &fields);

// The prices of a stock movement of kind `optType` hidden from m (empty:
// none). A sale's stock-out and a customer's return carry the sale's own
// prices; every other movement carries what the goods came in or went back
// at: a purchase price, or the cost of opening stock, a surplus or another
// stock-in. Those are purchase prices and costs at once, so a member who may
// see neither does not see the lines' goods_price and total_money nor the
// record's goods_total_money and total_price. Apply them with hidePrices.
QStringList hiddenMovementFields(const Membership &m, int optType);

// The figures of a purchase order hidden from a member without bid-price
// (empty: none): its lines' prices and amounts, and every order total made of
// them (goods and order totals, what is still owed on it). What was paid and
// the discount and fees stay: they are the payment's figures, not the goods'.
// Apply them with hidePrices.
QStringList hiddenPurchaseFields(const Membership &m);

} // namespace mercavo::server::scope
