#pragma once
// The record work of the sales order entry page, free of widgets: a stored
// order (or pre-order) read into the form, the order totals, and the order as
// it is saved. The form holds yuan; stored orders and saves hold cents.
#include "client/pages/orderlines/orderlines.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace mercavo::salesorder {

// The form's header and money fields (yuan texts with two decimals where the
// user types them).
struct Form : orderlines::OrderMoney {
    QString receiverId;
    QJsonObject receiver; // _id, name, contact, telephone, address, sale_grade
    qint64 ordersDate = 0;
    QString ordersNo;
    QString saleManId;
    QString ordersRemark;
    QString createRemark;
    QString createUname;
    QString prepareId;
    bool loaded = false; // from a stored order or pre-order
};

// The part of a customer record an order keeps as its receiver.
QJsonObject receiverOf(const QJsonObject &customer);

// A pre-order's lines with what is still open: quantity less what was already
// turned into sales orders, lines with nothing left dropped.
QJsonArray openPrepareLines(const QJsonArray &lines);

// A stored record read into the form; `lines` gets its lines in yuan, ready
// for the line editor.
Form load(const QJsonObject &stored, QJsonArray *lines);

// The order totals are the shared ones of every order.
using orderlines::capDiscount;
using orderlines::recomputeTotals;
using orderlines::takeSummary;

// "XSD" + local time "yyyyMMddhhmmss" + milliseconds without leading zeros.
QString newOrderNumber(const QDateTime &at = QDateTime::currentDateTime());

// The order as "orders/saveOrders" takes it (`data`): lines and money in
// cents. `isNew` without an order id; `begunEmpty` when the page was opened
// without a stored order to start from.
QJsonObject savedOrder(const Form &form, const QJsonArray &lines, bool begunEmpty);

} // namespace mercavo::salesorder
