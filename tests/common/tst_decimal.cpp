/*
 * Drives the Decimal type through Qt's data-driven tests. Each test slot reads the rows of its
 * matching _data slot, builds values with Decimal::fromString and compares the text from toString
 * or toFixed with the expected string. The rows fix the parsing rules, the 20-significant-digit
 * rounding of arithmetic results, half-away-from-zero rounding and truncation, ordering through
 * the three-way operator, conversion from doubles, and conversion to and from scaled 64-bit
 * integers. Invalid input prints as the text NaN, so every row can state failure as an expected
 * string.
 */
#include "common/decimal.h"

#include <QTest>
#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using mercavo::Decimal;

// QtTest pairs each _data slot with the slot of the same name without the suffix, and runs that
// slot once per row added there.
class TestDecimal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void arithmetic_data();
    void arithmetic();
    void rounding_data();
    void rounding();
    void toFixed_data();
    void toFixed();
    void compare_data();
    void compare();
    void fromDouble();
    void scaled();
};

// Valid rows show the canonical printed form. Surrounding blanks, trailing fractional zeros and a
// lone point are dropped, zero loses its sign, and exponents are expanded into plain digits. Every
// malformed or out-of-range input gives NaN rather than a partial value.
void TestDecimal::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("blanks and trailing zero") << u" 12.50 "_s << u"12.5"_s;
    QTest::newRow("leading point") << u".5"_s << u"0.5"_s;
    QTest::newRow("trailing point") << u"5."_s << u"5"_s;
    // -0.00 prints as 0, so negative zero cannot be told apart in text.
    QTest::newRow("negative zero") << u"-0.00"_s << u"0"_s;
    QTest::newRow("plus sign") << u"+7"_s << u"7"_s;
    QTest::newRow("exponent") << u"1e3"_s << u"1000"_s;
    QTest::newRow("negative exponent") << u"2.5E-2"_s << u"0.025"_s;
    // Parsing keeps all 25 digits, because the 20-digit limit seen below applies only to the
    // results of arithmetic.
    QTest::newRow("long digits kept") << u"123456789012345678901234.5"_s << u"123456789012345678901234.5"_s;
    QTest::newRow("empty") << u""_s << u"NaN"_s;
    QTest::newRow("two points") << u"1.2.3"_s << u"NaN"_s;
    QTest::newRow("trailing letters") << u"12abc"_s << u"NaN"_s;
    QTest::newRow("exponent only") << u"e5"_s << u"NaN"_s;
    QTest::newRow("exponent without digits") << u"1e"_s << u"NaN"_s;
    QTest::newRow("sign only") << u"-"_s << u"NaN"_s;
    // An exponent this large gives NaN instead of an enormous digit string.
    QTest::newRow("absurd exponent") << u"1e999999"_s << u"NaN"_s;
}

void TestDecimal::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Each row round-trips through toString, so it checks the printed canonical form rather than
    // how the value is stored.
    QCOMPARE(Decimal::fromString(text).toString(), expected);
}

// Results keep 20 significant digits, rounded half away from zero. The division rows show this:
// 1/3 gives twenty 3s, 2/3 ends in 7 because the 21st digit is 6, and -2/3 rounds the same way on
// the negative side.
void TestDecimal::arithmetic_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QChar>("op");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tenths add exactly") << u"0.1"_s << QChar(u'+') << u"0.2"_s << u"0.3"_s;
    QTest::newRow("subtract") << u"1"_s << QChar(u'-') << u"0.9"_s << u"0.1"_s;
    QTest::newRow("cancel to zero") << u"-1.5"_s << QChar(u'+') << u"1.5"_s << u"0"_s;
    QTest::newRow("negative result") << u"1.5"_s << QChar(u'-') << u"2.75"_s << u"-1.25"_s;
    QTest::newRow("multiply") << u"12.345"_s << QChar(u'*') << u"100"_s << u"1234.5"_s;
    QTest::newRow("multiply signs") << u"-0.5"_s << QChar(u'*') << u"-0.5"_s << u"0.25"_s;
    QTest::newRow("third: 20 digits") << u"1"_s << QChar(u'/') << u"3"_s << u"0.33333333333333333333"_s;
    QTest::newRow("two thirds round up") << u"2"_s << QChar(u'/') << u"3"_s << u"0.66666666666666666667"_s;
    QTest::newRow("negative rounds away") << u"-2"_s << QChar(u'/') << u"3"_s << u"-0.66666666666666666667"_s;
    QTest::newRow("exact quotient") << u"12345.6"_s << QChar(u'/') << u"100"_s << u"123.456"_s;
    // 1e30/7 has a 30-digit integer part. Keeping 20 significant digits, 14285714285714285714,
    // leaves the last 10 places as zeros, because the 21st digit, 2, rounds down.
    QTest::newRow("large quotient") << u"1e30"_s << QChar(u'/') << u"7"_s << u"142857142857142857140000000000"_s;
    QTest::newRow("carry into new digit") << u"99999999999999999999"_s << QChar(u'+') << u"1"_s
                                          << u"100000000000000000000"_s;
    // 12345678901234567890.5 needs 21 digits, so the trailing half rounds away from zero and the
    // result ends in 891.
    QTest::newRow("sum rounded to 20 digits") << u"12345678901234567890"_s << QChar(u'+') << u"0.5"_s
                                              << u"12345678901234567891"_s;
    // 1 + 1e-30 would need 31 digits. The addend falls below the 20th digit, so the sum stays 1.
    QTest::newRow("tiny addend vanishes") << u"1"_s << QChar(u'+') << u"1e-30"_s << u"1"_s;
    // 11111111111 squared is 123456790120987654321, which has 21 digits. Keeping 20 drops the
    // final 1 and leaves a trailing zero.
    QTest::newRow("product rounded to 20 digits") << u"11111111111"_s << QChar(u'*') << u"11111111111"_s
                                                  << u"123456790120987654320"_s;
    // Coefficients of up to 18 digits are worked as machine integers; one
    // more digit, once aligned, goes the long way.
    QTest::newRow("18-digit sum") << u"999999999999999999"_s << QChar(u'+') << u"999999999999999999"_s
                                  << u"1999999999999999998"_s;
    // Aligning to 0.1 scales the first operand to 1234567890123456780 tenths, which is 19 digits
    // and one more than the machine-integer path takes.
    QTest::newRow("aligned past 18 digits") << u"123456789012345678"_s << QChar(u'-') << u"0.1"_s
                                            << u"123456789012345677.9"_s;
    // With the point scaled out this is 999999999 × 999999999 = 999999998000000001, an 18-digit
    // product.
    QTest::newRow("18-digit product") << u"-999999999"_s << QChar(u'*') << u"0.999999999"_s
                                      << u"-999999998.000000001"_s;
    // 1234567890 × 987654321 = 1219326311126352690, which has 19 digits.
    QTest::newRow("19-digit product") << u"1234567890"_s << QChar(u'*') << u"987654321"_s
                                      << u"1219326311126352690"_s;
    QTest::newRow("division by zero") << u"1"_s << QChar(u'/') << u"0"_s << u"NaN"_s;
    // A NaN operand makes the whole result NaN.
    QTest::newRow("NaN spreads") << u"abc"_s << QChar(u'+') << u"1"_s << u"NaN"_s;
}

void TestDecimal::arithmetic()
{
    QFETCH(QString, a);
    QFETCH(QChar, op);
    QFETCH(QString, b);
    QFETCH(QString, expected);
    const Decimal x = Decimal::fromString(a), y = Decimal::fromString(b);
    Decimal r;
    // Any op other than +, - or * falls to division, so '/' rows need no case of their own.
    switch (op.unicode()) {
    case '+': r = x + y; break;
    case '-': r = x - y; break;
    case '*': r = x * y; break;
    default: r = x / y; break;
    }
    QCOMPARE(r.toString(), expected);
}

// places counts digits after the point and may be negative to round to tens or hundreds: -2 turns
// 1250 into 1300 because the dropped 50 is exactly half. rounded() breaks ties away from zero for
// either sign, while truncated() drops digits toward zero.
void TestDecimal::rounding_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("places");
    QTest::addColumn<bool>("truncate");
    QTest::addColumn<QString>("expected");
    QTest::newRow("half up") << u"2.5"_s << 0 << false << u"3"_s;
    QTest::newRow("half away from zero") << u"-2.5"_s << 0 << false << u"-3"_s;
    QTest::newRow("one place") << u"1.25"_s << 1 << false << u"1.3"_s;
    QTest::newRow("one place negative") << u"-1.25"_s << 1 << false << u"-1.3"_s;
    QTest::newRow("below half") << u"1.249"_s << 1 << false << u"1.2"_s;
    // 9.99 to one place carries through both nines to 10.0, which prints as 10.
    QTest::newRow("carry through nines") << u"9.99"_s << 1 << false << u"10"_s;
    QTest::newRow("to hundreds") << u"1250"_s << -2 << false << u"1300"_s;
    QTest::newRow("all digits dropped, below half") << u"0.0004"_s << 3 << false << u"0"_s;
    // Every digit of 0.0005 lies below the third place, yet the exact half still rounds up to
    // 0.001.
    QTest::newRow("all digits dropped, half") << u"0.0005"_s << 3 << false << u"0.001"_s;
    // 0.00009 lies entirely below the second place and is less than half of 0.01, so it rounds to
    // zero.
    QTest::newRow("far below the place") << u"0.00009"_s << 2 << false << u"0"_s;
    QTest::newRow("already short enough") << u"1.5"_s << 3 << false << u"1.5"_s;
    QTest::newRow("truncate") << u"1.29"_s << 1 << true << u"1.2"_s;
    QTest::newRow("truncate negative") << u"-1.29"_s << 1 << true << u"-1.2"_s;
    // Truncating -0.09 leaves a negative zero, which prints without a sign.
    QTest::newRow("truncate to zero") << u"-0.09"_s << 1 << true << u"0"_s;
}

void TestDecimal::rounding()
{
    QFETCH(QString, value);
    QFETCH(int, places);
    QFETCH(bool, truncate);
    QFETCH(QString, expected);
    const Decimal d = Decimal::fromString(value);
    const Decimal r = truncate ? d.truncated(places) : d.rounded(places);
    QCOMPARE(r.toString(), expected);
}

// toFixed pads with zeros, or rounds half away from zero, to exactly places decimals, and prints
// no point for 0 places. The 1e25 and 0.0001 rows show plain digits rather than exponent form.
void TestDecimal::toFixed_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("expected");
    QTest::newRow("pads") << u"1"_s << 2 << u"1.00"_s;
    QTest::newRow("rounds half away") << u"0.125"_s << 2 << u"0.13"_s;
    // -0.001 rounds to zero at two places, and the sign is dropped from 0.00.
    QTest::newRow("negative zero has no sign") << u"-0.001"_s << 2 << u"0.00"_s;
    QTest::newRow("no places") << u"123.456"_s << 0 << u"123"_s;
    QTest::newRow("large") << u"1e25"_s << 1 << u"10000000000000000000000000.0"_s;
    QTest::newRow("small") << u"0.0001"_s << 5 << u"0.00010"_s;
    QTest::newRow("NaN") << u"x"_s << 2 << u"NaN"_s;
}

void TestDecimal::toFixed()
{
    QFETCH(QString, value);
    QFETCH(int, places);
    QFETCH(QString, expected);
    QCOMPARE(Decimal::fromString(value).toFixed(places), expected);
}

// Ordering goes by numeric value, not by digit count or text: 100 beats 99.999 despite having
// fewer digits, and 1.10 equals 1.1.
void TestDecimal::compare_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected"); // -1, 0, 1; 2 = unordered
    QTest::newRow("trailing zeros equal") << u"1.10"_s << u"1.1"_s << 0;
    QTest::newRow("signs") << u"-2"_s << u"1"_s << -1;
    QTest::newRow("small magnitudes") << u"0.001"_s << u"0.01"_s << -1;
    QTest::newRow("more digits, smaller") << u"100"_s << u"99.999"_s << 1;
    QTest::newRow("negatives") << u"-0.5"_s << u"-1"_s << 1;
    QTest::newRow("zero against negative") << u"0"_s << u"-0.0001"_s << 1;
    QTest::newRow("same lead, shorter smaller") << u"1.5"_s << u"1.50001"_s << -1;
    QTest::newRow("same lead, longer larger") << u"-1.2301"_s << u"-1.23"_s << -1;
    // A difference in the 25th significant digit still orders the values, so comparison is not
    // held to the 20-digit arithmetic limit.
    QTest::newRow("beyond 20 digits") << u"1.000000000000000000000001"_s << u"1"_s << 1;
    // NaN is unordered even against itself.
    QTest::newRow("NaN") << u"x"_s << u"x"_s << 2;
}

void TestDecimal::compare()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    const auto order = Decimal::fromString(a) <=> Decimal::fromString(b);
    // Turns the partial_ordering into an int that a row can store; equivalent falls through to 0.
    const int got = order == std::partial_ordering::unordered ? 2
        : order == std::partial_ordering::less              ? -1
        : order == std::partial_ordering::greater           ? 1
                                                            : 0;
    QCOMPARE(got, expected);
    // == must agree with the ordering, being true only for equivalent values, so NaN == NaN is
    // false.
    QCOMPARE(Decimal::fromString(a) == Decimal::fromString(b), expected == 0);
}

void TestDecimal::fromDouble()
{
    // A double becomes the decimal it prints as, not its binary expansion.
    QCOMPARE(Decimal::fromDouble(0.1 + 0.2).toString(), u"0.30000000000000004"_s);
    QCOMPARE(Decimal::fromDouble(12.345).toString(), u"12.345"_s);
    // -1e21 prints as 22 plain digits with no exponent.
    QCOMPARE(Decimal::fromDouble(-1e21).toString(), u"-1000000000000000000000"_s);
    QCOMPARE(Decimal::fromDouble(5e-7).toString(), u"0.0000005"_s);
    // Whole numbers take a shorter way and must land on the same decimal,
    // trailing zeros, negative zero and the edge of exact doubles included.
    for (double whole : {0.0, -0.0, 250.0, -3.0, 1200.0, 1e15, 9007199254740991.0, 9007199254740992.0}) {
        // Each whole number is checked, both by printed form and by equality, against the decimal
        // parsed from Qt's shortest round-trip text. 9007199254740992 is 2^53, beyond which not
        // every integer is an exact double.
        const Decimal d = Decimal::fromDouble(whole);
        QCOMPARE(d.toString(), Decimal::fromString(QString::number(whole, 'g', QLocale::FloatingPointShortest)).toString());
        QVERIFY(d == Decimal::fromString(QString::number(whole, 'g', QLocale::FloatingPointShortest)));
    }
    // Neither NaN nor infinity has a finite decimal form, so both become the NaN decimal.
    QVERIFY(Decimal::fromDouble(std::numeric_limits<double>::quiet_NaN()).isNaN());
    QVERIFY(Decimal::fromDouble(std::numeric_limits<double>::infinity()).isNaN());
    QCOMPARE(Decimal::fromString(u"1234.5"_s).toDouble(), 1234.5);
}

void TestDecimal::scaled()
{
    // toScaled(p) gives the value times 10^p, rounded half away from zero, as a qint64. For
    // example, 1234.56 at 1 is 12345.6, which becomes 12346; -0.05 at 1 is -0.5, which becomes -1;
    // and p = -2 divides 1200 by 100 to get 12.
    QCOMPARE(Decimal::fromString(u"1234.56"_s).toScaled(1), std::optional<qint64>(12346));
    QCOMPARE(Decimal::fromString(u"-0.05"_s).toScaled(1), std::optional<qint64>(-1));
    QCOMPARE(Decimal::fromString(u"1200"_s).toScaled(-2), std::optional<qint64>(12));
    // A value that does not fit in qint64, or is NaN, gives nullopt.
    QCOMPARE(Decimal::fromString(u"1e30"_s).toScaled(0), std::nullopt);
    // This is one past the qint64 maximum, so it fails, while its negative, the qint64 minimum
    // below, round-trips.
    QCOMPARE(Decimal::fromString(u"9223372036854775808"_s).toScaled(0), std::nullopt);
    QCOMPARE(Decimal::fromString(u"x"_s).toScaled(0), std::nullopt);
    const qint64 lowest = std::numeric_limits<qint64>::min();
    QCOMPARE(Decimal(lowest).toString(), u"-9223372036854775808"_s);
    QCOMPARE(Decimal(lowest).toScaled(0), std::optional<qint64>(lowest));
    // fromScaled is the inverse: 12345 at scale 1 is 1234.5, and -7 at scale 3 is -0.007.
    QCOMPARE(Decimal::fromScaled(12345, 1).toString(), u"1234.5"_s);
    QCOMPARE(Decimal::fromScaled(-7, 3).toString(), u"-0.007"_s);
}

QTEST_GUILESS_MAIN(TestDecimal)
#include "tst_decimal.moc"
