#include "server/domain/settlement.h"

#include "server/domain/companyclock.h"
#include "server/domain/crypto.h"
#include "server/domain/idempotency.h"
#include "server/domain/query.h"
#include "server/domain/readscope.h"
#include "server/domain/records.h"
#include "server/storage/dialect.h"

#include <QHash>
#include <QJsonDocument>
#include <QSet>
#include <algorithm>
#include <functional>
#include <variant>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::settlement {

namespace {

QString kindText(Kind k)
{
    return k == Kind::Receipt ? u"receipt"_s : u"payment"_s;
}

QString kindName(Kind k)
{
    return k == Kind::Receipt ? u"收款单"_s : u"付款单"_s;
}

// A kind of source order: where it is kept and whose debt it is. Sales
// returns and purchase returns join this list as they are built.
struct Source {
    QString type; // refOrdersType
    QString table;
    QString partyColumn;
    QString saleManColumn; // "" when the document has no salesman
    QString queryAllCode;
    Party party;
};

const QList<Source> &sources()
{
    static const QList<Source> all{
        {u"sales"_s, u"sales_orders"_s, u"receiver_id"_s, u"sale_manid"_s, u"sales-orders-query-all"_s,
            Party::Customer},
        {u"purchase"_s, u"purchase_orders"_s, u"supplier_id"_s, u"sale_manid"_s, u"purchase-orders-query-all"_s,
            Party::Supplier},
    };
    return all;
}

const Source *sourceOf(const QString &type)
{
    for (const Source &s : sources()) {
        if (s.type == type)
            return &s;
    }
    return nullptr;
}

// SETTLE_ORDERS_TYPES: what each settlement kind is and what it settles.
struct SettleType {
    int value;
    Kind kind;
    Party party;
    QString refOrdersType; // "" for advances, which settle no order
};

const QList<SettleType> &settleTypes()
{
    static const QList<SettleType> all{
        {10, Kind::Receipt, Party::Customer, u"sales"_s},
        {21, Kind::Receipt, Party::Supplier, u"purchase-refund"_s},
        {30, Kind::Receipt, Party::Customer, {}},
        {11, Kind::Payment, Party::Customer, u"sales-refund"_s},
        {20, Kind::Payment, Party::Supplier, u"purchase"_s},
        {40, Kind::Payment, Party::Supplier, {}},
    };
    return all;
}

const SettleType *settleTypeOf(int value)
{
    for (const SettleType &t : settleTypes()) {
        if (t.value == value)
            return &t;
    }
    return nullptr;
}

// Money received from a customer or paid to a supplier lowers what they owe
// us / we owe them; money going the other way (a refund) raises it.
qint64 balanceSign(Kind kind, Party party)
{
    return (kind == Kind::Receipt) == (party == Party::Customer) ? 1 : -1;
}

const QList<int> kAccounts{10, 11, 12, 13, 14, 19};

Reply notFound(Kind kind)
{
    return Reply::error(err::NotFound, kindName(kind) + u"不存在"_s);
}

Reply stateChanged()
{
    return Reply::error(err::InvalidState, u"单据状态已变化，请刷新"_s);
}

QString yuan(qint64 stored)
{
    return (Decimal::fromScaled(stored, kMoneyPlaces) / Decimal(100)).toFixed(2);
}

QJsonArray jsonArray(const QVariant &text)
{
    return QJsonDocument::fromJson(text.toString().toUtf8()).array();
}

QString placeholders(qsizetype n)
{
    return QStringList(n, u"?"_s).join(u", "_s);
}

// Rows of a document table by primary key. SQLite's planner, offered the
// company's indexes beside the key, may walk every row of the company, so
// there the key alone finds the rows and the caller checks company and
// deletion on what comes back; PostgreSQL is told the company as well.
QString byIdsOf(Database &db, qsizetype n)
{
    QString where = u" WHERE _id IN ("_s + placeholders(n) + u')';
    if (db.engine() == Engine::Postgres)
        where += u" AND company_id = ? AND is_deleted = 0"_s;
    return where;
}

// The arguments of byIdsOf.
QVariantList byIdsArgs(const QString &companyId, const QStringList &ids, Engine engine)
{
    QVariantList args(ids.cbegin(), ids.cend());
    if (engine == Engine::Postgres)
        args << companyId;
    return args;
}

// What a receipt reads of its source orders, as SQL over the order's row.
QString orderColumns(const Source &src)
{
    const QString saleMan = src.saleManColumn.isEmpty() ? u"''"_s : src.saleManColumn;
    return u"_id, company_id, is_deleted, orders_no, orders_date, state, "_s + src.partyColumn + u" AS party_id, "_s
        + saleMan
        + u" AS sale_manid, create_uid, goods_total_count, orders_total_money, settle_money, "
          "settle_discount_money, settle_chargeoff_money, settle_orders_ids"_s;
}

QStringList sortedIds(QStringList ids)
{
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

// Source orders by id, locked in id order so concurrent settlements of
// overlapping orders queue instead of deadlocking.
QHash<QString, Row> lockOrders(Database &db, const Source &src, const QString &companyId, const QStringList &unsorted)
{
    QHash<QString, Row> out;
    if (unsorted.isEmpty())
        return out;
    const QStringList ids = sortedIds(unsorted);
    for (const Row &r : db.select(u"SELECT "_s + orderColumns(src) + u" FROM "_s + src.table
                 + byIdsOf(db, ids.size()) + u" ORDER BY _id"_s + dialect::lockRows(db.engine()),
             byIdsArgs(companyId, ids, db.engine()))) {
        if (r.value(u"company_id"_s).toString() == companyId && r.value(u"is_deleted"_s).toInt() == 0)
            out.insert(r.value(u"_id"_s).toString(), r);
    }
    return out;
}

// A FROM item for an UPDATE of source orders: the ids `locked_id` of the
// orders, locked in id order on PostgreSQL before the UPDATE touches any of
// them, whatever join the planner picks (so two statements over overlapping
// orders never lock them in opposite orders); its arguments are byIdsArgs.
QString lockedInOrder(Database &db, const Source &src, qsizetype n)
{
    // SQLite writes one transaction at a time, and an UPDATE whose FROM
    // reads the table it updates reads all of that table (0.3 s for a
    // million orders): there the ids are a plain list.
    if (db.engine() != Engine::Postgres)
        return u"(SELECT column1 AS locked_id FROM (VALUES "_s + QStringList(n, u"(?)"_s).join(u", "_s) + u")) AS l"_s;
    return u"(SELECT _id AS locked_id FROM "_s + src.table + byIdsOf(db, n) + u" ORDER BY _id"_s
        + dialect::lockRows(db.engine()) + u") AS l"_s;
}

// The source orders a new receipt settles, claimed for it: the receipt's id
// is added to each one's settle_orders_ids by the statement that locks them
// (in id order, as lockOrders) and reads them back, so a receipt made at the
// same moment on one of them waits for this one and then sees its
// reservation. Orders of another company or deleted ones are left alone and
// not returned.
QHash<QString, Row> claimOrders(
    Database &db, const Source &src, const QString &companyId, const QStringList &unsorted, const QString &settleId)
{
    QHash<QString, Row> out;
    if (unsorted.isEmpty())
        return out;
    const QStringList ids = sortedIds(unsorted);
    // settle_orders_ids is a compact JSON list of ids (jsonColumn), and ids
    // need no escaping: the id goes in before its closing bracket.
    QVariantList args{QString(u"[\""_s + settleId + u"\"]"_s), QString(u",\""_s + settleId + u"\"]"_s)};
    args += byIdsArgs(companyId, ids, db.engine());
    args.append(companyId);
    for (const Row &r : db.select(u"UPDATE "_s + src.table
                 + u" AS o SET settle_orders_ids = CASE WHEN o.settle_orders_ids = '[]' THEN ? "
                   "ELSE substr(o.settle_orders_ids, 1, length(o.settle_orders_ids) - 1) || ? END FROM "_s
                 + lockedInOrder(db, src, ids.size())
                 + u" WHERE o._id = l.locked_id AND o.company_id = ? AND o.is_deleted = 0 RETURNING "_s
                 + orderColumns(src),
             args))
        out.insert(r.value(u"_id"_s).toString(), r);
    return out;
}

// The settlement figures of a source order as CompanyTable::updateEach takes
// them (settle_money, settle_discount_money, settle_state, settle_orders_ids,
// update_time), with its state worked out from them.
QVariantList orderFigures(const Row &order, qint64 settle, qint64 discount, const QJsonArray &settleIds, qint64 now)
{
    const qint64 should = order.value(u"orders_total_money"_s).toLongLong();
    const qint64 chargeoff = order.value(u"settle_chargeoff_money"_s).toLongLong();
    return {order.value(u"_id"_s), settle, discount, qint64(stateOf(settle + chargeoff, should)), jsonColumn(settleIds),
        now};
}

const QStringList &figureColumns()
{
    static const QStringList columns{
        u"settle_money"_s, u"settle_discount_money"_s, u"settle_state"_s, u"settle_orders_ids"_s, u"update_time"_s};
    return columns;
}

// What pending receipts or payments hold on each of the orders, read in one
// statement. Called after the orders are locked, so on PostgreSQL it reads
// the reservations that committed while this transaction waited for them.
QString heldSql(qsizetype n)
{
    return u"SELECT orders_id, CAST(SUM(settle_money) AS BIGINT) AS held FROM settle_rows WHERE orders_id IN ("_s
        + placeholders(n) + u") AND state = 0 GROUP BY orders_id"_s;
}

QHash<QString, qint64> heldOn(Database &db, const QStringList &ordersIds)
{
    QHash<QString, qint64> out;
    if (ordersIds.isEmpty())
        return out;
    for (const Row &r : db.select(heldSql(ordersIds.size()), QVariantList(ordersIds.cbegin(), ordersIds.cend())))
        out.insert(r.value(u"orders_id"_s).toString(), r.value(u"held"_s).toLongLong());
    return out;
}

// The discount spread over the rows in proportion to their amounts, in
// stored units; what rounding leaves goes to the last rows that have room,
// so no row's share exceeds its amount.
QList<qint64> discountShares(qint64 discount, const QList<qint64> &amounts)
{
    QList<qint64> shares(amounts.size(), 0);
    __int128 total = 0;
    for (qint64 a : amounts)
        total += a;
    if (total <= 0 || discount <= 0)
        return shares;
    qint64 given = 0;
    for (int i = 0; i < amounts.size(); ++i) {
        shares[i] = qint64(__int128(discount) * amounts[i] / total);
        given += shares[i];
    }
    for (int i = int(amounts.size()) - 1; given < discount && i >= 0; --i) {
        const qint64 room = std::min(amounts[i] - shares[i], discount - given);
        shares[i] += room;
        given += room;
    }
    return shares;
}

// A day row of partner_balances is keyed yyyymmdd.
qint64 dayKey(const QDate &d)
{
    return qint64(d.year()) * 10000 + d.month() * 100 + d.day();
}

// A column of partner_balance_years: `figure` ("should", "actual" or
// "discount") booked from 1 January to the end of `month`.
QString yearColumn(const QString &figure, int month)
{
    return figure + u'_' + QString::number(month);
}

const QStringList &figureNames()
{
    static const QStringList names{u"should"_s, u"actual"_s, u"discount"_s};
    return names;
}

// The figure over months [from, to] of a year row, as SQL over its columns
// (month 0 is the empty start of the year).
QString monthsOf(const QString &figure, int from, int to)
{
    if (from <= 1)
        return yearColumn(figure, to);
    return yearColumn(figure, to) + u" - "_s + yearColumn(figure, from - 1);
}

// The days [first, last] as the kept rows cover them: runs of whole months
// inside one year (read from the year rows) and runs of days inside one
// month (read from the day rows).
struct Cover {
    struct Months {
        int year, from, to;
    };
    struct Days {
        qint64 from, to; // day keys
    };
    QList<Months> months;
    QList<Days> days;
};

Cover coverOf(QDate first, const QDate &last)
{
    Cover c;
    while (first.isValid() && first <= last) {
        const QDate monthEnd(first.year(), first.month(), first.daysInMonth());
        if (first.day() != 1 || monthEnd > last) {
            const QDate end = std::min(monthEnd, last);
            c.days.append({dayKey(first), dayKey(end)});
            first = end.addDays(1);
            continue;
        }
        // Whole months from here, up to the year's end or the last whole one.
        int to = first.month();
        while (to < 12 && QDate(first.year(), to + 1, 1).addMonths(1).addDays(-1) <= last)
            ++to;
        c.months.append({first.year(), first.month(), to});
        first = QDate(first.year(), to, 1).addMonths(1);
    }
    return c;
}

} // namespace

namespace {

// On PostgreSQL a party's year and day may each have more than one row (a
// slot column), which readers sum. A booking adds to slot 0 unless another
// transaction holds that row of the year, in which case it books its
// connection's slot (count_slot(), as the order and stock counts do) rather
// than queue behind it: many saves for one supplier at once then each book
// a row of their own, while a party nobody books concurrently keeps one row
// a year, so the balance pages read no more rows. SQLite has one writer at a
// time and a single row (no slot column).
const QString kBalanceSlot = u"count_slot()"_s;

// The year's upsert, the row's slot given by `slotSql` (none on SQLite).
QString yearUpsert(const QString &slotSql)
{
    const bool slotted = !slotSql.isEmpty();
    QStringList cols, marks, sets;
    for (const QString &f : figureNames()) {
        for (int m = 1; m <= 12; ++m) {
            const QString c = yearColumn(f, m);
            cols.append(c);
            marks.append(u"?"_s);
            sets.append(c + u" = partner_balance_years."_s + c + u" + excluded."_s + c);
        }
    }
    return u"INSERT INTO partner_balance_years (company_id, party_type, year, party_id, "_s
        + (slotted ? u"slot, "_s : QString()) + cols.join(u", "_s) + u") VALUES (?, ?, ?, ?, "_s
        + (slotted ? slotSql + u", "_s : QString()) + marks.join(u", "_s)
        + u") ON CONFLICT (company_id, party_type, year, party_id"_s + (slotted ? u", slot"_s : QString())
        + u") DO UPDATE SET "_s + sets.join(u", "_s);
}

// What the day's upsert does with a row it finds.
QString dayConflict(bool slotted)
{
    return u" ON CONFLICT (company_id, party_type, bucket, party_id"_s + (slotted ? u", slot"_s : QString())
        + u") DO UPDATE SET "
          "should_amount = partner_balances.should_amount + excluded.should_amount, "
          "actual_amount = partner_balances.actual_amount + excluded.actual_amount, "
          "discount_amount = partner_balances.discount_amount + excluded.discount_amount"_s;
}

QString dayUpsertFor(Engine engine)
{
    const bool slotted = engine == Engine::Postgres;
    return u"INSERT INTO partner_balances (company_id, party_type, bucket, party_id, "_s
        + (slotted ? u"slot, "_s : QString())
        + u"should_amount, actual_amount, discount_amount) VALUES (?, ?, ?, ?, "_s
        + (slotted ? kBalanceSlot + u", "_s : QString()) + u"?, ?, ?)"_s + dayConflict(slotted);
}

// PostgreSQL: the year's upsert, then the day's in the same slot, as one
// statement. Binds the party's key (company, party type, year, party) twice,
// then the year's arguments, then the day's. Slot 0 is taken when its row is
// free (locked here, skipped if another transaction holds it) or not made
// yet; the day's row follows the year's, so they are still taken in that
// order.
const QString &bothBalancesUpsert()
{
    static const QString sql = []() -> QString {
        const QString slotZero = u"SELECT 1 FROM partner_balance_years WHERE company_id = ? AND party_type = ? "
                                 "AND year = ? AND party_id = ? AND slot = 0"_s;
        return u"WITH free AS ("_s + slotZero + u" FOR UPDATE SKIP LOCKED), made AS ("_s + slotZero
            + u"), y AS ("_s
            + yearUpsert(u"CASE WHEN EXISTS (SELECT 1 FROM free) OR NOT EXISTS (SELECT 1 FROM made) THEN 0 ELSE "_s
                + kBalanceSlot + u" END"_s)
            + u" RETURNING slot) INSERT INTO partner_balances (company_id, party_type, bucket, party_id, slot, "
              "should_amount, actual_amount, discount_amount) SELECT CAST(? AS TEXT), CAST(? AS INTEGER), "
              "CAST(? AS INTEGER), CAST(? AS TEXT), y.slot, CAST(? AS BIGINT), CAST(? AS BIGINT), "
              "CAST(? AS BIGINT) FROM y"_s
            + dayConflict(true);
    }();
    return sql;
}

} // namespace

const QString &yearBalanceUpsert(Engine engine)
{
    static const QString sqlite = yearUpsert({});
    static const QString postgres = yearUpsert(kBalanceSlot);
    return engine == Engine::Postgres ? postgres : sqlite;
}

const QString &dayBalanceUpsert(Engine engine)
{
    static const QString sqlite = dayUpsertFor(Engine::Sqlite);
    static const QString postgres = dayUpsertFor(Engine::Postgres);
    return engine == Engine::Postgres ? postgres : sqlite;
}

namespace {

// Adds to the party's row of the year (months from the booking's on) and to
// its row of the day, in that order for every booking, so two bookings for
// one party on PostgreSQL queue on the year row instead of deadlocking.
void bookBalance(Database &db, const QString &companyId, Party party, const QString &partyId, qint64 dateMs,
    qint64 should, qint64 actual, qint64 discount)
{
    if (partyId.isEmpty() || (should == 0 && actual == 0 && discount == 0))
        return;
    const QDate day = dayOf(dateMs);
    QVariantList args{companyId, int(party), day.year(), partyId};
    for (qint64 amount : {should, actual, discount}) {
        for (int m = 1; m <= 12; ++m)
            args.append(m >= day.month() ? amount : qint64(0));
    }
    const QVariantList dayArgs{companyId, int(party), dayKey(day), partyId, should, actual, discount};
    if (db.engine() == Engine::Postgres) {
        // One round trip: the day's row is written by a statement that reads
        // the year's upsert, so the year's row is still booked first.
        const QVariantList key{companyId, int(party), day.year(), partyId};
        db.exec(bothBalancesUpsert(), key + key + args + dayArgs);
        return;
    }
    db.exec(yearBalanceUpsert(db.engine()), args);
    db.exec(dayBalanceUpsert(db.engine()), dayArgs);
}

// The receipt of `kind` under a row lock.
std::optional<Row> lockSettle(Database &db, Kind kind, const QString &companyId, const QString &id)
{
    if (id.isEmpty())
        return std::nullopt;
    return db.selectOne(u"SELECT _id, settle_type, party_type, party_id, settle_date, money, discount_money, state "
                        "FROM settle_orders WHERE _id = ? AND company_id = ? AND kind = ? AND is_deleted = 0"_s
            + dialect::lockRows(db.engine()),
        {id, companyId, kindText(kind)});
}

struct SettleRowRec {
    int line;
    QString ordersId;
    QString ordersType;
    qint64 money;
    qint64 share;
};

QList<SettleRowRec> rowsOf(Database &db, const QString &companyId, const QString &settleId)
{
    QList<SettleRowRec> out;
    for (const Row &r : db.select(u"SELECT line, orders_id, orders_type, settle_money, discount_share FROM settle_rows "
                                  "WHERE settle_id = ? AND company_id = ? ORDER BY line"_s,
             {settleId, companyId})) {
        out.append(
            {r.value(u"line"_s).toInt(), r.value(u"orders_id"_s).toString(), r.value(u"orders_type"_s).toString(),
                r.value(u"settle_money"_s).toLongLong(), r.value(u"discount_share"_s).toLongLong()});
    }
    return out;
}

// The rows of one settlement grouped by the kind of their orders.
QHash<QString, QList<SettleRowRec>> bySource(const QList<SettleRowRec> &rows)
{
    QHash<QString, QList<SettleRowRec>> out;
    for (const SettleRowRec &r : rows)
        out[r.ordersType].append(r);
    return out;
}

// An order's settlement figures once a row of a receipt is booked or undone.
struct OrderChange {
    qint64 settle = 0;
    qint64 discount = 0;
    QJsonArray settleIds;
};
// For one row and its order (nullptr when the order is gone): the order's
// new figures, nothing to leave the order as it is, or the refusal of the
// whole receipt.
using RowOutcome = std::variant<std::monostate, OrderChange, Reply>;
using RowChange = std::function<RowOutcome(const SettleRowRec &, const Row *)>;

// Rewrites the orders a receipt's rows settle, kind of order by kind: the
// orders are locked and read in one statement, `change` gives each row's new
// figures, and they are written in one. Returns the first refusal, with
// nothing of it written.
std::optional<Reply> rewriteOrders(Database &db, const QString &companyId, const QList<SettleRowRec> &rows,
    const RowChange &change)
{
    const auto groups = bySource(rows);
    for (auto g = groups.cbegin(); g != groups.cend(); ++g) {
        const Source *src = sourceOf(g.key());
        if (!src)
            return Reply::error(err::Internal, u"源单类型不正确"_s);
        QStringList ids;
        for (const SettleRowRec &r : *g)
            ids.append(r.ordersId);
        const QHash<QString, Row> orders = lockOrders(db, *src, companyId, ids);
        QList<QVariantList> figures;
        const qint64 now = nowMs();
        for (const SettleRowRec &r : *g) {
            auto it = orders.constFind(r.ordersId);
            auto result = change(r, it == orders.cend() ? nullptr : &*it);
            if (auto *refusal = std::get_if<Reply>(&result))
                return *refusal;
            if (auto *c = std::get_if<OrderChange>(&result))
                figures.append(orderFigures(*it, c->settle, c->discount, c->settleIds, now));
        }
        CompanyTable(db, src->table, companyId).updateEach(figureColumns(), figures);
    }
    return std::nullopt;
}

// The settlement state of an order as SQL over the order's row `o` once
// `added` more is settled on it: stateOf's rule.
QString stateSql(const QString &added)
{
    const QString settled = u"(o.settle_money + "_s + added + u" + o.settle_chargeoff_money)"_s;
    return u"CASE WHEN "_s + settled + u" >= o.orders_total_money THEN "_s + QString::number(settleState::Settled)
        + u" WHEN "_s + settled + u" = 0 THEN "_s + QString::number(settleState::Unsettled) + u" ELSE "_s
        + QString::number(settleState::Partial) + u" END"_s;
}

// Books an approved receipt's rows into their orders, kind of order by kind:
// one UPDATE adds each row's amount and discount share to its order and sets
// the order's state, locking the orders in id order before it changes any
// (lockedInOrder), and hands back what the orders
// reached; then the receipt's rows take the states their orders reached.
// An order that is gone, or would be settled beyond its total (changed
// behind the reservation), refuses the whole receipt, which the caller then
// rolls back.
std::optional<Reply> bookOrders(
    Database &db, const QString &companyId, const QString &settleId, QList<SettleRowRec> rows, qint64 now)
{
    std::sort(rows.begin(), rows.end(),
        [](const SettleRowRec &a, const SettleRowRec &b) { return a.ordersId < b.ordersId; });
    const auto groups = bySource(rows);
    for (auto g = groups.cbegin(); g != groups.cend(); ++g) {
        const Source *src = sourceOf(g.key());
        if (!src)
            return Reply::error(err::Internal, u"源单类型不正确"_s);
        QStringList tuples;
        QStringList ids;
        QVariantList args{now};
        for (const SettleRowRec &r : *g) {
            tuples.append(u"(?, CAST(? AS BIGINT), CAST(? AS BIGINT))"_s);
            args << r.ordersId << r.money << r.share;
            ids.append(r.ordersId);
        }
        ids = sortedIds(ids);
        args += byIdsArgs(companyId, ids, db.engine());
        args << companyId;
        QString book = u"UPDATE "_s + src->table
            + u" AS o SET settle_money = o.settle_money + v.column2, "
              "settle_discount_money = o.settle_discount_money + v.column3, settle_state = "_s
            + stateSql(u"v.column2"_s) + u", update_time = ? FROM (VALUES "_s + tuples.join(u", "_s) + u") AS v, "_s
            + lockedInOrder(db, *src, ids.size())
            + u" WHERE o._id = v.column1 AND o._id = l.locked_id AND o.company_id = ? AND o.is_deleted = 0 "
              "RETURNING _id, orders_no, settle_money, settle_chargeoff_money, orders_total_money, settle_state"_s;
        // The receipt's rows take the states their orders reached: on
        // PostgreSQL in the same statement, from what the booking hands back.
        const bool together = db.engine() == Engine::Postgres;
        if (together) {
            book = u"WITH b AS ("_s + book
                + u"), r AS (UPDATE settle_rows SET state = 1, settle_state = b.settle_state FROM b "
                  "WHERE settle_rows.settle_id = ? AND settle_rows.company_id = ? AND settle_rows.orders_type = ? "
                  "AND settle_rows.orders_id = b._id) SELECT * FROM b"_s;
            args << settleId << companyId << g.key();
        }
        QHash<QString, Row> booked;
        for (const Row &o : db.select(book, args))
            booked.insert(o.value(u"_id"_s).toString(), o);
        for (const SettleRowRec &r : *g) {
            auto o = booked.constFind(r.ordersId);
            if (o == booked.cend())
                return Reply::error(err::NotFound, u"源单不存在或已删除"_s);
            // The reservation kept this true; an order changed behind it
            // would be settled beyond its total.
            if (o->value(u"settle_money"_s).toLongLong() + o->value(u"settle_chargeoff_money"_s).toLongLong()
                > o->value(u"orders_total_money"_s).toLongLong())
                return Reply::error(err::InvalidState,
                    u"订单「"_s + o->value(u"orders_no"_s).toString() + u"」的未结金额不足，请作废后重新开单"_s);
        }
        if (!together)
            db.exec(u"UPDATE settle_rows SET state = 1, settle_state = (SELECT o.settle_state FROM "_s + src->table
                    + u" o WHERE o._id = settle_rows.orders_id) WHERE settle_id = ? AND company_id = ? "
                      "AND orders_type = ?"_s,
                {settleId, companyId, g.key()});
    }
    return std::nullopt;
}

// The refusal of a draft's own figures, before anything is read.
std::optional<Reply> checkDraft(const Draft &d, const SettleType *type)
{
    const QString name = kindName(d.kind);
    if (!type || type->kind != d.kind)
        return Reply::error(err::InvalidParam, u"结算类型不正确"_s);
    if (int(type->party) != d.partyType)
        return Reply::error(err::InvalidParam, u"结算类型与往来单位类型不符"_s);
    if (!kAccounts.contains(d.account))
        return Reply::error(err::InvalidParam, d.kind == Kind::Receipt ? u"收款账户不正确"_s : u"付款方式不正确"_s);
    const QString prefix = d.kind == Kind::Receipt ? u"SKD"_s : u"FKD"_s;
    if (!d.number.startsWith(prefix))
        return Reply::error(err::InvalidParam, name + u"号应以 "_s + prefix + u" 开头"_s);
    if (type->refOrdersType.isEmpty()) {
        if (!d.rows.isEmpty())
            return Reply::error(err::InvalidParam, u"预收预付款不能关联源单"_s);
        if (d.money.isZero())
            return Reply::error(err::InvalidParam, u"金额必须大于 0"_s);
        return std::nullopt;
    }
    if (d.rows.isEmpty())
        return Reply::error(err::InvalidParam, u"待结算订单不能为空"_s);
    if (!sourceOf(type->refOrdersType))
        return Reply::error(err::InvalidParam, u"暂不支持该结算类型"_s);
    Decimal sum;
    QSet<QString> seen;
    for (const Draft::Row &r : d.rows) {
        if (r.ordersType != type->refOrdersType)
            return Reply::error(err::InvalidParam, u"源单类型与结算类型不符"_s);
        if (seen.contains(r.ordersId))
            return Reply::error(err::InvalidParam, u"源单重复"_s);
        seen.insert(r.ordersId);
        if (r.settleMoney.isZero())
            return Reply::error(err::InvalidParam, u"本次结算金额必须大于 0"_s);
        sum += r.settleMoney;
    }
    if (sum != d.money + d.discount)
        return Reply::error(err::InvalidParam, name + u"金额(含优惠金额)必须与明细行结算总额一致"_s);
    return std::nullopt;
}

// The party's current name, if the member may deal with it.
std::optional<QString> partyName(Database &db, const Membership &m, Party party, const QString &id)
{
    if (party == Party::Customer) {
        CompanyQuery stores(db, u"stores"_s, records::storeSimple(), m.companyId);
        const scope::Condition scoped = scope::stores(db, m);
        if (!scoped.isEmpty())
            stores.where(scoped.sql, scoped.args);
        auto row = stores.byId(id);
        if (!row)
            return std::nullopt;
        return row->value(u"name"_s).toString();
    }
    auto row = CompanyTable(db, u"suppliers"_s, m.companyId).find(id, u"name"_s);
    if (!row)
        return std::nullopt;
    return row->value(u"name"_s).toString();
}

bool orderVisible(const Membership &m, const Source &src, const Row &order)
{
    return scope::mayReadDocument(
        m, src.queryAllCode, order.value(u"create_uid"_s).toString(), order.value(u"sale_manid"_s).toString());
}

// Inserts the settlement under its number; a number another one of the kind
// holds gets "-2", "-3", …, unless that one is this very request arriving
// again (same maker, same request), which is answered with its id.
std::optional<QString> insertSettle(
    Database &db, const Membership &m, const Draft &d, const QString &partyName, qint64 discount, bool *replayed)
{
    const qint64 now = nowMs();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString number = attempt == 1 ? d.number : d.number + u'-' + QString::number(attempt);
        const QString id = newId();
        if (db.exec(u"INSERT INTO settle_orders (_id, company_id, kind, settle_no, settle_date, settle_type, "
                    "party_type, party_id, party_name, money, discount_money, account_type, remark, state, "
                    "save_digest, create_uid, create_uname, create_time, update_time) "
                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?) "
                    "ON CONFLICT (company_id, kind, settle_no) DO NOTHING"_s,
                {id, m.companyId, kindText(d.kind), number, d.date, d.settleType, d.partyType, d.partyId, partyName,
                    scaled(d.money, kMoneyPlaces), discount, d.account, d.remark, d.digest, m.uid, m.memberName, now,
                    now})
            == 1)
            return id;
        auto held = db.selectOne(u"SELECT _id, create_uid, save_digest, is_deleted FROM settle_orders "
                                 "WHERE company_id = ? AND kind = ? AND settle_no = ?"_s,
            {m.companyId, kindText(d.kind), number});
        if (held && held->value(u"is_deleted"_s).toInt() == 0 && held->value(u"create_uid"_s).toString() == m.uid
            && held->value(u"save_digest"_s).toString() == d.digest) {
            *replayed = true;
            return held->value(u"_id"_s).toString();
        }
    }
    return std::nullopt;
}

// What creating a receipt reads and checks before it writes: its kind and
// its party's name.
struct CreatePlan {
    const SettleType *type = nullptr;
    const Source *src = nullptr; // nullptr for an advance
    QString partyName;
    qint64 discount = 0;
};

QStringList orderIdsOf(const Draft &d)
{
    QStringList ids;
    for (const Draft::Row &r : d.rows)
        ids.append(r.ordersId);
    return ids;
}

// The refusal of a draft whose orders (as claimed, locked) cannot take
// its rows: gone or out of the member's sight, voided, of another party, or
// with less open than the row settles once what pending receipts hold on
// them is taken off.
std::optional<Reply> checkOrders(const Membership &m, const Draft &d, const Source &src,
    const QHash<QString, Row> &orders, const QHash<QString, qint64> &held)
{
    for (const Draft::Row &r : d.rows) {
        auto it = orders.constFind(r.ordersId);
        if (it == orders.cend() || !orderVisible(m, src, *it))
            return Reply::error(err::NotFound, u"源单不存在或已删除"_s);
        const Row &o = *it;
        const QString what = u"订单「"_s + o.value(u"orders_no"_s).toString() + u"」"_s;
        if (o.value(u"state"_s).toInt() == -1)
            return Reply::error(err::InvalidState, what + u"已作废"_s);
        if (o.value(u"party_id"_s).toString() != d.partyId)
            return Reply::error(err::InvalidParam, what + u"不属于该往来单位"_s);
        const qint64 open = o.value(u"orders_total_money"_s).toLongLong() - o.value(u"settle_money"_s).toLongLong()
            - o.value(u"settle_chargeoff_money"_s).toLongLong() - held.value(r.ordersId);
        if (scaled(r.settleMoney, kMoneyPlaces) > open)
            return Reply::error(
                err::InvalidParam, what + u"本次结算金额超过未结金额 "_s + yuan(std::max<qint64>(open, 0)) + u" 元"_s);
    }
    return std::nullopt;
}

std::variant<CreatePlan, Reply> planCreate(Database &db, const Membership &m, const Draft &d)
{
    CreatePlan p;
    p.type = settleTypeOf(d.settleType);
    if (auto refusal = checkDraft(d, p.type))
        return *refusal;
    const Party party = p.type->party;
    auto name = partyName(db, m, party, d.partyId);
    if (!name)
        return Reply::error(err::NotFound, party == Party::Customer ? u"客户不存在"_s : u"供应商不存在"_s);
    p.partyName = *name;
    // An advance settles no order: a discount on it would be a debt let off
    // for nothing, so only the cash counts.
    p.discount = p.type->refOrdersType.isEmpty() ? 0 : scaled(d.discount, kMoneyPlaces);
    p.src = sourceOf(p.type->refOrdersType);
    return p;
}

// Writes the receipt of a plan: the receipt first, under its number; then
// its orders are claimed (locked, with the receipt's id added) and checked
// as they stand, and its rows written. A refusal leaves the caller to roll
// all of it back.
Reply writeCreate(Database &db, const Membership &m, const Draft &d, const CreatePlan &p)
{
    bool replayed = false;
    auto id = insertSettle(db, m, d, p.partyName, p.discount, &replayed);
    if (!id)
        return Reply::error(err::Conflict, kindName(d.kind) + u"号已被占用"_s);
    if (replayed)
        return Reply::ok(*id);
    QHash<QString, Row> orders;
    if (p.src)
        orders = claimOrders(db, *p.src, m.companyId, orderIdsOf(d), *id);

    QList<qint64> amounts;
    for (const Draft::Row &r : d.rows)
        amounts.append(scaled(r.settleMoney, kMoneyPlaces));
    const QList<qint64> shares = discountShares(p.discount, amounts);
    QList<QVariantList> lines;
    for (int i = 0; i < d.rows.size(); ++i) {
        const Draft::Row &r = d.rows[i];
        const Row o = orders.value(r.ordersId);
        lines.append(
            {*id, i + 1, m.companyId, r.ordersId, r.ordersType, o.value(u"orders_no"_s), o.value(u"orders_date"_s),
                o.value(u"goods_total_count"_s), o.value(u"orders_total_money"_s), amounts[i], shares[i], 0,
                stateOf(o.value(u"settle_money"_s).toLongLong() + o.value(u"settle_chargeoff_money"_s).toLongLong(),
                    o.value(u"orders_total_money"_s).toLongLong()),
                r.remark});
    }
    const QStringList columns{u"settle_id"_s, u"line"_s, u"company_id"_s, u"orders_id"_s, u"orders_type"_s,
        u"orders_no"_s, u"orders_date"_s, u"orders_goods_cnt"_s, u"orders_total_money"_s, u"settle_money"_s,
        u"discount_share"_s, u"state"_s, u"settle_state"_s, u"remark"_s};
    if (!p.src) {
        insertRows(db, u"settle_rows"_s, columns, lines);
        return Reply::ok(*id);
    }
    // What pending receipts hold on the orders is read after they are
    // claimed (on PostgreSQL by a statement begun after the claim, which sees
    // the reservations that committed while this one waited for them). There,
    // with every order found, the rows are written by the same statement:
    // its read does not see them, and a refusal rolls them back.
    const QStringList ids = orderIdsOf(d);
    QHash<QString, qint64> held;
    const bool together = db.engine() == Engine::Postgres && orders.size() == d.rows.size();
    if (together) {
        QVariantList args;
        const QString insert = insertRowsSql(u"settle_rows"_s, columns, lines, args);
        args += QVariantList(ids.cbegin(), ids.cend());
        for (const Row &r : db.select(u"WITH ins AS ("_s + insert + u") "_s + heldSql(ids.size()), args))
            held.insert(r.value(u"orders_id"_s).toString(), r.value(u"held"_s).toLongLong());
    } else {
        held = heldOn(db, ids);
    }
    if (auto refusal = checkOrders(m, d, *p.src, orders, held))
        return *refusal;
    if (!together)
        insertRows(db, u"settle_rows"_s, columns, lines);
    return Reply::ok(*id);
}

} // namespace

int stateOf(qint64 settled, qint64 should)
{
    if (settled >= should)
        return settleState::Settled;
    return settled == 0 ? settleState::Unsettled : settleState::Partial;
}

QDate dayOf(qint64 ms)
{
    return companyTime(ms).date();
}

void bookDebt(Database &db, const QString &companyId, Party party, const QString &partyId, qint64 dateMs, qint64 amount)
{
    bookBalance(db, companyId, party, partyId, dateMs, amount, 0, 0);
}

void moveDebt(Database &db, const QString &companyId, Party party, const Debt &before, const Debt &after)
{
    const bool oldFirst = before.partyId <= after.partyId;
    const Debt &first = oldFirst ? before : after;
    const Debt &second = oldFirst ? after : before;
    bookDebt(db, companyId, party, first.partyId, first.dateMs, oldFirst ? -first.amount : first.amount);
    bookDebt(db, companyId, party, second.partyId, second.dateMs, oldFirst ? second.amount : -second.amount);
}

qint64 reserved(Database &db, const QString &ordersId)
{
    auto row = db.selectOne(
        u"SELECT CAST(COALESCE(SUM(settle_money), 0) AS BIGINT) AS held FROM settle_rows WHERE orders_id = ? AND state = 0"_s,
        {ordersId});
    return row ? row->value(u"held"_s).toLongLong() : 0;
}

Reply create(Database &db, const Membership &m, Draft draft, const QString &idempotencyKey)
{
    // The draft and its party are checked before the transaction (on SQLite
    // outside the writer's turn); the orders only inside it, as they are
    // claimed. A draft refused here is answered at once unless it carries an
    // idempotency key, whose first answer a replay gets instead.
    std::variant<CreatePlan, Reply> plan = planCreate(db, m, draft);
    if (std::holds_alternative<Reply>(plan) && idempotencyKey.isEmpty())
        return std::get<Reply>(plan);
    Transaction tx(db);
    const QString action
        = draft.kind == Kind::Receipt ? u"settle/createReceiptOrders"_s : u"settle/createPaymentOrders"_s;
    if (!idempotencyKey.isEmpty()) {
        if (auto first = idempotency::claim(db, m.companyId, idempotencyKey, m.uid, action))
            return *first;
    }
    if (!std::holds_alternative<CreatePlan>(plan))
        plan = planCreate(db, m, draft);
    if (auto *refusal = std::get_if<Reply>(&plan))
        return *refusal; // rolled back, the key's claim with it
    Reply r = writeCreate(db, m, draft, std::get<CreatePlan>(plan));
    if (r.failed())
        return r; // rolled back
    if (!idempotencyKey.isEmpty())
        idempotency::remember(db, m.companyId, idempotencyKey, r);
    tx.commit();
    return r;
}

Reply get(Database &db, const Membership &m, Kind kind, const QString &id)
{
    const ColumnMap &map = kind == Kind::Receipt ? records::receiptOrder() : records::paymentOrder();
    CompanyQuery q(db, u"settle_orders"_s, map, m.companyId);
    q.where(u"t.kind = ?"_s, {kindText(kind)});
    auto row = q.byId(id);
    if (!row)
        return notFound(kind);
    QJsonObject rec = map.record(*row);
    const QList<Row> rows = db.select(u"SELECT "_s + records::settleRow().selectList()
            + u" FROM settle_rows t WHERE t.settle_id = ? AND t.company_id = ? ORDER BY t.line"_s,
        {id, m.companyId});
    // A payment's rows carry their purchase orders' totals, which are made
    // of purchase prices; what the payment settles on each stays.
    QJsonValue list = records::settleRow().records(rows);
    if (kind == Kind::Payment)
        scope::hidePrices(list, scope::hiddenPurchaseFields(m));
    rec.insert(u"orders_list"_s, list);
    return Reply::ok(rec);
}

Reply approve(Database &db, const Membership &m, Kind kind, const QString &id)
{
    // A receipt's rows are never rewritten once it is made (only their
    // state), so they are read before the writer lock; a receipt made since
    // the read has them read again under it.
    QList<SettleRowRec> rows = rowsOf(db, m.companyId, id);
    Transaction tx(db);
    // Marking the receipt approved is what locks it: two approvals of one
    // receipt queue here, and the second finds it approved already.
    const qint64 now = nowMs();
    auto s = db.selectOne(u"UPDATE settle_orders SET state = 1, approved_uid = ?, approved_name = ?, approved_time = ?, "
                          "update_time = ? WHERE _id = ? AND company_id = ? AND kind = ? AND is_deleted = 0 AND state = 0 "
                          "RETURNING settle_type, party_id, settle_date, money, discount_money"_s,
        {m.uid, m.memberName, now, now, id, m.companyId, kindText(kind)});
    if (!s) {
        const bool exists = db.selectOne(u"SELECT 1 AS x FROM settle_orders WHERE _id = ? AND company_id = ? AND kind = ? "
                                         "AND is_deleted = 0"_s,
                                {id, m.companyId, kindText(kind)})
                                .has_value();
        return exists ? stateChanged() : notFound(kind);
    }
    if (rows.isEmpty())
        rows = rowsOf(db, m.companyId, id);
    if (auto refusal = bookOrders(db, m.companyId, id, rows, now))
        return *refusal;
    const SettleType *type = settleTypeOf(s->value(u"settle_type"_s).toInt());
    const qint64 sign = balanceSign(kind, type->party);
    bookBalance(db, m.companyId, type->party, s->value(u"party_id"_s).toString(),
        s->value(u"settle_date"_s).toLongLong(), 0, sign * s->value(u"money"_s).toLongLong(),
        sign * s->value(u"discount_money"_s).toLongLong());
    tx.commit();
    return Reply::ok();
}

Reply remove(Database &db, const Membership &m, Kind kind, const QString &id)
{
    Transaction tx(db);
    auto s = lockSettle(db, kind, m.companyId, id);
    if (!s)
        return notFound(kind);
    const bool booked = s->value(u"state"_s).toInt() == 1;
    const auto undo = [&](const SettleRowRec &r, const Row *o) -> RowOutcome {
        if (!o)
            return {}; // a deleted order keeps nothing to undo
        OrderChange c{o->value(u"settle_money"_s).toLongLong(), o->value(u"settle_discount_money"_s).toLongLong(), {}};
        if (booked) {
            c.settle -= r.money;
            c.discount -= r.share;
        }
        for (const QJsonValue &v : jsonArray(o->value(u"settle_orders_ids"_s))) {
            if (v.toString() != id)
                c.settleIds.append(v);
        }
        return c;
    };
    if (auto refusal = rewriteOrders(db, m.companyId, rowsOf(db, m.companyId, id), undo))
        return *refusal;
    if (booked) {
        const SettleType *type = settleTypeOf(s->value(u"settle_type"_s).toInt());
        const qint64 sign = balanceSign(kind, type->party);
        bookBalance(db, m.companyId, type->party, s->value(u"party_id"_s).toString(),
            s->value(u"settle_date"_s).toLongLong(), 0, -sign * s->value(u"money"_s).toLongLong(),
            -sign * s->value(u"discount_money"_s).toLongLong());
    }
    db.exec(u"UPDATE settle_rows SET state = -1 WHERE settle_id = ? AND company_id = ?"_s, {id, m.companyId});
    // The number stays taken by the voided one: a void is not undone by
    // entering the same number again.
    if (db.exec(u"UPDATE settle_orders SET is_deleted = 1, update_time = ? WHERE _id = ? AND company_id = ? "
                "AND is_deleted = 0"_s,
            {nowMs(), id, m.companyId})
        != 1)
        return stateChanged();
    tx.commit();
    return Reply::ok();
}

QStringList readableByOrders(Database &db, const Membership &m, Kind kind, const QStringList &ids)
{
    if (ids.isEmpty())
        return {};
    QVariantList args{m.companyId, kindText(kind)};
    for (const QString &id : ids)
        args.append(id);
    const auto rows = db.select(u"SELECT r.settle_id, r.orders_id, r.orders_type FROM settle_rows r "
                                "JOIN settle_orders s ON s._id = r.settle_id AND s.company_id = r.company_id "
                                "WHERE r.company_id = ? AND s.kind = ? AND r.settle_id IN ("_s
            + placeholders(ids.size()) + u')',
        args);
    QHash<QString, QStringList> bySrc;
    for (const Row &r : rows)
        bySrc[r.value(u"orders_type"_s).toString()].append(r.value(u"orders_id"_s).toString());
    QSet<QString> visibleOrders;
    for (auto it = bySrc.cbegin(); it != bySrc.cend(); ++it) {
        const Source *src = sourceOf(it.key());
        if (!src)
            continue;
        const QString saleMan = src->saleManColumn.isEmpty() ? u"''"_s : src->saleManColumn;
        for (const Row &o : db.select(u"SELECT _id, company_id, is_deleted, create_uid, "_s + saleMan
                     + u" AS sale_manid FROM "_s + src->table + byIdsOf(db, it->size()),
                 byIdsArgs(m.companyId, *it, db.engine()))) {
            if (o.value(u"company_id"_s).toString() == m.companyId && orderVisible(m, *src, o))
                visibleOrders.insert(o.value(u"_id"_s).toString());
        }
    }
    QStringList out;
    for (const Row &r : rows) {
        const QString sid = r.value(u"settle_id"_s).toString();
        if (visibleOrders.contains(r.value(u"orders_id"_s).toString()) && !out.contains(sid))
            out.append(sid);
    }
    return out;
}

Reply balances(Database &db, const Membership &m, Party party, const Period &period, const QString &keyword, int pageNo,
    int pageSize)
{
    const Cover cover = coverOf(period.first, period.last);
    if (cover.months.isEmpty() && cover.days.isEmpty())
        return Reply::list({}, 0);
    // PostgreSQL may plan the reads of a large company with parallel
    // workers, which on a server answering many requests at once cost more in
    // start-up and waiting for a core than they save; the page's statements
    // run in one read transaction that plans them without.
    std::optional<Transaction> serialPlans;
    if (db.engine() == Engine::Postgres) {
        serialPlans.emplace(db);
        db.exec(u"SET LOCAL max_parallel_workers_per_gather = 0"_s);
    }
    // Each piece of the period gives every party active in it one row of
    // (s, a, d): debt added, received or paid, discounts: one row per party
    // for a run of whole months of a year (the difference of two columns of
    // its year row), one per party and active day for the days of a partial
    // month.
    QStringList pieces;
    QVariantList args;
    for (const Cover::Months &r : cover.months) {
        pieces.append(u"SELECT party_id, "_s + monthsOf(u"should"_s, r.from, r.to) + u", "_s
            + monthsOf(u"actual"_s, r.from, r.to) + u", "_s + monthsOf(u"discount"_s, r.from, r.to)
            + u" FROM partner_balance_years WHERE company_id = ? AND party_type = ? AND year = ?"_s);
        args << m.companyId << int(party) << r.year;
    }
    for (const Cover::Days &r : cover.days) {
        pieces.append(u"SELECT party_id, should_amount, actual_amount, discount_amount "
                      "FROM partner_balances WHERE company_id = ? AND party_type = ? AND bucket BETWEEN ? AND ?"_s);
        args << m.companyId << int(party) << r.from << r.to;
    }
    // A keyword or a member limited to some customers narrows the parties.
    const QString partyTable = party == Party::Customer ? u"stores"_s : u"suppliers"_s;
    QStringList narrow;
    QVariantList narrowArgs{m.companyId};
    if (party == Party::Customer) {
        const scope::Condition scoped = scope::stores(db, m);
        if (!scoped.isEmpty()) {
            narrow.append(scoped.sql);
            narrowArgs += scoped.args;
        }
    }
    if (!keyword.isEmpty()) {
        const QString like = u'%' + likeEscaped(keyword.toLower()) + u'%';
        narrow.append(u"(LOWER(t.name) LIKE ? ESCAPE '\\' OR LOWER(t.contact) LIKE ? ESCAPE '\\' "
                      "OR LOWER(t.telephone) LIKE ? ESCAPE '\\')"_s);
        narrowArgs << like << like << like;
    }
    std::optional<QSet<QByteArray>> allowed;
    if (!narrow.isEmpty()) {
        allowed.emplace();
        db.eachRow(u"SELECT t._id FROM "_s + partyTable + u" t WHERE t.company_id = ? AND "_s + narrow.join(u" AND "_s),
            narrowArgs, [&](const QVariantList &v) { allowed->insert(v.at(0).toString().toUtf8()); });
    }

    // The pieces are summed per party here rather than grouped in SQL: a
    // period across a year's end or with partial months is several rows per
    // party, and SQLite groups them by sorting every row (PostgreSQL's
    // grouping cost several times the plain read as well), while a hash
    // over the rows as they arrive costs little more than reading them. The
    // rows come as raw party ids and numbers: made into values one by one (a
    // QString and three QVariants a row) they cost more than the engine's
    // reading of them. A party's id is copied once, when it is first met.
    struct Sums {
        qint64 s = 0, a = 0, d = 0;
    };
    QHash<QByteArray, Sums> sums;
    db.eachKeyedRow(pieces.join(u" UNION ALL "_s), args, [&](QByteArrayView key, const qint64 *v, int) {
        auto it = sums.find(QByteArray::fromRawData(key.data(), key.size()));
        if (it == sums.end())
            it = sums.insert(key.toByteArray(), {});
        it->s += v[0];
        it->a += v[1];
        it->d += v[2];
    });
    // A party is on the page when its figures in the period are not all
    // zero; the largest open amount first, then by id.
    struct Line {
        QByteArray id;
        Sums f;
        qint64 u;
    };
    std::vector<Line> lines;
    lines.reserve(size_t(sums.size()));
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        const Sums &f = it.value();
        if ((f.s == 0 && f.a == 0 && f.d == 0) || (allowed && !allowed->contains(it.key())))
            continue;
        lines.push_back({it.key(), f, f.s - f.a - f.d});
    }
    const qint64 total = qint64(lines.size());
    const qint64 offset = qint64(pageNo - 1) * pageSize;
    if (offset >= total)
        return Reply::list({}, total);
    const auto pageEnd = lines.begin() + std::min(total, offset + pageSize);
    std::partial_sort(lines.begin(), pageEnd, lines.end(),
        [](const Line &x, const Line &y) { return x.u != y.u ? x.u > y.u : x.id < y.id; });
    const std::vector<Line> page(lines.begin() + offset, pageEnd);

    // The page's parties: their names (deleted ones too: their debts stay)
    // and what they owed before the period: their earlier years, the
    // earlier months of the first day's year and the earlier days of its
    // month.
    QVariantList ids;
    QStringList pageIds;
    for (const Line &r : page) {
        pageIds.append(QString::fromUtf8(r.id));
        ids.append(pageIds.last());
    }
    const QString idMarks = placeholders(page.size());
    QHash<QString, Row> parties;
    for (const Row &r : db.select(u"SELECT _id, name, contact, telephone FROM "_s + partyTable
                 + u" WHERE company_id = ? AND _id IN ("_s + idMarks + u')',
             QVariantList{m.companyId} + ids))
        parties.insert(r.value(u"_id"_s).toString(), r);
    const QDate first = period.first;
    auto open = [](int month) -> QString {
        return yearColumn(u"should"_s, month) + u" - "_s + yearColumn(u"actual"_s, month) + u" - "_s
            + yearColumn(u"discount"_s, month);
    };
    const QString scopeSql = u"company_id = ? AND party_type = ? AND party_id IN ("_s + idMarks + u')';
    const QVariantList scopeArgs = QVariantList{m.companyId, int(party)} + ids;
    // The rows of these few parties through the by-party indexes; SQLite,
    // without statistics, would rather walk every party's rows of the years
    // and days before the period by the primary key.
    const bool sqlite = db.engine() == Engine::Sqlite;
    const QString years
        = sqlite ? u"partner_balance_years INDEXED BY partner_balance_years_party"_s : u"partner_balance_years"_s;
    const QString days = sqlite ? u"partner_balances INDEXED BY partner_balances_party"_s : u"partner_balances"_s;
    QStringList earlier{
        u"SELECT party_id, "_s + open(12) + u" AS u FROM "_s + years + u" WHERE "_s + scopeSql + u" AND year < ?"_s};
    QVariantList earlierArgs = scopeArgs;
    earlierArgs << first.year();
    if (first.month() > 1) {
        earlier.append(u"SELECT party_id, "_s + open(first.month() - 1) + u" AS u FROM "_s + years + u" WHERE "_s
            + scopeSql + u" AND year = ?"_s);
        earlierArgs += scopeArgs;
        earlierArgs << first.year();
    }
    if (first.day() > 1) {
        earlier.append(u"SELECT party_id, should_amount - actual_amount - discount_amount AS u FROM "_s + days
            + u" WHERE "_s + scopeSql + u" AND bucket BETWEEN ? AND ?"_s);
        earlierArgs += scopeArgs;
        earlierArgs << dayKey(QDate(first.year(), first.month(), 1)) << dayKey(first) - 1;
    }
    QHash<QString, qint64> before;
    for (const Row &r : db.select(u"SELECT party_id, CAST(SUM(u) AS BIGINT) AS u FROM ("_s
                 + earlier.join(u" UNION ALL "_s) + u") e GROUP BY party_id"_s,
             earlierArgs))
        before.insert(r.value(u"party_id"_s).toString(), r.value(u"u"_s).toLongLong());
    QJsonArray data;
    const QString partyKey = party == Party::Customer ? u"store"_s : u"supplier"_s;
    for (qsizetype i = 0; i < qsizetype(page.size()); ++i) {
        const Line &r = page[size_t(i)];
        const QString &id = pageIds.at(i);
        const Row p = parties.value(id);
        auto money = [](qint64 v) { return jsonNumber(Decimal::fromScaled(v, kMoneyPlaces)); };
        data.append(QJsonObject{
            {partyKey,
                QJsonObject{{u"_id"_s, id}, {u"name"_s, p.value(u"name"_s).toString()},
                    {u"contact"_s, p.value(u"contact"_s).toString()},
                    {u"telephone"_s, p.value(u"telephone"_s).toString()}}},
            {party == Party::Customer ? u"store_id"_s : u"supplier_id"_s, id},
            {u"net_should_amount"_s, money(r.f.s)},
            {u"net_actual_amount"_s, money(r.f.a)},
            {u"net_discount_amount"_s, money(r.f.d)},
            {u"net_unsettle_amount"_s, money(r.u)},
            {u"prev_unsettle_amount"_s, money(before.value(id))},
        });
    }
    return Reply::list(data, total);
}

} // namespace mercavo::server::settlement
