/*
 * Checks the code tables. It covers lookup of a table by name, display names for JSON values,
 * lookups through other fields, and consistency within and across tables. table() returns a
 * pointer to a list of CodeEntry objects, or null for an unknown name. A value that matches
 * nothing yields an empty name.
 */
#include "client/base/codetables.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo::codes;

class TestCodeTables : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lookups_data();
    void lookups();
    void keyValues();
    void settleKindsReferToOrderKinds();
    void everyTableHasUniqueKeys();
};

// The rows cover numeric keys, negative keys, a double as JSON delivers it, and text keys. Digit
// text does not match a numeric key, and null, empty or unknown values give empty names.
void TestCodeTables::lookups_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("name");
    QTest::newRow("order state") << u"ORDERS_STATES"_s << QJsonValue(2) << u"已出库"_s;
    QTest::newRow("negative value") << u"ORDERS_STATES"_s << QJsonValue(-1) << u"已废弃"_s;
    QTest::newRow("number from JSON") << u"STOCK_OPT_TYPES"_s << QJsonValue(-3.0) << u"积分兑换出库"_s;
    QTest::newRow("text is not a number") << u"ORDERS_STATES"_s << QJsonValue(u"1"_s) << u""_s;
    QTest::newRow("unknown value") << u"PAYMENT_TYPES"_s << QJsonValue(15) << u""_s;
    QTest::newRow("text key") << u"ORDERS_TYPES"_s << QJsonValue(u"sales-refund"_s) << u"销退单"_s;
    QTest::newRow("empty choice") << u"DELIVERY_TYPES"_s << QJsonValue(u""_s) << u""_s;
    QTest::newRow("spelled as the back end does") << u"SETTLE_STATES"_s << QJsonValue(1) << u"部份结算"_s;
    QTest::newRow("null matches nothing") << u"BASE_STATES"_s << QJsonValue() << u""_s;
}

void TestCodeTables::lookups()
{
    QFETCH(QString, table);
    QFETCH(QJsonValue, value);
    QFETCH(QString, name);
    // The qualified name is needed because the local QString called table hides the function.
    const CodeTable *t = mercavo::codes::table(table);
    QVERIFY(t);
    QCOMPARE(typeName(*t, value), name);
    // formatTypeName takes its arguments in the opposite order and must agree with typeName on
    // every row.
    QCOMPARE(formatTypeName(value, *t), name);
}

void TestCodeTables::keyValues()
{
    QCOMPARE(keyValue(ordersStates(), 1, u"value"_s, u"next"_s).toString(), u"待出库"_s);
    // The last state has no next step.
    QVERIFY(keyValue(ordersStates(), -1, u"value"_s, u"next"_s).isUndefined());
    QCOMPARE(keyValue(ordersStates(), 7, u"value"_s, u"next"_s), QJsonValue(u""_s));
    QCOMPARE(keyText(ordersTypes(), u"payment"_s, u"value"_s, u"detailUrl"_s),
             u"/accounting/payment/orders-detail"_s);
    // Looking up by another field.
    QCOMPARE(keyText(systemProps(), u"颜色"_s, u"name"_s, u"code"_s), u"color"_s);
    QCOMPARE(keyText(settleOrdersTypes(), u"余额调整"_s, u"name"_s, u"value"_s), u"60"_s);
    // The count and the last entry pin both the contents and the order of the unit list.
    QCOMPARE(goodsUnits().size(), 14);
    QCOMPARE(goodsUnits().last().value(u"name"_s).toString(), u"卷"_s);
    QCOMPARE(systemProps().first().value(u"values"_s).toArray().size(), 5);
    // An unknown table name yields a null pointer.
    QVERIFY(!table(u"NO_SUCH_TABLE"_s));
}

// Every settle kind that carries refOrdersType must point at an existing orders type; entries
// without that field are skipped. A failing reference is printed.
void TestCodeTables::settleKindsReferToOrderKinds()
{
    for (const CodeEntry &e : settleOrdersTypes()) {
        const QJsonValue ref = e.value(u"refOrdersType"_s);
        if (ref.isUndefined())
            continue;
        QVERIFY2(find(ordersTypes(), ref), qPrintable(ref.toString()));
    }
}

// For each registered table, the key field is taken from the first entry, preferring value, then
// code, then name. find must resolve every entry to itself. If two entries share a key, find
// returns one pointer for both, so at least one pointer comparison fails.
void TestCodeTables::everyTableHasUniqueKeys()
{
    for (const QString &name : tableNames()) {
        const CodeTable *t = table(name);
        QVERIFY(t && !t->isEmpty());
        const QString key = t->first().contains(u"value"_s) ? u"value"_s : (t->first().contains(u"code"_s) ? u"code"_s : u"name"_s);
        for (const CodeEntry &e : *t)
            QVERIFY2(find(*t, e.value(key), key) == &e, qPrintable(name));
    }
}

// No widgets are involved, so the GUI-less main is enough.
QTEST_GUILESS_MAIN(TestCodeTables)
#include "tst_codetables.moc"
