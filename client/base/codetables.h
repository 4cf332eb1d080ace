#pragma once
// The fixed code tables every page uses to show coded values by name.
//
// A table is an ordered list of entries; each entry is a JSON object with at
// least `value` and `name` (GOODS_UNITS entries carry only `name`, SYSTEM_PROPS
// entries `code`, `name` and `values`). Lookups compare with strict equality:
// the number 1 and the text "1" are different keys.
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

namespace mercavo::codes {

using CodeEntry = QJsonObject;
using CodeTable = QList<CodeEntry>;

const CodeTable &ordersStates();              // ORDERS_STATES (sales orders; `next` = step due)
const CodeTable &ordersRefundStates();        // ORDERS_REFUND_STATES
const CodeTable &prepareOrdersStates();       // PREPARE_ORDERS_STATES
const CodeTable &purchaseOrdersStates();      // PURCHASE_ORDERS_STATES
const CodeTable &purchaseRefundStates();      // PURCHASE_REFUND_STATES
const CodeTable &stockTransferOrdersStates(); // STOCK_TRANSFER_ORDERS_STATES
const CodeTable &ordersTypes();               // ORDERS_TYPES (`detailUrl`)
const CodeTable &settleOrdersTypes();         // SETTLE_ORDERS_TYPES (`type`, `target`, `refOrdersType`, `desc`)
const CodeTable &settleStates();              // SETTLE_STATES
const CodeTable &stockOptTypes();             // STOCK_OPT_TYPES (> 0 adds stock, < 0 removes it)
const CodeTable &paymentTypes();              // PAYMENT_TYPES
const CodeTable &refundReasonTypes();         // REFUND_REASON_TYPES
const CodeTable &deliveryTypes();             // DELIVERY_TYPES (first entry: "" = no choice)
const CodeTable &saleGradeList();             // SALE_GRADE_LIST
const CodeTable &baseStates();                // BASE_STATES
const CodeTable &sysUserTypes();              // SYS_USER_TYPES
const CodeTable &industryTypes();             // INDUSTRY_TYPES
const CodeTable &goodsUnits();                // GOODS_UNITS (`name` only)
const CodeTable &systemProps();               // SYSTEM_PROPS (`code`, `name`, `values`)

// A table by its upper-case name ("ORDERS_STATES"); nullptr when unknown.
const CodeTable *table(QStringView name);
QStringList tableNames();

// Strict equality of two keys: same JSON type and same value; numbers compare
// by value (1 and 1.0 are equal), a number never equals a text.
bool sameKey(const QJsonValue &a, const QJsonValue &b);

// The first entry whose `key` field equals value, or nullptr.
const CodeEntry *find(const CodeTable &table, const QJsonValue &value,
                      const QString &key = QStringLiteral("value"));

// `name` of the first entry whose key field equals value, else empty text.
// (getTypeName: table first; formatTypeName: value first, as the filter.)
QString typeName(const CodeTable &table, const QJsonValue &value,
                 const QString &key = QStringLiteral("value"));
inline QString formatTypeName(const QJsonValue &value, const CodeTable &table,
                              const QString &key = QStringLiteral("value"))
{
    return typeName(table, value, key);
}

// The result field of the first entry whose key field equals value; an empty
// text when no entry matches. A matching entry without that field gives an
// undefined value.
QJsonValue keyValue(const CodeTable &table, const QJsonValue &value, const QString &key,
                    const QString &resultField);
inline QJsonValue formatKeyValue(const QJsonValue &value, const CodeTable &table,
                                 const QString &key, const QString &resultField)
{
    return keyValue(table, value, key, resultField);
}
// keyValue as display text ("" for a missing field; numbers without ".0").
QString keyText(const CodeTable &table, const QJsonValue &value, const QString &key,
                const QString &resultField);

} // namespace mercavo::codes
