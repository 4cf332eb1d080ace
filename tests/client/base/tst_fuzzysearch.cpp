/*
 * Checks fuzzy matching. fuzzyScore returns no value for a non-match and a score of 0 for an exact
 * match at the start, and the score grows with the offset and with edits. fuzzySearch ranks
 * records made of weighted fields. headerSearch ranks route entries built by headerSearchEntries
 * from the route tables. The ranking tests compare only the order or the first label of results,
 * not the raw scores.
 */
#include "client/base/fuzzysearch.h"
#include "client/base/routes.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

class TestFuzzySearch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void score_data();
    void score();
    void titleOutweighsPath();
    void headerSearchRanking_data();
    void headerSearchRanking();
};

// A match starting k characters in costs 0.01 per character, so def in abcdef scores 0.03. Each
// edit costs one over the pattern length, so one substitution in three characters scores 1/3. Too
// many edits or too great a distance (50 characters in) gives no match, and an empty pattern or
// empty text never matches. Patterns are cut to 32 characters, so 40 a's against 32 a's is exact,
// and abcd against abc costs 1/4.
void TestFuzzySearch::score_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected"); // -1: no match
    QTest::newRow("whole text") << u"abc"_s << u"abc"_s << 0.0;
    QTest::newRow("prefix") << u"abc"_s << u"abcdef"_s << 0.0;
    QTest::newRow("three places in") << u"def"_s << u"abcdef"_s << 0.03;
    QTest::newRow("case ignored") << u"ABC"_s << u"xabc"_s << 0.01;
    QTest::newRow("one substitution") << u"abd"_s << u"abc"_s << 1.0 / 3;
    QTest::newRow("one deletion") << u"acd"_s << u"abcd"_s << 1.0 / 3;
    QTest::newRow("single character") << u"b"_s << u"abc"_s << 0.01;
    QTest::newRow("chinese") << u"订单"_s << u"销售订单"_s << 0.02;
    QTest::newRow("too different") << u"xyz"_s << u"abc"_s << -1.0;
    QTest::newRow("too far away") << u"abc"_s << QString(50, u'x') + u"abc"_s << -1.0;
    QTest::newRow("empty pattern") << u""_s << u"abc"_s << -1.0;
    QTest::newRow("empty text") << u"abc"_s << u""_s << -1.0;
    QTest::newRow("pattern longer than text") << u"abcd"_s << u"abc"_s << 0.25;
    QTest::newRow("pattern cut to 32") << QString(40, u'a') << QString(32, u'a') << 0.0;
}

void TestFuzzySearch::score()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(double, expected);
    const std::optional<double> s = fuzzyScore(pattern, text);
    if (expected < 0) {
        // On an unexpected match, the score is printed.
        QVERIFY2(!s, qPrintable(QString::number(s.value_or(-1))));
    } else {
        QVERIFY(s);
        // The scores are compared with a tolerance because 1/3 is not exact in binary.
        QVERIFY2(qAbs(*s - expected) < 1e-9, qPrintable(QString::number(*s)));
    }
}

void TestFuzzySearch::titleOutweighsPath()
{
    // Both match equally well, one in the path (listed first), the other in
    // a title: the title match ranks first.
    const QList<HeaderSearchEntry> entries{{u"/abc"_s, {u"其他"_s}}, {u"/q"_s, {u"组"_s, u"abc"_s}}};
    const QList<HeaderSearchEntry> found = headerSearch(entries, u"abc"_s);
    QCOMPARE(found.size(), 2);
    QCOMPARE(found[0].path, u"/q"_s);

    // A better score in a lighter field can still win.
    const QList<QList<FuzzyField>> records{{FuzzyField{{u"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxabc"_s}, 0.7}},
                                           {FuzzyField{{u"abc"_s}, 0.3}}};
    const QList<FuzzyHit> hits = fuzzySearch(records, u"abc"_s);
    QCOMPARE(hits.size(), 2);
    QCOMPARE(hits[0].index, 1);
    QVERIFY(hits[0].score > 0 && hits[1].score <= 1);
}

// Labels join the group title and the page title with " > ". The rows cover exact titles, a group
// title ranking above its own pages, a word found in a path, and a path word with one letter
// missing. Empty or unrelated queries return nothing.
void TestFuzzySearch::headerSearchRanking_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("firstLabel"); // empty: no result
    QTest::newRow("exact page title") << u"销售订单"_s << u"销售 > 销售订单"_s;
    QTest::newRow("group title before its pages") << u"财务"_s << u"财务"_s;
    QTest::newRow("path word") << u"warehouse"_s << u"库存 > 仓库管理"_s;
    QTest::newRow("typo in path") << u"suplier"_s << u"进货 > 供应商"_s;
    QTest::newRow("empty query") << u""_s << QString();
    QTest::newRow("nothing alike") << u"zzzzzz"_s << QString();
}

void TestFuzzySearch::headerSearchRanking()
{
    QFETCH(QString, query);
    QFETCH(QString, firstLabel);
    // Entries come from the constant routes followed by asyncRoutes(0).
    const QList<HeaderSearchEntry> entries = headerSearchEntries(constantRoutes() + asyncRoutes(0));
    const QList<HeaderSearchEntry> found = headerSearch(entries, query);
    if (firstLabel.isEmpty()) {
        QVERIFY(found.isEmpty());
        return;
    }
    QVERIFY(!found.isEmpty());
    QCOMPARE(found.first().label(), firstLabel);
}

// No widgets are involved, so the GUI-less main is enough.
QTEST_GUILESS_MAIN(TestFuzzySearch)
#include "tst_fuzzysearch.moc"
