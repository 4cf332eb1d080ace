// Order lines written as the orders_goods column read back as the line
// objects the rest of the server builds with QJsonObject.
#include "server/domain/orderdocs.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using namespace mercavo::server;

// Checks that docs::linesColumn, the JSON text of a list of order lines, parses back to exactly
// the array that docs::lineJson builds line by line, under both values of the withOriginal flag.
// The data rows vary only the name, remark, count and price, covering quoting, control characters,
// characters outside the basic plane and decimal figures.
class TestOrderDocs : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void linesColumnReadsBackAsLineJson_data();
    void linesColumnReadsBackAsLineJson();
};

void TestOrderDocs::linesColumnReadsBackAsLineJson_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("remark");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("price");
    QTest::newRow("plain") << u"螺丝 M6"_s << u""_s << u"2"_s << u"250"_s;
    QTest::newRow("quotes and backslashes") << u"6\" 管 \\ 件"_s << u"\"含税\""_s << u"1.5"_s << u"0.1"_s;
    // Tab, newline, carriage return and the code points 0x01 and 0x1f must be escaped in JSON
    // text; left raw, fromJson reports an error and the NoError check below fails.
    QTest::newRow("control characters") << u"a\tb\nc\rd"_s << QString(u"x"_s + QChar(0x01) + QChar(0x1f)) << u"0.01"_s
                                        << u"1234567.8"_s;
    // The emoji is a surrogate pair in QString's UTF-16, and the count of -3 makes the total
    // negative.
    QTest::newRow("outside the basic plane") << u"包装 😀"_s << u"/ <> &"_s << u"-3"_s << u"99999999.99"_s;
    // Figures written straight from their digits and ones that go through a
    // double: sixteen digits, and below 0.0001.
    QTest::newRow("long and tiny figures") << u"件"_s << u""_s << u"12345678901234.56"_s << u"0.00005"_s;
    QTest::newRow("round figures") << u"件"_s << u""_s << u"1000000"_s << u"0.0001"_s;
}

void TestOrderDocs::linesColumnReadsBackAsLineJson()
{
    QFETCH(QString, name);
    QFETCH(QString, remark);
    QFETCH(QString, count);
    QFETCH(QString, price);
    docs::Line l;
    l.goodsId = u"a1"_s;
    l.skuId = u"s1"_s;
    l.goodsNo = u"NO-1"_s;
    l.goodsName = name;
    l.goodsSpec = u"红/XL"_s;
    l.goodsUnit = u"箱"_s;
    l.remark = remark;
    l.count = Decimal::fromString(count);
    l.price = Decimal::fromString(price);
    // Total is the decimal product, for example the plain row gives 2 × 250 = 500.
    l.total = l.count * l.price;
    l.oriPrice = l.price;
    l.oriTotal = l.total;
    l.rate = Decimal(100);
    // The second line differs in its empty goods id and its rate of 87.5, so the array checks two
    // distinct lines and their order.
    docs::Line second = l;
    second.goodsId.clear(); // a free-text line
    second.rate = Decimal::fromString(u"87.5"_s);
    // Each flag value is passed to both functions, so their outputs must agree in either mode.
    for (bool withOriginal : {false, true}) {
        QJsonParseError error;
        const QJsonDocument doc
            = QJsonDocument::fromJson(docs::linesColumn({l, second}, withOriginal).toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonArray want{docs::lineJson(l, withOriginal), docs::lineJson(second, withOriginal)};
        QCOMPARE(doc.array(), want);
    }
    // An empty list yields exactly the two characters of an empty JSON array.
    QCOMPARE(docs::linesColumn({}, true), u"[]"_s);
}

QTEST_GUILESS_MAIN(TestOrderDocs)
#include "tst_orderdocs.moc"
