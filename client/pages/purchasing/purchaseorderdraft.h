#pragma once
// The record work of the purchase order entry page, free of widgets: a stored
// order read into the form, and the order as it is saved. The form holds
// yuan; stored orders and saves hold cents.
#include "client/pages/orderlines/orderlines.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace mercavo::purchaseorder {

struct Form : orderlines::OrderMoney {
    QString supplierId;
    QJsonObject supplier; // _id, name, contact, telephone, address
    qint64 ordersDate = 0;
    QString ordersNo;
    QString remark;
    // Taken over from a loaded order and sent back as they came.
    QString createRemark;
    QString createUname;
    QString loadedGoodsDiscount = QStringLiteral("0.00"); // goods_discount_money, yuan
};

// The part of a supplier record an order keeps.
QJsonObject supplierOf(const QJsonObject &supplier);

// A stored order read into the form; `lines` gets its lines in yuan, ready
// for the line editor.
Form load(const QJsonObject &stored, QJsonArray *lines);

// "CGD" + local time "yyyyMMddhhmmss" + milliseconds without leading zeros.
QString newOrderNumber(const QDateTime &at = QDateTime::currentDateTime());

// The order as "purchase/saveOrders" takes it (`data`): lines and money in
// cents. An edited order also sends back what it was loaded with.
QJsonObject savedOrder(const Form &form, const QJsonArray &lines, bool editing);

} // namespace mercavo::purchaseorder
