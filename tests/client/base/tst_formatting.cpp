/*
 * Checks the formatting helpers: yuan and cent conversion, amounts written in Chinese capital
 * characters, date formatting and parsing, relative times, number abbreviations, interval and
 * range builders, paged bulk loading, debouncing and cartesian products. initTestCase fixes the
 * process time zone first, so every local() timestamp below is read in one known zone. The
 * paged-loading tests drive progressRequest through a fake loader that answers on a later
 * event-loop turn, and they wait with the QTRY macros. The debounce test also depends on the event
 * loop, through those macros and qWait.
 */
#include "client/base/formatting.h"

#include <QTest>
#include <QTimer>
#include <ctime>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

namespace {
// Builds a local-time QDateTime, which means UTC+8 once initTestCase has run.
QDateTime local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}
// Returns epoch milliseconds, the plain-number form that several functions accept.
qint64 ms(const QDateTime &t)
{
    return t.toMSecsSinceEpoch();
}
} // namespace

class TestFormatting : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void yuanToCent_data();
    void yuanToCent();
    void yuanToCentFromDoubles();
    void centToYuan_data();
    void centToYuan();
    void centToYuanFromJson();
    void bigMoney_data();
    void bigMoney();
    void formatDate_data();
    void formatDate();
    void documentNumbers();
    void parseTime_data();
    void parseTime();
    void formatTime_data();
    void formatTime();
    void timeAgo_data();
    void timeAgo();
    void numbers();
    void intervals();
    void dateRange_data();
    void dateRange();
    void progressRequestPagesUntilEmpty();
    void progressRequestWithoutTotal();
    void progressRequestFailure();
    void debounceSharesOneTimerPerContext();
    void cartesian();
};

void TestFormatting::initTestCase()
{
    // The users' clock (UTC+8, no daylight saving): a field read in UTC
    // instead of local time shows up as an eight-hour shift.
    qputenv("TZ", "CST-8");
    // tzset makes the C library reread TZ, so later local-time conversions see the new zone.
    tzset();
}

void TestFormatting::yuanToCent_data()
{
    QTest::addColumn<QString>("yuan");
    QTest::addColumn<QString>("cents");
    QTest::newRow("tenth of a cent kept") << u"12.345"_s << u"1234.5"_s;
    QTest::newRow("whole yuan") << u"8"_s << u"800"_s;
    QTest::newRow("small") << u"0.125"_s << u"12.5"_s;
    QTest::newRow("cut half away") << u"1.2345"_s << u"123.5"_s;
    QTest::newRow("negative half away") << u"-0.0005"_s << u"-0.1"_s;
    QTest::newRow("empty counts as zero") << u""_s << u"0"_s;
    QTest::newRow("blank counts as zero") << u"  "_s << u"0"_s;
    QTest::newRow("no number") << u"abc"_s << u"NaN"_s;
}

void TestFormatting::yuanToCent()
{
    QFETCH(QString, yuan);
    QFETCH(QString, cents);
    QCOMPARE(yuan2cent(yuan).toString(), cents);
    // The JSON-string overload must agree with the plain string overload.
    QCOMPARE(yuan2cent(QJsonValue(yuan)).toString(), cents);
}

void TestFormatting::yuanToCentFromDoubles()
{
    // Binary doubles would give 1234.4999… and 30.000000000000004 here.
    QCOMPARE(yuan2cent(12.345).toString(), u"1234.5"_s);
    QCOMPARE(yuan2cent(0.1 + 0.2).toString(), u"30"_s);
    // In binary, 1.005 is stored slightly below 1.005, yet the expected result is 100.5, so the
    // conversion must not work on the raw binary value.
    QCOMPARE(yuan2cent(QJsonValue(1.005)).toString(), u"100.5"_s);
    // JSON null and undefined both count as zero.
    QCOMPARE(yuan2cent(QJsonValue()).toString(), u"0"_s);
    QCOMPARE(yuan2cent(QJsonValue(QJsonValue::Undefined)).toString(), u"0"_s);
}

void TestFormatting::centToYuan_data()
{
    QTest::addColumn<double>("cents");
    QTest::addColumn<QString>("yuan");
    QTest::newRow("two decimals") << 12345.0 << u"123.45"_s;
    QTest::newRow("third decimal kept") << 12345.6 << u"123.456"_s;
    QTest::newRow("one yuan") << 100.0 << u"1.00"_s;
    QTest::newRow("zero") << 0.0 << u"0.00"_s;
    QTest::newRow("five cents") << 5.0 << u"0.05"_s;
    QTest::newRow("five and a half cents") << 5.5 << u"0.055"_s;
    QTest::newRow("large") << 1234567.0 << u"12345.67"_s;
    QTest::newRow("negative") << -5.5 << u"-0.055"_s;
    QTest::newRow("below a tenth of a cent") << 0.04 << u"0.00"_s;
    QTest::newRow("half a tenth rounds away") << 0.05 << u"0.001"_s;
    QTest::newRow("no number") << std::numeric_limits<double>::quiet_NaN() << u"NaN"_s;
}

void TestFormatting::centToYuan()
{
    QFETCH(double, cents);
    QFETCH(QString, yuan);
    QCOMPARE(cent2yuan(cents), yuan);
}

// The JSON overload treats missing values differently: undefined gives NaN, while null and empty
// text give 0.00. Digit text is parsed as a number, and other text gives NaN.
void TestFormatting::centToYuanFromJson()
{
    QCOMPARE(cent2yuan(QJsonValue(QJsonValue::Undefined)), u"NaN"_s);
    QCOMPARE(cent2yuan(QJsonValue()), u"0.00"_s);
    QCOMPARE(cent2yuan(QJsonValue(u""_s)), u"0.00"_s);
    QCOMPARE(cent2yuan(QJsonValue(u"12345"_s)), u"123.45"_s);
    QCOMPARE(cent2yuan(QJsonValue(u"abc"_s)), u"NaN"_s);
    QCOMPARE(cent2yuan(QJsonValue(12345.6)), u"123.456"_s);
    // Decimal::fromScaled(123456, 1) stands for 12345.6 cents, so the expected text is the same as
    // for the double 12345.6.
    QCOMPARE(cent2yuan(Decimal::fromScaled(123456, 1)), u"123.456"_s);
}

// The integer part is written in groups of four digits. The rows cover a zero digit written once
// inside or between groups, the closing marker used when there is no fraction, a leading marker
// for negative amounts, and digits past the cent being cut rather than rounded (0.019 gives one
// cent). They also cover digits beyond the third group being dropped: 1234567890123 is written as
// 234567890123.
void TestFormatting::bigMoney_data()
{
    QTest::addColumn<QString>("yuan");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << u"0"_s << u"零元整"_s;
    QTest::newRow("hundred") << u"100"_s << u"壹佰元整"_s;
    QTest::newRow("one") << u"1"_s << u"壹元整"_s;
    QTest::newRow("jiao") << u"1.5"_s << u"壹元伍角"_s;
    QTest::newRow("zero jiao") << u"10.05"_s << u"壹拾元伍分"_s;
    QTest::newRow("zero inside") << u"100010.2"_s << u"壹拾万零壹拾元贰角"_s;
    QTest::newRow("negative") << u"-25"_s << u"欠贰拾伍元整"_s;
    QTest::newRow("fraction only") << u"0.47"_s << u"肆角柒分"_s;
    QTest::newRow("three groups") << u"123456789.01"_s << u"壹亿贰仟叁佰肆拾伍万陆仟柒佰捌拾玖元壹分"_s;
    QTest::newRow("empty lowest group") << u"1000000"_s << u"壹佰万元整"_s;
    QTest::newRow("empty middle group") << u"100000001"_s << u"壹亿零壹元整"_s;
    QTest::newRow("third decimal cut") << u"0.019"_s << u"壹分"_s;
    QTest::newRow("exact decimal, not binary") << u"0.29"_s << u"贰角玖分"_s;
    QTest::newRow("beyond three groups dropped") << u"1234567890123"_s << u"贰仟叁佰肆拾伍亿陆仟柒佰捌拾玖万零壹佰贰拾叁元整"_s;
}

void TestFormatting::bigMoney()
{
    QFETCH(QString, yuan);
    QFETCH(QString, text);
    // Parsing with Decimal::fromString keeps amounts like 0.29 exact.
    QCOMPARE(toBigMoney(Decimal::fromString(yuan)), text);
}

// Formats use YYYY/YY, MM/M, DD/D, HH/H, mm/m, ss/s, q for the quarter and S for milliseconds,
// which are unpadded; SS stays literal. Zero, empty text, null and text without a date give an
// empty string, and dotted or unpadded dashed text is accepted. In the UTC row, t.toUTC() is
// 01:05:03 UTC and must still print as local 09:05:03.
void TestFormatting::formatDate_data()
{
    QTest::addColumn<QVariant>("time");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    const QDateTime t = local(2024, 3, 7, 9, 5, 3, 45);
    QTest::newRow("zero is empty") << QVariant(0) << u"YYYY-MM-DD"_s << u""_s;
    QTest::newRow("empty text") << QVariant(u""_s) << u"YYYY-MM-DD"_s << u""_s;
    QTest::newRow("null") << QVariant() << u"YYYY-MM-DD"_s << u""_s;
    QTest::newRow("dotted text") << QVariant(u"2024.01.05"_s) << u"YYYY-MM-DD"_s << u"2024-01-05"_s;
    QTest::newRow("dashed text with time") << QVariant(u"2024-1-5 8:09:10"_s) << u"YYYY-MM-DD HH:mm:ss"_s
                                           << u"2024-01-05 08:09:10"_s;
    QTest::newRow("two-digit year") << QVariant(t) << u"YY/M/D"_s << u"24/3/7"_s;
    QTest::newRow("default format") << QVariant(t) << u"YYYY-MM-DD HH:mm:ss"_s << u"2024-03-07 09:05:03"_s;
    QTest::newRow("single letters unpadded") << QVariant(t) << u"M/D H:m:s"_s << u"3/7 9:5:3"_s;
    QTest::newRow("quarter and ms") << QVariant(t) << u"q S SS"_s << u"1 45 SS"_s;
    QTest::newRow("instant made in UTC") << QVariant(t.toUTC()) << u"YYYY-MM-DD HH:mm:ss"_s
                                         << u"2024-03-07 09:05:03"_s;
    QTest::newRow("milliseconds number") << QVariant(ms(t)) << u"YYYY-MM-DD HH:mm"_s << u"2024-03-07 09:05"_s;
    // A JSON double holding epoch milliseconds is also read as a timestamp.
    QTest::newRow("json number") << QVariant::fromValue(QJsonValue(double(ms(t)))) << u"DD"_s << u"07"_s;
    QTest::newRow("no date") << QVariant(u"soon"_s) << u"YYYY"_s << u""_s;
}

void TestFormatting::formatDate()
{
    QFETCH(QVariant, time);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    QCOMPARE(mercavo::formatDate(time, format), expected);
}

void TestFormatting::documentNumbers()
{
    // The milliseconds stay unpadded: 15 to 17 digits after the prefix.
    QCOMPARE(documentNumber(u"XSD"_s, local(2024, 1, 5, 15, 20, 30, 7)), u"XSD202401051520307"_s);
    // 123 ms gives 17 digits after the prefix, while the 7 ms row above gives 15.
    QCOMPARE(documentNumber(u"CGD"_s, local(2024, 1, 5, 8, 0, 0, 123)), u"CGD20240105080000123"_s);
    // Stopping at seconds gives 14 digits after the prefix here.
    QCOMPARE(documentNumberToSecond(u"SKD"_s, local(2024, 1, 5, 15, 20, 30, 7)), u"SKD20240105152030"_s);
    // format uses lowercase letters: yy is the two-digit year, M and d are unpadded, and q is 4
    // for December.
    QCOMPARE(format(local(2024, 12, 31, 23, 59, 58), u"yy-M-d h:mm:ss q"_s), u"24-12-31 23:59:58 4"_s);
}

// Placeholders in braces use y, m, d, h, i, s and a. A repeated letter means the same field, so
// {yyyy} is {y}, and {a} is the weekday as one character. Ten-digit numbers are read as seconds
// and longer ones as milliseconds, and digit text is read as a number. Empty or zero input gives
// no result.
void TestFormatting::parseTime_data()
{
    QTest::addColumn<QVariant>("time");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected"); // "-" = nothing
    const QDateTime sunday = local(2024, 1, 7, 8, 5, 9);
    const QString withDay = u"{y}-{m}-{d} {h}:{i}:{s} 周{a}"_s;
    QTest::newRow("date") << QVariant(sunday) << withDay << u"2024-01-07 08:05:09 周日"_s;
    QTest::newRow("milliseconds") << QVariant(ms(sunday)) << withDay << u"2024-01-07 08:05:09 周日"_s;
    QTest::newRow("ten digits are seconds") << QVariant(ms(sunday) / 1000) << withDay
                                            << u"2024-01-07 08:05:09 周日"_s;
    QTest::newRow("digit text") << QVariant(QString::number(ms(sunday))) << withDay
                                << u"2024-01-07 08:05:09 周日"_s;
    QTest::newRow("dashed text") << QVariant(u"2024-01-08 10:00:00"_s) << u"{a} {h}:{i}"_s << u"一 10:00"_s;
    QTest::newRow("repeated letters") << QVariant(sunday) << u"{yyyy}/{mm}"_s << u"2024/01"_s;
    QTest::newRow("empty") << QVariant(u""_s) << withDay << u"-"_s;
    QTest::newRow("zero") << QVariant(0) << withDay << u"-"_s;
}

void TestFormatting::parseTime()
{
    QFETCH(QVariant, time);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    // parseTime returns an optional; value_or maps the no-result case to the - marker used in the
    // rows.
    QCOMPARE(mercavo::parseTime(time, format).value_or(u"-"_s), expected);
}

// 29 seconds gives the just-now text. Minutes and hours are rounded up: 90 s gives 2 minutes and
// 7201 s gives 3 hours, while exactly 3600 s gives 1. 100000 s gives 1 day. Three days back falls
// outside the relative range and prints month, day, hour and minute, or follows the given format.
void TestFormatting::formatTime_data()
{
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("expected");
    QTest::newRow("just now") << qint64(29) << QString() << u"刚刚"_s;
    QTest::newRow("minutes round up") << qint64(90) << QString() << u"2分钟前"_s;
    QTest::newRow("one hour") << qint64(3600) << QString() << u"1小时前"_s;
    QTest::newRow("hours round up") << qint64(7201) << QString() << u"3小时前"_s;
    QTest::newRow("a day") << qint64(100000) << QString() << u"1天前"_s;
    // now is 2024-01-10 12:00; three days back is 2024-01-07 12:00.
    QTest::newRow("older") << qint64(3 * 86400) << QString() << u"1月7日12时0分"_s;
    QTest::newRow("older with format") << qint64(3 * 86400) << u"{y}-{m}-{d}"_s << u"2024-01-07"_s;
}

void TestFormatting::formatTime()
{
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, format);
    QFETCH(QString, expected);
    const QDateTime now = local(2024, 1, 10, 12, 0, 0);
    const qint64 thenMs = ms(now) - secondsAgo * 1000;
    // Passing now explicitly keeps the result independent of the wall clock.
    QCOMPARE(mercavo::formatTime(thenMs, format, now), expected);
    // Ten digits are seconds.
    QCOMPARE(mercavo::formatTime(thenMs / 1000, format, now), expected);
}

// The counts are whole units, so 30 s gives 0 minutes and 3 days plus 5 s gives 3 days. The unit
// stays singular for exactly one.
void TestFormatting::timeAgo_data()
{
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("expected");
    QTest::newRow("under a minute") << qint64(30) << u"0 minutes"_s;
    QTest::newRow("one minute") << qint64(60) << u"1 minute"_s;
    QTest::newRow("hours") << qint64(7200) << u"2 hours"_s;
    QTest::newRow("one day") << qint64(86400) << u"1 day"_s;
    QTest::newRow("days") << qint64(86400 * 3 + 5) << u"3 days"_s;
}

void TestFormatting::timeAgo()
{
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, expected);
    const QDateTime now = local(2024, 1, 10, 12, 0, 0);
    // timeAgo takes epoch seconds, so the milliseconds of now are divided by 1000 first.
    QCOMPARE(mercavo::timeAgo(ms(now) / 1000 - secondsAgo, now), expected);
}

// numberFormatter scales by a power of 1000 and keeps up to the given number of digits, without
// trailing zeros: 1234567 with 2 digits gives 1.23M, and 2000000 gives 2M. Values below 1000 and
// negative values print unchanged.
void TestFormatting::numbers()
{
    QCOMPARE(numberFormatter(1500, 1), u"1.5k"_s);
    QCOMPARE(numberFormatter(2000000, 2), u"2M"_s);
    QCOMPARE(numberFormatter(1234567, 2), u"1.23M"_s);
    QCOMPARE(numberFormatter(1230000000, 3), u"1.23G"_s);
    QCOMPARE(numberFormatter(1e18, 0), u"1E"_s);
    QCOMPARE(numberFormatter(999, 2), u"999"_s);
    QCOMPARE(numberFormatter(-5000, 1), u"-5000"_s);

    // The integer part is grouped with commas and the fraction is kept as is; NaN prints as 0.
    QCOMPARE(toThousandFilter(1234567.891), u"1,234,567.891"_s);
    QCOMPARE(toThousandFilter(-1234), u"-1,234"_s);
    QCOMPARE(toThousandFilter(1000), u"1,000"_s);
    QCOMPARE(toThousandFilter(999), u"999"_s);
    QCOMPARE(toThousandFilter(std::numeric_limits<double>::quiet_NaN()), u"0"_s);

    QCOMPARE(uppercaseFirst(u"abc"_s), u"Abc"_s);
    // An empty string stays a null QString.
    QCOMPARE(uppercaseFirst(QString()), QString());
}

// getIntervals lists one entry per day from start, up to but not including end. One day gives one
// entry, an empty span gives none, and three days minus 1 ms still gives three entries, the last
// being February 1. Each entry holds date text, its start in ms and a short M.DD label.
void TestFormatting::intervals()
{
    const qint64 day = 86400000;
    const qint64 start = ms(local(2024, 1, 30));

    const Intervals one = getIntervals(start, start + day);
    QVERIFY(one.ok());
    QCOMPARE(one.entries.size(), 1);
    QCOMPARE(one.entries[0].date, u"2024-01-30"_s);
    QCOMPARE(one.entries[0].time, start);
    QCOMPARE(one.entries[0].simple, u"1.30"_s);

    QVERIFY(getIntervals(start, start).entries.isEmpty());

    const Intervals three = getIntervals(start, start + 3 * day - 1);
    QCOMPARE(three.entries.size(), 3);
    QCOMPARE(three.entries[2].date, u"2024-02-01"_s);
    QCOMPARE(three.entries[2].simple, u"2.01"_s);

    // In month mode, a 62-day span starting on January 1 gives two entries with YY/MM labels.
    const Intervals months = getIntervals(ms(local(2024, 1, 1)), ms(local(2024, 1, 1)) + 62 * day, u"month"_s);
    QCOMPARE(months.entries.size(), 2);
    QCOMPARE(months.entries[1].date, u"2024-02"_s);
    QCOMPARE(months.entries[1].simple, u"24/02"_s);

    // A start after the end gives an error text and no entries.
    const Intervals wrong = getIntervals(start + 1, start);
    QCOMPARE(wrong.error, u"参数错误"_s);
    QVERIFY(wrong.entries.isEmpty());
}

// Weeks run from Monday to the next Monday, with an exclusive end. On a Sunday, currWeek gives the
// following week, so 2024-01-14 maps to 01-15 through 01-22. Day and week ends fall on the next
// midnight, while month and year ends are one millisecond before it.
void TestFormatting::dateRange_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("end");
    const QDateTime wednesday = local(2024, 1, 10, 15, 30);
    const QDateTime sunday = local(2024, 1, 14, 9, 0);
    auto lastMs = [](const QDateTime &t) { return t.addMSecs(-1); };
    QTest::newRow("today") << wednesday << u"today"_s << local(2024, 1, 10) << local(2024, 1, 11);
    QTest::newRow("yesterday") << wednesday << u"yesterday"_s << local(2024, 1, 9) << local(2024, 1, 10);
    QTest::newRow("week") << wednesday << u"currWeek"_s << local(2024, 1, 8) << local(2024, 1, 15);
    QTest::newRow("week on a Sunday starts next day") << sunday << u"currWeek"_s << local(2024, 1, 15)
                                                      << local(2024, 1, 22);
    QTest::newRow("previous week") << wednesday << u"prevWeek"_s << local(2024, 1, 1) << local(2024, 1, 8);
    QTest::newRow("month") << wednesday << u"currMonth"_s << local(2024, 1, 1) << lastMs(local(2024, 2, 1));
    QTest::newRow("previous month over a year") << wednesday << u"prevMonth"_s << local(2023, 12, 1)
                                                << lastMs(local(2024, 1, 1));
    QTest::newRow("year") << wednesday << u"currYear"_s << local(2024, 1, 1) << lastMs(local(2025, 1, 1));
}

void TestFormatting::dateRange()
{
    QFETCH(QDateTime, now);
    QFETCH(QString, key);
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, end);
    const auto range = getDateRange(key, now);
    QVERIFY(range);
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(range->startDay), start);
    QCOMPARE(QDateTime::fromMSecsSinceEpoch(range->endDay), end);
    // An unknown key gives an empty result.
    QVERIFY(!getDateRange(u"someday"_s, now));
}

namespace {
// Serves `total` numbered rows page by page, answering on the next turn of
// the event loop like a network call; telling the total when asked.
PageLoader rowsLoader(int total, bool tellTotal, QList<int> *pagesAsked, int failOnPage = 0)
{
    // The lambda captures by value, including the pagesAsked pointer, so the list it points to
    // must outlive every pending reply.
    return [=](int pageNo, int pageSize, std::function<void(const PageAnswer &)> done) {
        pagesAsked->append(pageNo);
        // A zero-delay timer posts the reply, so done never runs inside the call that requested
        // the page.
        QTimer::singleShot(0, [=] {
            PageAnswer a;
            // The failing page answers with ok false, an error object and no rows.
            if (pageNo == failOnPage) {
                a.ok = false;
                a.error = QJsonObject{{u"errCode"_s, u"E"_s}, {u"errMsg"_s, u"失败"_s}};
                done(a);
                return;
            }
            a.totalCount = tellTotal ? total : 0;
            // Page pageNo holds rows from (pageNo-1)*pageSize up to the total. With 60 rows of 25
            // per page, page 3 gives rows 50 to 59 and page 4 is empty.
            for (int i = (pageNo - 1) * pageSize; i < std::min(total, pageNo * pageSize); ++i)
                a.data.append(i);
            done(a);
        });
    };
}
} // namespace

// Pages 1 to 3 bring rows and page 4 comes back empty, which ends the loop. Progress is the number
// of filled pages over ceil(60/25)=3, rounded up: 33.3 gives 34, then 67, then 100. The empty page
// adds no report.
void TestFormatting::progressRequestPagesUntilEmpty()
{
    QList<int> pages, reports;
    std::optional<BulkResult> result;
    progressRequest(rowsLoader(60, true, &pages), [&](int p) { reports.append(p); },
                    [&](const BulkResult &r) { result = r; }, 25);
    QTRY_VERIFY(result.has_value());
    QVERIFY(result->ok);
    QCOMPARE(result->rows.size(), 60);
    QCOMPARE(result->rows.last().toInt(), 59);
    QCOMPARE(pages, (QList<int>{1, 2, 3, 4}));
    QCOMPARE(reports, (QList<int>{34, 67, 100}));
}

void TestFormatting::progressRequestWithoutTotal()
{
    // Without a total the first page is all there is.
    QList<int> pages, reports;
    std::optional<BulkResult> result;
    // No page size is passed, and 25 rows come back, so the default size is 25.
    progressRequest(rowsLoader(60, false, &pages), [&](int p) { reports.append(p); },
                    [&](const BulkResult &r) { result = r; });
    QTRY_VERIFY(result.has_value());
    QCOMPARE(result->rows.size(), 25);
    QCOMPARE(pages, QList<int>{1});
    QCOMPARE(reports, QList<int>{100});
}

void TestFormatting::progressRequestFailure()
{
    QList<int> pages, reports;
    std::optional<BulkResult> result;
    // When page 2 fails, loading stops there, the error object is passed through, and only the
    // first page's progress has been reported.
    progressRequest(rowsLoader(60, true, &pages, 2), [&](int p) { reports.append(p); },
                    [&](const BulkResult &r) { result = r; }, 25);
    QTRY_VERIFY(result.has_value());
    QVERIFY(!result->ok);
    QCOMPARE(result->error.value(u"errCode"_s).toString(), u"E"_s);
    QCOMPARE(pages, (QList<int>{1, 2}));
    QCOMPARE(reports, QList<int>{34});
}

// Debounced functions bound to one DebounceContext share a single pending call, and a later call
// through any of them replaces it. Of search a, search ab and reload r, only reload r runs. The
// other context keeps its own pending call.
void TestFormatting::debounceSharesOneTimerPerContext()
{
    DebounceContext listPage, otherPage;
    QList<QString> calls;
    auto search = debounce<QString>([&](const QString &q) { calls.append(u"search:"_s + q); }, 20, &listPage);
    auto reload = debounce<QString>([&](const QString &q) { calls.append(u"reload:"_s + q); }, 20, &listPage);
    auto other = debounce<QString>([&](const QString &q) { calls.append(u"other:"_s + q); }, 20, &otherPage);

    search(u"a"_s);
    search(u"ab"_s); // replaces the pending call with the latest arguments
    other(u"x"_s);
    reload(u"r"_s); // same context: cancels the pending search
    QTRY_COMPARE(calls.size(), 2);
    // Waiting well past the 20 ms delay proves that no replaced call fires late.
    QTest::qWait(50);
    QCOMPARE(calls.size(), 2);
    QVERIFY(calls.contains(u"reload:r"_s));
    QVERIFY(calls.contains(u"other:x"_s));

    // A function outliving its context does nothing.
    std::function<void(QString)> orphan;
    {
        DebounceContext gone;
        // The context dies before the call, and even with a zero delay the function must not run.
        orphan = debounce<QString>([&](const QString &) { calls.append(u"orphan"_s); }, 0, &gone);
    }
    orphan(u"z"_s);
    QTest::qWait(10);
    QCOMPARE(calls.size(), 2);
}

// Two lists of 2 and 3 give 2 × 3 = 6 combinations.
void TestFormatting::cartesian()
{
    const QList<QList<int>> lists{{1, 2}, {3, 4, 5}};
    const QList<QList<int>> all = toCartesian(lists);
    QCOMPARE(all.size(), 6);
    QCOMPARE(all.first(), (QList<int>{1, 3}));
    QCOMPARE(all[1], (QList<int>{1, 4})); // the first list varies slowest
    QCOMPARE(all.last(), (QList<int>{2, 5}));
    // An empty list of lists gives one empty combination, while any empty inner list gives no
    // combinations at all.
    QCOMPARE(toCartesian(QList<QList<int>>{}), QList<QList<int>>{QList<int>{}});
    QCOMPARE(toCartesian(QList<QList<int>>{{1}, {}}), QList<QList<int>>{});
}

// No widgets are involved, so the GUI-less main is enough.
QTEST_GUILESS_MAIN(TestFormatting)
#include "tst_formatting.moc"
