// List pages written as JSON text read back exactly as the records the
// column maps build as objects, whatever the stored values hold.
#include "server/domain/records.h"
#include "server/domain/reply.h"

#include <QJsonDocument>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using namespace mercavo::server;

namespace {

// Every column of the table, one of each Wire kind beside the plain _id and name, so each stored
// value is written once by each conversion. The map is a function-local static, so every data row
// and both conversions below use the same instance.
const ColumnMap &everyKind()
{
    static const ColumnMap m{
        {u"_id"_s},
        {u"name"_s},
        {u"state"_s, {}, Wire::Int},
        {u"trade"_s, {}, Wire::NullableInt},
        {u"create_time"_s, {}, Wire::Time},
        {u"price"_s, {}, Wire::Money},
        {u"weight"_s, {}, Wire::Quantity},
        {u"stock"_s, {}, Wire::BaseQty},
        {u"sku_datas"_s, {}, Wire::Json},
    };
    return m;
}

} // namespace

class TestRecords : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row puts the same name, number and JSON text into every column of that kind.
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. The last five rows put
    // text that is not a valid JSON array into the Json column.
    void textMatchesObjects_data()
    {
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QVariant>("number");
        QTest::addColumn<QVariant>("json");
        QTest::newRow("plain") << QVariant(u"可口可乐 330ml"_s) << QVariant(qlonglong(25005))
                               << QVariant(u"[{\"name\":\"红\",\"price\":250}]"_s);
        // JSON forbids raw characters below 0x20 inside a string, so recordsJson must escape the
        // tab, newline, CR, 0x01 and 0x1f here, or fromJson fails. The emoji is a surrogate pair
        // that must survive whole.
        QTest::newRow("escapes") << QVariant(QString(u"6\" 管 \\ a\tb\nc\r"_s + QChar(0x01) + QChar(0x1f) + u" 😀"_s))
                                 << QVariant(qlonglong(-1))
                                 << QVariant(u" {\"a\" : [1, 2.5e3, -0.5, true, null, \"\\u4e2d\\n\"]} "_s);
        // Invalid QVariants in every typed column: text and objects must agree on what an absent
        // value becomes.
        QTest::newRow("nulls") << QVariant() << QVariant() << QVariant();
        QTest::newRow("large numbers") << QVariant(u""_s) << QVariant(qlonglong(9007199254740993LL))
                                       << QVariant(u"[]"_s);
        // Whatever the Json column makes of broken text, the written page must still parse and
        // must equal what records() builds.
        QTest::newRow("broken json") << QVariant(u"x"_s) << QVariant(qlonglong(7)) << QVariant(u"[{\"a\":1}"_s);
        QTest::newRow("json text after the document")
            << QVariant(u"x"_s) << QVariant(qlonglong(7)) << QVariant(u"[1] [2]"_s);
        QTest::newRow("json scalar") << QVariant(u"x"_s) << QVariant(qlonglong(7)) << QVariant(u"\"a\""_s);
        QTest::newRow("json bad escape") << QVariant(u"x"_s) << QVariant(qlonglong(7)) << QVariant(u"[\"\\x\"]"_s);
        QTest::newRow("json number forms")
            << QVariant(u"x"_s) << QVariant(qlonglong(7)) << QVariant(u"[01, 1., .5, -, 1e]"_s);
    }

    void textMatchesObjects()
    {
        QFETCH(QVariant, name);
        QFETCH(QVariant, number);
        QFETCH(QVariant, json);
        // The second row has only _id, so columns missing from a row are compared too.
        const QList<Row> rows{
            {{u"_id"_s, u"a1"_s}, {u"name"_s, name}, {u"state"_s, number}, {u"trade"_s, number},
                {u"create_time"_s, number}, {u"price"_s, number}, {u"weight"_s, number}, {u"stock"_s, number},
                {u"sku_datas"_s, json}},
            {{u"_id"_s, u"a2"_s}},
        };
        const QByteArray text = everyKind().recordsJson(rows);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        // The text must parse before it can be compared; on failure the raw text is printed.
        QVERIFY2(error.error == QJsonParseError::NoError, text.constData());
        // Equal to the array records() builds from the same rows, for every data row.
        QCOMPARE(doc.array(), everyKind().records(rows));

        // The same page in a whole answer, with a field added to every record.
        const QByteArray withExtra = everyKind().recordsJson(
            rows, [](qsizetype i, QByteArray &out) { out.append(",\"row\":" + QByteArray::number(i)); });
        // The callback runs once per record, with a zero-based index, and its bytes land inside
        // that record's object. totalCount 41 is independent of the two rows on the page.
        const Reply reply = Reply::listJson(withExtra, 41).with(u"newToken"_s, QJsonObject{{u"token"_s, u"t"_s}});
        const QJsonObject answer = QJsonDocument::fromJson(reply.body()).object();
        QCOMPARE(answer.value(u"errCode"_s).toInt(-1), 0);
        QCOMPARE(answer.value(u"totalCount"_s).toInteger(), 41);
        QCOMPARE(answer.value(u"newToken"_s).toObject().value(u"token"_s).toString(), u"t"_s);
        // The second record carries "row":1, which shows the index starts at 0.
        QCOMPARE(answer.value(u"data"_s).toArray().at(1).toObject().value(u"row"_s).toInt(), 1);
        // data() reads the page back as the same two records.
        QCOMPARE(reply.data().toArray().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
