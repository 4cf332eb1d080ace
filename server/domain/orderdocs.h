#pragma once
// What every trading document (sales and purchase orders, and the returns
// after them) shares: lines resolved against the catalogue and checked
// against the header's sums, numbers unique per company with a suffix on a
// clash, replayed saves, state changes made under a row lock in one
// transaction, stock booked from the lines through the ledger and voided
// again, and the list filter of the document lists.
#include "common/decimal.h"
#include "server/domain/membership.h"
#include "server/domain/query.h"
#include "server/domain/reply.h"
#include "server/domain/stockledger.h"
#include "server/storage/database.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <variant>

namespace mercavo::server::docs {

// One line of a document as its entry page sends it (money in cents).
struct Line {
    QString goodsId; // "" for a free-text line
    QString skuId;
    QString goodsNo;
    QString goodsName;
    QString goodsSpec;
    QString goodsUnit;
    QString goodsImg;
    QString remark;
    Decimal count; // in goodsUnit
    Decimal price; // cents per goodsUnit, after the line's discount
    Decimal total; // cents
    Decimal oriPrice; // cents per goodsUnit, before the discount (sales kinds)
    Decimal oriTotal; // cents
    Decimal rate; // percent of the original price
};

// The header's figures, which must agree with the lines.
struct Totals {
    Decimal goodsTotalCount;
    Decimal goodsOriginalMoney;
    Decimal goodsDiscountMoney;
    Decimal goodsTotalMoney;
    Decimal extendFee;
    Decimal discountMoney;
    Decimal totalMoney;
};

QJsonArray jsonArray(const QVariant &text);
QJsonObject jsonObject(const QVariant &text);
Decimal decimalOf(const QJsonValue &v);

// What a document line needs to know of its goods.
struct GoodsInfo {
    // One row of the goods' SKU list (a property combination in one unit).
    struct Sku {
        QString id;
        QString name; // the property combination ("" without properties)
        QString unit;
        Decimal minPrice;
    };
    QString id;
    QString name;
    QString code;
    QString baseUnit;
    QHash<QString, Decimal> scales; // unit -> base units per unit
    bool hasProperties = false;
    QList<Sku> skus; // read once from sku_datas, not per line
    Decimal minPrice; // the base unit's, for goods without a row of the line's unit

    // The SKU row of `skuId`, else the one named `spec` in `unit`; nothing
    // when there is neither.
    const Sku *skuRow(const QString &skuId, const QString &spec, const QString &unit) const;
    // Stock is kept per property combination in the base unit: the SKU id of
    // that row ("" for goods without properties).
    std::optional<QString> balanceSku(const QString &skuId, const QString &spec) const;
    // The lowest price per `unit` allowed (0: no limit): the SKU row of that
    // unit when it has one, else the base row's times the unit's rate.
    Decimal minPriceFor(const QString &skuId, const QString &spec, const QString &unit) const;
};

// Goods of the company by id and by number.
struct GoodsLookup {
    QHash<QString, GoodsInfo> byId;
    QHash<QString, QString> idByCode;
};
GoodsLookup lookUpGoods(Database &db, const QString &companyId, const QStringList &ids, const QStringList &codes);

// A stored line; the original price and rate only for kinds that keep them.
QJsonObject lineJson(const Line &l, bool withOriginal);
// The lines as the document's orders_goods column: the JSON text of their
// lineJson objects, written straight out (building a QJsonObject per line
// and serialising the array cost more than the rest of a save).
QString linesColumn(const QList<Line> &lines, bool withOriginal);

// A rule of the document kind for each goods line (the sales minimum price).
using LineRule = std::function<std::optional<Reply>(const GoodsInfo &, const Line &)>;
// Resolves the lines against the catalogue (a line without goods id but with
// a known goods number gets its goods) and checks them against each other
// and the header. `freeText`: lines without goods are allowed. Answers the
// refusal, if any.
std::optional<Reply> checkLines(Database &db, const QString &companyId, QList<Line> &lines, const Totals &t,
    bool freeText, const LineRule &rule = {});
// The header's figures as stored columns.
QVariantMap totalsColumns(const Totals &t);
// A digest of a new document's columns as its draft makes them, leaving out
// `copied` (copies of other records, which may change between a save and its
// repeat): a repeat of the same save gives the same digest, so insertNumbered
// tells it from another document that happens to take the same number.
QString draftDigest(const QVariantMap &columns, const QStringList &copied);

// A kind of document and its table.
struct Kind {
    QString table;
    QString notFound; // "订单不存在"
    QString queryAllCode; // the kind's code for reading others' documents
};

Reply stateChanged();
// The document under a row lock (PostgreSQL; SQLite has one writer anyway).
std::optional<Row> lock(Database &db, const Kind &k, const QString &companyId, const QString &id);
// Whether the member may read the document (its maker, its salesman, or a
// holder of the kind's query-all code).
bool visible(const Membership &m, const Kind &k, const Row &doc);

// The document as the pages read it, if the member may read it (the latest
// stock record's id only when there is one).
Reply read(Database &db, const Kind &k, const ColumnMap &map, const Membership &m, const QString &id);

// Inserts a new document under `number`; a number another document holds
// gets "-2", "-3", …, unless that document is this very save arriving again
// (same maker, same request digest), whose id is then answered (and
// `replayed` set).
std::optional<QString> insertNumbered(Database &db, const Kind &k, QVariantMap columns, const QString &number,
    const QString &uid, const QString &digest, bool *replayed = nullptr);
// Updates the document if it is still in `expectedState`.
bool updateInState(
    Database &db, const Kind &k, const QString &companyId, const QString &id, int expectedState, QVariantMap sets);

// A save in two halves. `prepare` reads and checks what the save takes from
// other records (the catalogue, the customer or supplier) and builds the
// document's columns; it runs before the transaction, so the writer lock
// (SQLite) or the pooled connection (PostgreSQL) is held only by `write`,
// which makes every check of the document's own state. Reading the catalogue
// a moment before the lock is as good as under it: goods deleted just before
// the save are no different from goods deleted just after it.
// With an idempotency key a replay answers the first call's reply, and a
// refusal rolls the key's claim back; when `prepare` refuses a keyed save,
// the save runs again under the claim, so a repeat of a save that went
// through still answers its first reply.
using Prepare = std::function<std::variant<Reply, QVariantMap>()>;
using Write = std::function<Reply(QVariantMap)>;
Reply replayable(Database &db, const Membership &m, const QString &key, const QString &action, const Prepare &prepare,
    const Write &write);

// One state change: the document locked and readable by the member (or
// `mayAct` says so), in one of the `from` states; `effect` books what the
// change books and answers a refusal to roll everything back; then the state
// moves.
using Effect = std::function<std::optional<Reply>(const Row &, QVariantMap &)>;
Reply transition(Database &db, const Kind &k, const Membership &m, const QString &id, const QList<int> &from, int to,
    const Effect &effect = {}, const std::function<bool(const Row &)> &mayAct = {});

// What a stock step makes before its transaction, so the writer lock is not
// held while it is read and worked out: the document's lines as they stood,
// the movement lines made from them and their goods (base units, rates), the
// lines' new column text around each booked line's cost (the one figure
// only the booking knows), and on PostgreSQL the number of the stock record
// it books (of `optType`), drawn ahead (see StockLedger::numberAhead).
struct StockLines {
    QList<StockLine> lines; // the movement's lines
    QStringList goodsIds; // the distinct goods they book
    // The orders_goods text cut where each booked line's cost goes:
    // lines.size() + 1 pieces.
    QStringList pieces;
};
struct StockPlan {
    QString linesText; // the orders_goods column read
    std::optional<StockLines> made; // nothing when a line was refused (the step finds out itself)
    QString optNo;
};
// Nothing when the document is not found (the step then finds out itself).
std::optional<StockPlan> planStock(
    Database &db, const Kind &k, const QString &companyId, const QString &id, int optType);

// Books the document's goods lines (count > 0) as one movement of
// `mv.optType` into or out of `mv.warehouseId` (its name filled in here).
// Each line keeps its rate, base quantity and average cost after booking;
// the record joins stock_ids and becomes rel_stock_id; warehouse_id is set.
// A plan is used when the locked document still holds the planned lines and
// their goods are all still live.
std::optional<Reply> bookLines(Database &db, const Membership &m, const Row &doc, StockMovement mv, QVariantMap &sets,
    const StockPlan *plan = nullptr);
// Books the document's live stock records back and unlinks them; refused
// (`returned`) while any line has returned quantities.
std::optional<Reply> voidStock(
    Database &db, const Membership &m, const Row &doc, QVariantMap &sets, const QString &returned);

// The filter of a document list (see the list pages).
struct ListFilter {
    QList<int> states; // empty: all
    QList<int> settleStates; // empty: all
    bool unsettled = false; // settle_state <> 9 and not voided
    qint64 startDay = 0; // with a picked range: [startDay, endDay + 1 day)
    qint64 endDay = 0;
    bool dateRange = false;
    QString ordersNo; // substring of orders_no
    QString partyColumn; // "supplier_id", "receiver_id"
    QString partyId;
    QString goodsId; // a document with a line of these goods
    QStringList memberIds; // sold by one of these members (sale_manid) or made by one of them
    QStringList warehouseIds; // last put into or taken out of one of these warehouses
    QString areaId; // documents of customers (partyColumn): a customer inside this area, any level of its path
};
// The filter's conditions on the document table t.
void applyFilter(CompanyQuery &q, const ListFilter &f);

// The documents of a kind the member may read (maker or salesman, unless
// holding query-orders-all or the kind's code), filtered.
CompanyQuery listQuery(Database &db, const Kind &k, const ColumnMap &map, const Membership &m, const ListFilter &f);
// A page of listQuery, newest first (orders_date, then _id), and the number
// of all matches.
Reply list(Database &db, const Kind &k, const ColumnMap &map, const Membership &m, const ListFilter &f, int pageNo,
    int pageSize);

} // namespace mercavo::server::docs
