#pragma once
// Settlement: receipts (money in) and payments (money out) against source
// orders, and what every customer and supplier owes.
//
//   created (0 待审核) -approve-> 1 已审核        either -void ("作废")-> deleted
//
// A receipt reserves the amount of each source order it settles when it is
// created: the open amount of an order is its total less what approved
// receipts settled, less what pending ones hold, so two pending receipts can
// never settle more than the order is worth. Approval books the rows into the
// orders (settle_money, settle_discount_money, settle_state) and the party's
// balance; voiding releases a pending receipt's reservation or reverses an
// approved one's booking exactly. Each of these is one transaction with the
// orders locked in id order.
//
// Balances are kept on the company's calendar in two tables: one row per
// party and year (partner_balance_years) holding what was booked from
// 1 January to the end of each month, and one row per party and day
// (partner_balances); on PostgreSQL a booking that finds the party's row
// held by another transaction books a row of its connection's slot instead
// of queueing, and readers sum a party's rows. Every document that changes what a party owes books
// into both inside its own transaction (bookDebt for orders, the receipts
// here), so a balance over a period is read from one year row per year it
// touches plus the day rows of a partial first or last month, and is never
// recomputed from the documents.
//
// Creating, approving and voiding a receipt each take a fixed number of
// statements whatever the number of orders it settles: the orders are locked
// and read in one, their figures written in one, the receipt's rows written
// in one; approval adds to the orders' figures in the statement that locks
// them and reads back what they reached.
#include "common/decimal.h"
#include "server/domain/membership.h"
#include "server/domain/reply.h"
#include "server/storage/database.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace mercavo::server::settlement {

enum class Kind { Receipt, Payment };
enum class Party { Customer = 1, Supplier = 2 };

// SETTLE_STATES of a source order.
namespace settleState {
constexpr int Unsettled = 0; // 未结算
constexpr int Partial = 1; // 部份结算
constexpr int Settled = 9; // 已结清
} // namespace settleState

// The settlement state of a document that owes `should` of which `settled`
// (cash, discounts and write-offs) is done; all in stored units. A document
// of nothing to settle is settled at once.
int stateOf(qint64 settled, qint64 should);

// Adds `amount` (stored units; negative takes it off) to what the party owes,
// dated `dateMs`. Called inside the caller's transaction by every document
// that creates, changes or cancels a debt.
void bookDebt(
    Database &db, const QString &companyId, Party party, const QString &partyId, qint64 dateMs, qint64 amount);

// A document's debt changed by an edit: the old one taken off, the new one
// booked, the parties' rows touched in id order (two edits moving orders
// between the same two parties in opposite directions then queue instead of
// deadlocking).
struct Debt {
    QString partyId;
    qint64 dateMs = 0;
    qint64 amount = 0;
};
void moveDebt(Database &db, const QString &companyId, Party party, const Debt &before, const Debt &after);

// The two statements a booking of a party's balance runs, in this order: its
// row of the year (binds company, party type, year, party, then the should,
// actual and discount amounts for months 1 to 12, each the booking's amount
// from its month on and 0 before), and its row of the day (company, party
// type, day key yyyymmdd, party, should, actual, discount). On PostgreSQL
// these book the connection's slot (the statements fill it in); bookings
// there normally go to slot 0 (see bookBalance), and whoever reads the rows
// sums a party's slots.
const QString &yearBalanceUpsert(Engine engine);
const QString &dayBalanceUpsert(Engine engine);

// What pending receipts or payments hold on a source order (stored units).
qint64 reserved(Database &db, const QString &ordersId);

// A receipt or payment as the editor sends it.
struct Draft {
    Kind kind = Kind::Receipt;
    int partyType = 0; // 1 customer, 2 supplier
    QString partyId;
    int settleType = 0;
    qint64 date = 0;
    QString number; // "SKD…" / "FKD…"
    Decimal money; // cash received or paid
    Decimal discount;
    int account = 0; // PAYMENT_TYPES
    QString remark;
    struct Row {
        QString ordersId;
        QString ordersType;
        Decimal settleMoney;
        QString remark;
    };
    QList<Row> rows;
    QString digest; // of the request, to tell a replay from another receipt with the same number
};

// The most source orders one receipt may settle.
constexpr int kMaxRows = 200;

Reply create(Database &db, const Membership &m, Draft draft, const QString &idempotencyKey);
Reply get(Database &db, const Membership &m, Kind kind, const QString &id);
Reply approve(Database &db, const Membership &m, Kind kind, const QString &id);
Reply remove(Database &db, const Membership &m, Kind kind, const QString &id);

// Receipt ids (of `kind`) among `ids` that the member may read without the
// list page's code: those settling a source order the member may read.
QStringList readableByOrders(Database &db, const Membership &m, Kind kind, const QStringList &ids);

// Days [first, last] of the company's calendar.
struct Period {
    QDate first;
    QDate last;
};
// The company calendar's day of a moment.
QDate dayOf(qint64 ms);

// One page of parties with activity in the period: debt added, amounts
// settled, discounts and what stays open (largest first), plus what was open
// before the period. `keyword` matches name, contact or telephone.
Reply balances(Database &db, const Membership &m, Party party, const Period &period, const QString &keyword, int pageNo,
    int pageSize);

} // namespace mercavo::server::settlement
