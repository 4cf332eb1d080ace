#pragma once
// The record work of the receipt and payment editors, without widgets: which
// settlement kinds a counterparty offers, the source-order rows made from
// picked orders, the amount of a row as the user confirms it, the actual
// amount and discount that follow from the rows, the check before saving
// and the record sent to the back end.
//
// Receipts and payments differ only in their names and words, kept in one
// Flavor each. Money is exact: rows hold cents as the back end sends them
// (one decimal at most), the boxes hold yuan text.
#include "common/decimal.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace mercavo::settle {

enum class Direction { Receipt, Payment };

// Counterparty kinds.
constexpr int Customer = 1;
constexpr int Supplier = 2;

// Everything that tells the receipt pages from the payment pages.
struct Flavor {
    Direction direction;
    QString type; // "receipt" / "payment": the `type` of its settlement kinds
    QString prefix; // number prefix, "SKD" / "FKD"
    QString path; // "/accounting/receipt" / "/accounting/payment"
    QString codePrefix; // "receipt-orders" / "payment-orders"

    // Back-end actions and the id key of a single record.
    QString listAction, exportAction, createAction, detailAction, approveAction, deleteAction;
    QString idKey; // "receiptId" / "paymentId"

    // Keys of the record as it is sent.
    QString partyTypeKey, partyIdKey, partyNameKey, dateKey, noKey, moneyKey, accountKey;
    // Keys of the record as lists and the detail read it.
    QString readNoKey, readDateKey, readAccountKey;

    int defaultPartyType;
    int defaultKind;

    // Words of the pages.
    QString name; // "收款单" / "付款单"
    QString partyLabel; // "付款方" / "收款方"
    QString timeLabel; // "收款时间" / "付款时间"
    QString kindLabel; // "收款类型" / "付款类型"
    QString moneyLabel; // "收款金额" / "付款金额"
    QString actualLabel; // "实收金额" / "实付金额"
    QString accountLabel; // "收款账户" / "付款方式"
    QString rowMoneyLabel; // "本次收款金额" / "本次付款金额"
    QString capToast; // a row amount above the open amount
    QString overToast; // rows below actual + discount
    QString mismatchToast; // rows above actual + discount
    QString discountTip; // tooltip of "计算优惠"
    QString remarkPlaceholder;
};
const Flavor &flavor(Direction direction);

// A settlement kind (SETTLE_ORDERS_TYPES) offered for a counterparty kind.
struct Kind {
    int value;
    QString name;
    QString refOrdersType; // kind of source order; empty for an advance
};
// The kinds whose `type` is the flavor's and whose `target` is the
// counterparty kind, in the table's order.
QList<Kind> kindsFor(const Flavor &flavor, int partyType);
// The first of those (what changing the counterparty kind selects); 0 when none.
int firstKind(const Flavor &flavor, int partyType);
// Whether a kind settles source orders: every kind but the advances (预收款,
// 预付款), which are booked against the counterparty alone.
bool hasSourceOrders(int kind);
// The source-order kind a settlement kind settles ("sales", …); empty for an
// advance or an unknown kind.
QString refOrdersType(int kind);

// Money helpers over JSON values (numbers or numeric text; absent is 0).
Decimal cents(const QJsonValue &value);
QJsonValue centsJson(const Decimal &cents);

// The source-order row of a picked (or pre-filled) order; its amount starts
// at the order's open amount.
QJsonObject sourceRow(const QJsonObject &order, const QString &ordersType);
// Rows for `picked` appended after `rows`, skipping orders already present.
QList<QJsonObject> appendRows(QList<QJsonObject> rows, const QList<QJsonObject> &picked, const QString &ordersType);
// The ids of the orders in the rows (the picker's disabled list).
QStringList rowIds(const QList<QJsonObject> &rows);

// A row amount as the user confirmed it.
struct Confirmed {
    QJsonObject row; // with `settle_money` (cents) and `settle_money_val` (yuan as shown)
    bool capped = false; // above the open amount: set to it
};
// Yuan typed into a row: converted to cents; nothing, zero, negative or not a
// number becomes one cent; above the open amount becomes the open amount.
Confirmed confirmAmount(const Flavor &flavor, const QJsonObject &row, const QString &typedYuan);
// How a row amount in cents is shown: cent2yuan on receipts, exactly two
// decimals on payments.
QString shownYuan(const Flavor &flavor, const QJsonValue &cents);

// Sum of the rows' `settle_money` / `unsettle_money`, cents.
Decimal settleSum(const QList<QJsonObject> &rows);
Decimal unsettleSum(const QList<QJsonObject> &rows);
// The actual amount that follows from the rows and the discount (yuan text).
QString actualAmount(const QList<QJsonObject> &rows, const QString &discountYuan);
// "计算优惠": the discount that makes the rows equal actual + discount. A
// larger actual amount than the rows gives no discount ("0.00"): an
// overpayment is not a negative discount, and saving then refuses it.
QString discountFor(const QList<QJsonObject> &rows, const QString &actualYuan);

// What the editor holds outside the rows.
struct Header {
    int partyType = Customer;
    QString partyId;
    QString partyName;
    int kind = 0;
    QDateTime at;
    QString actualYuan;
    QString discountYuan;
    int account = 10;
    QString remark;
};

// The check of the amounts before saving: the toast text of a refusal.
// Rows are required for kinds with source orders; the discount may not be
// negative; the rows must equal actual + discount exactly.
std::optional<QString> checkAmounts(const Flavor &flavor, const Header &header, const QList<QJsonObject> &rows);
// The record the create action takes (`data`). An advance carries no rows.
QJsonObject buildRecord(const Flavor &flavor, const Header &header, const QList<QJsonObject> &rows);

// Pre-filling the editor from a document (route query `ordersType`, `ordersId`).
struct Prefill {
    QString loadAction; // reads the order: {ordersId}
    int partyType = 0;
    int kind = 0;
    QString partyIdKey; // key of the counterparty id in the order
    QString partyObjKey; // key of the counterparty record in the order
};
// What a document kind pre-fills in this flavor's editor; nothing for kinds
// the editor does not settle.
std::optional<Prefill> prefillFor(const Flavor &flavor, const QString &ordersType);

} // namespace mercavo::settle
