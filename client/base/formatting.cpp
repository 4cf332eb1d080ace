/*
 * Turns raw values into display text and runs deferred or paged work. Money helpers convert
 * between yuan and cents through Decimal and write amounts in capital numerals. Date helpers read
 * many kinds of time input through timeOf and render them by pattern letters, placeholders,
 * relative phrases or ranges. DebounceContext keeps at most one pending call behind a single-shot
 * timer. progressRequest fetches pages one after another into a single result, reporting percent
 * progress.
 */
#include "client/base/formatting.h"

#include <QCoreApplication>
#include <QJsonValue>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

// ---- money ---------------------------------------------------------------

namespace {

// A JSON value as a number the way the pages' values are read: null and empty
// text are 0, undefined is no number.
Decimal numberOf(const QJsonValue &v)
{
    // Arrays and objects also give NaN; text is trimmed, and non-numeric text is left to
    // Decimal::fromString.
    switch (v.type()) {
    case QJsonValue::Null:
        return Decimal();
    case QJsonValue::Bool:
        return Decimal(v.toBool() ? 1 : 0);
    case QJsonValue::Double:
        return Decimal::fromDouble(v.toDouble());
    case QJsonValue::String: {
        const QString text = v.toString().trimmed();
        return text.isEmpty() ? Decimal() : Decimal::fromString(text);
    }
    default:
        return Decimal::nan();
    }
}

} // namespace

Decimal yuan2cent(const Decimal &yuan)
{
    // The multiplication happens on the Decimal, e.g. 12.34 yuan gives 1234 cents.
    return (yuan * 100).rounded(1);
}

Decimal yuan2cent(double yuan)
{
    return yuan2cent(Decimal::fromDouble(yuan));
}

Decimal yuan2cent(const QString &yuan)
{
    const QString text = yuan.trimmed();
    return text.isEmpty() ? Decimal() : yuan2cent(Decimal::fromString(text));
}

Decimal yuan2cent(const QJsonValue &yuan)
{
    // A missing amount counts as none at all.
    return yuan.isUndefined() ? Decimal() : yuan2cent(numberOf(yuan));
}

QString cent2yuan(const Decimal &cents)
{
    if (cents.isNaN())
        return u"NaN"_s;
    // Three places first, cut to two when the third is 0: 1234 cents gives "12.340" and so
    // "12.34", while 1234.5 cents keeps "12.345".
    const QString three = (cents / 100).toFixed(3);
    return three.endsWith(u'0') ? (cents / 100).toFixed(2) : three;
}

QString cent2yuan(double cents)
{
    return cent2yuan(Decimal::fromDouble(cents));
}

QString cent2yuan(const QString &cents)
{
    return cent2yuan(numberOf(QJsonValue(cents)));
}

QString cent2yuan(const QJsonValue &cents)
{
    return cent2yuan(numberOf(cents));
}

QString cent2yuanOrEmpty(const QJsonValue &cents)
{
    // Null and undefined give empty text, where cent2yuan would print 0.00 for null and NaN for
    // undefined.
    return cents.isNull() || cents.isUndefined() ? QString() : cent2yuan(cents);
}

QString toBigMoney(const Decimal &yuan)
{
    if (yuan.isNaN())
        return QString();
    static const QString digit = u"零壹贰叁肆伍陆柒捌玖"_s;
    static const QString fractionUnit = u"角分"_s;
    static const QStringList groupUnit{u"元"_s, u"万"_s, u"亿"_s};
    static const QStringList placeUnit{QString(), u"拾"_s, u"佰"_s, u"仟"_s};

    // A negative amount gets the prefix and is then written by its magnitude, with anything past
    // two decimals cut off.
    const QString head = yuan.isNegative() ? u"欠"_s : QString();
    const Decimal a = yuan.abs().truncated(2);
    const Decimal integer = a.integerPart();

    // 角 and 分 from the exact value, a zero digit writing nothing.
    const int cents = int((a - integer).toScaled(2).value_or(0));
    QString s;
    const int fractionDigits[2] = {cents / 10, cents % 10};
    for (int i = 0; i < 2; ++i)
        if (fractionDigits[i] != 0)
            s += QString(digit[fractionDigits[i]]) + fractionUnit[i];
    if (s.isEmpty())
        s = u"整"_s;

    static const QRegularExpression trailingZeros(u"(零.)*零$"_s);
    static const QRegularExpression zeroBeforeYuan(u"(零.)*零元"_s);
    static const QRegularExpression zeroRuns(u"(零.)+"_s);

    // Consumed four digits at a time from the last digit: each group gets place units, loses
    // trailing zeros, then takes its group unit, and an all-zero group becomes one zero. E.g. for
    // 10000 the first group gives 零元 and the second 壹万, and the zero before 元 is then removed,
    // leaving 壹万元整.
    QString rest = integer.toString(); // digits, lowest last
    for (int g = 0; g < groupUnit.size() && rest != u"0"_s && !rest.isEmpty(); ++g) {
        QString p;
        for (int j = 0; j < placeUnit.size() && !rest.isEmpty() && rest != u"0"_s; ++j) {
            p = QString(digit[rest.back().unicode() - u'0']) + placeUnit[j] + p;
            rest.chop(1);
        }
        p.replace(trailingZeros, QString());
        if (p.isEmpty())
            p = u"零"_s;
        s = p + groupUnit[g] + s;
    }
    s.replace(zeroBeforeYuan, u"元"_s);
    // Runs of zero-with-unit collapse to one zero, e.g. 1005.2 goes from 壹仟零佰零拾伍元贰角 to 壹仟零伍元贰角.
    s.replace(zeroRuns, u"零"_s);
    // A zero amount, or one below 0.01 once truncated, leaves only 整 here.
    if (s == u"整"_s)
        s = u"零元整"_s;
    return head + s;
}

QString toBigMoney(double yuan)
{
    return toBigMoney(Decimal::fromDouble(yuan));
}

// ---- dates -----------------------------------------------------------------

namespace {

QVariant unwrap(const QVariant &v)
{
    // A QJsonValue held in a QVariant is opened so JSON numbers and text take the same paths as
    // plain ones.
    if (v.metaType() == QMetaType::fromType<QJsonValue>())
        return v.value<QJsonValue>().toVariant();
    return v;
}

bool isNumber(const QVariant &v)
{
    // Bool and char types are not numbers here, so they give no time.
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A date text with "/" separators ("2024/1/5", "2024/01/05 10:20:30") as
// local time.
QDateTime parseSlashDate(const QString &text)
{
    // A four-digit year and a month are required; the day defaults to 1 and the time to midnight,
    // with seconds optional, e.g. "2024/1" is 1 January 2024 00:00.
    static const QRegularExpression re(
        uR"(^(\d{4})/(\d{1,2})(?:/(\d{1,2}))?(?:[ T]+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?$)"_s);
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    auto num = [&m](int i, int fallback) {
        return m.captured(i).isEmpty() ? fallback : m.captured(i).toInt();
    };
    const QDate date(num(1, 0), num(2, 1), num(3, 1));
    const QTime time(num(4, 0), num(5, 0), num(6, 0));
    // Out-of-range parts such as month 13 or hour 25 give an invalid result.
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time);
}

// secondsWhenTenDigits: a number (or digits-only text) of exactly ten digits
// is seconds, not milliseconds.
QDateTime timeOf(const QVariant &input, bool secondsWhenTenDigits)
{
    QVariant v = unwrap(input);
    if (!v.isValid() || v.isNull())
        return {};
    // An instant is shown by the local clock, whatever zone it was made in.
    if (v.metaType() == QMetaType::fromType<QDateTime>())
        return v.toDateTime().toLocalTime();
    if (v.metaType() == QMetaType::fromType<QDate>())
        return v.toDate().startOfDay();
    if (v.metaType() == QMetaType::fromType<QString>()) {
        const QString text = v.toString().trimmed();
        if (text.isEmpty())
            return {};
        static const QRegularExpression digitsOnly(u"^[0-9]+$"_s);
        // Digit-only text is read as a number, so "1700000000" goes through the seconds rule
        // below.
        if (digitsOnly.match(text).hasMatch()) {
            v = text.toLongLong();
        } else {
            const QDateTime iso = QDateTime::fromString(text, Qt::ISODateWithMs);
            // ISO text is taken only when it has a T, so "2024-01-05" falls through to the slash
            // form as local midnight. An ISO instant with an offset is moved to local time.
            if (iso.isValid() && text.contains(u'T'))
                return iso.toLocalTime();
            QString slashed = text;
            // Dots and dashes become slashes, so "2024.1.5" and "2024-01-05 10:20" read alike.
            slashed.replace(u'.', u'/').replace(u'-', u'/');
            return parseSlashDate(slashed);
        }
    }
    if (!isNumber(v))
        return {};
    const double n = v.toDouble();
    // Zero and non-finite numbers give no time, so the epoch itself cannot be shown.
    if (n == 0 || !std::isfinite(n))
        return {};
    qint64 ms = qint64(n);
    // Only a whole ten-digit number is scaled: 1700000000 becomes 1700000000000 ms, while
    // 1700000000.5 stays milliseconds. Fractions of a millisecond are dropped.
    if (secondsWhenTenDigits && ms >= 1000000000LL && ms <= 9999999999LL && double(ms) == n)
        ms *= 1000;
    return QDateTime::fromMSecsSinceEpoch(ms);
}

struct Token {
    QChar letter;
    int value;
};

QString applyPattern(const QDateTime &t, QString fmt, QChar yearLetter, const QList<Token> &tokens)
{
    // Four or more year letters give the full year and fewer give its last digits, e.g. "yy" gives
    // "24" for 2024. Only the first run of each letter is replaced.
    const QRegularExpression yearRun(QStringLiteral("(%1+)").arg(yearLetter));
    const auto ym = yearRun.match(fmt);
    if (ym.hasMatch()) {
        const QString year = QString::number(t.date().year());
        const int len = int(ym.capturedLength(1));
        fmt.replace(ym.capturedStart(1), len, len >= year.size() ? year : year.right(len));
    }
    for (const Token &tok : tokens) {
        const QRegularExpression run(QStringLiteral("(%1+)").arg(tok.letter));
        const auto m = run.match(fmt);
        if (!m.hasMatch())
            continue;
        const QString v = QString::number(tok.value);
        // One letter writes the bare number and two or more pad to two digits, e.g. M for January
        // gives "1" and MM "01". Padding never truncates, so SS with 123 ms stays "123".
        fmt.replace(m.capturedStart(1), m.capturedLength(1),
                    m.capturedLength(1) == 1 ? v : v.rightJustified(2, u'0'));
    }
    return fmt;
}

QList<Token> tokensOf(const QDateTime &t, QChar day, QChar hour)
{
    const QDate d = t.date();
    const QTime tm = t.time();
    // The quarter is (month + 2) / 3, e.g. May gives 2.
    return {{u'M', d.month()},       {day, d.day()},          {hour, tm.hour()},
            {u'm', tm.minute()},     {u's', tm.second()},     {u'q', (d.month() + 2) / 3},
            {u'S', tm.msec()}};
}

} // namespace

QDateTime readTime(const QVariant &time)
{
    return timeOf(time, false);
}

QString formatDate(const QVariant &time, const QString &format)
{
    const QDateTime t = timeOf(time, false);
    if (!t.isValid())
        return QString();
    // Upper-case Y, D and H stand for year, day and hour here; format below takes y, d and h, and
    // both use M for month and m for minute.
    return applyPattern(t, format, u'Y', tokensOf(t, u'D', u'H'));
}

QString format(const QVariant &time, const QString &fmt)
{
    const QDateTime t = timeOf(time, false);
    if (!t.isValid())
        return QString();
    return applyPattern(t, fmt, u'y', tokensOf(t, u'd', u'h'));
}

std::optional<QString> parseTime(const QVariant &time, const QString &fmt)
{
    const QDateTime t = timeOf(time, true);
    if (!t.isValid())
        return std::nullopt;
    // Each braced placeholder becomes its letter's value padded to two digits, the year staying
    // whole. For several letters in one placeholder the last decides. The letter a gives the
    // weekday character, with dayOfWeek % 7 moving Sunday from 7 to index 0.
    static const QRegularExpression placeholder(u"\\{([ymdhisa])+\\}"_s);
    static const QString weekdays = u"日一二三四五六"_s;
    const QDate d = t.date();
    const QTime tm = t.time();
    QString out;
    qsizetype last = 0;
    auto it = placeholder.globalMatch(fmt);
    while (it.hasNext()) {
        const auto m = it.next();
        out += fmt.mid(last, m.capturedStart() - last);
        const QChar key = m.captured(1).at(0);
        int value = 0;
        switch (key.unicode()) {
        case 'y': value = d.year(); break;
        case 'm': value = d.month(); break;
        case 'd': value = d.day(); break;
        case 'h': value = tm.hour(); break;
        case 'i': value = tm.minute(); break;
        case 's': value = tm.second(); break;
        case 'a': break;
        }
        if (key == u'a')
            out += weekdays.at(d.dayOfWeek() % 7);
        else
            out += QString::number(value).rightJustified(2, u'0');
        last = m.capturedEnd();
    }
    out += fmt.mid(last);
    return out;
}

QString formatTime(const QVariant &time, const QString &fmt, const QDateTime &now)
{
    const QDateTime t = timeOf(time, true);
    if (!t.isValid())
        return QString();
    // Seconds from the time to now; a time in the future gives a negative span and falls under the
    // first case.
    const double d = (now.toMSecsSinceEpoch() - t.toMSecsSinceEpoch()) / 1000.0;
    if (d < 30)
        return u"刚刚"_s;
    // Rounded up, e.g. 90 seconds gives 2 minutes and 3601 seconds gives 2 hours.
    if (d < 3600)
        return QString::number(qint64(std::ceil(d / 60))) + u"分钟前"_s;
    if (d < 86400)
        return QString::number(qint64(std::ceil(d / 3600))) + u"小时前"_s;
    // Anything from 24 to 48 hours reads as one day.
    if (d < 172800)
        return u"1天前"_s;
    if (!fmt.isEmpty())
        return parseTime(t, fmt).value_or(QString());
    // Without a pattern, month, day, hour and minute are written with no padding.
    return QString::number(t.date().month()) + u"月"_s + QString::number(t.date().day()) + u"日"_s
        + QString::number(t.time().hour()) + u"时"_s + QString::number(t.time().minute()) + u"分"_s;
}

QString timeAgo(qint64 seconds, const QDateTime &now)
{
    // Counts are truncated, so anything under a minute reads "0 minutes" and 90 minutes reads "1
    // hour".
    const double between = now.toMSecsSinceEpoch() / 1000.0 - double(seconds);
    auto plural = [](qint64 n, const QString &label) -> QString {
        return QString::number(n) + label + (n == 1 ? QString() : u"s"_s);
    };
    if (between < 3600)
        return plural(qint64(between / 60), u" minute"_s);
    if (between < 86400)
        return plural(qint64(between / 3600), u" hour"_s);
    return plural(qint64(between / 86400), u" day"_s);
}

QString numberFormatter(double number, int digits)
{
    static const struct {
        double value;
        const char16_t *symbol;
    } units[] = {{1e18, u"E"}, {1e15, u"P"}, {1e12, u"T"}, {1e9, u"G"}, {1e6, u"M"}, {1e3, u"k"}};
    // Units are tried largest first; negatives never reach a unit and are written in full.
    for (const auto &u : units) {
        if (number >= u.value) {
            QString text = QString::number(number / u.value, 'f', std::max(0, digits));
            static const QRegularExpression zeros(u"\\.0+$|(\\.[0-9]*[1-9])0+$"_s);
            // Trailing fraction zeros are stripped, e.g. with digits 2, 1500 gives "1.50" then
            // "1.5k", and 2000 gives "2.00" then "2k".
            text.replace(zeros, u"\\1"_s);
            return text + QString::fromUtf16(u.symbol);
        }
    }
    return Decimal::fromDouble(number).toString();
}

QString toThousandFilter(double number)
{
    if (!std::isfinite(number))
        number = 0;
    QString text = Decimal::fromDouble(number).toString();
    const qsizetype start = text.startsWith(u'-') ? 1 : 0;
    qsizetype end = text.indexOf(u'.');
    if (end < 0)
        end = text.size();
    // Commas go every three digits leftward from the decimal point, skipping a leading minus:
    // -1234567.5 gives -1,234,567.5.
    for (qsizetype pos = end - 3; pos > start; pos -= 3)
        text.insert(pos, u',');
    return text;
}

QString uppercaseFirst(const QString &text)
{
    if (text.isEmpty())
        return text;
    return text.left(1).toUpper() + text.mid(1);
}

Intervals getIntervals(qint64 startMs, qint64 endMs, const QString &unit)
{
    Intervals out;
    if (startMs > endMs) {
        out.error = u"参数错误"_s;
        return out;
    }
    // A month step is a fixed 31 days, not a calendar month. The end is excluded, e.g. daily steps
    // from midnight 1 January to midnight 4 January give three entries.
    const bool byMonth = unit == u"month"_s;
    const qint64 step = (byMonth ? 31 : 1) * 86400000LL;
    for (qint64 c = startMs; c < endMs; c += step) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(c);
        const QDate d = t.date();
        Interval e;
        e.time = c;
        if (byMonth) {
            e.date = t.toString(u"yyyy-MM"_s);
            e.simple = t.toString(u"yy/MM"_s);
        } else {
            e.date = t.toString(u"yyyy-MM-dd"_s);
            // Month unpadded, day padded, e.g. "1.05".
            e.simple = QString::number(d.month()) + u'.' + QString::number(d.day()).rightJustified(2, u'0');
        }
        out.entries.append(e);
    }
    return out;
}

std::optional<DateRange> getDateRange(const QString &key, const QDateTime &now)
{
    // Day and week ranges end at the next midnight, exclusive; month and year ranges end one
    // millisecond before it, inclusive. On a Wednesday dayOfWeek is 3, so Monday is two days back.
    const QDate today = now.toLocalTime().date();
    auto midnight = [](const QDate &d) { return d.startOfDay().toMSecsSinceEpoch(); };
    // Weeks run Sunday to Saturday, shown from their Monday: on a Sunday that
    // is the next day.
    const QDate monday = today.addDays(1 - (today.dayOfWeek() % 7));
    const QDate firstOfMonth(today.year(), today.month(), 1);
    if (key == u"today"_s)
        return DateRange{midnight(today), midnight(today.addDays(1))};
    if (key == u"yesterday"_s)
        return DateRange{midnight(today.addDays(-1)), midnight(today)};
    if (key == u"currWeek"_s)
        return DateRange{midnight(monday), midnight(monday.addDays(7))};
    if (key == u"prevWeek"_s)
        return DateRange{midnight(monday.addDays(-7)), midnight(monday)};
    if (key == u"currMonth"_s)
        return DateRange{midnight(firstOfMonth), midnight(firstOfMonth.addMonths(1)) - 1};
    if (key == u"prevMonth"_s)
        return DateRange{midnight(firstOfMonth.addMonths(-1)), midnight(firstOfMonth) - 1};
    if (key == u"currYear"_s) {
        const QDate jan1(today.year(), 1, 1);
        return DateRange{midnight(jan1), midnight(jan1.addYears(1)) - 1};
    }
    return std::nullopt;
}

// ---- document numbers --------------------------------------------------------

QString documentNumber(const QString &prefix, const QDateTime &at)
{
    // Here h is the 24-hour hour, and a single S writes the milliseconds unpadded, so the length
    // varies: 5 ms ends in "5", 123 ms in "123".
    return prefix + format(at, u"yyyyMMddhhmmssS"_s);
}

QString documentNumberToSecond(const QString &prefix, const QDateTime &at)
{
    // Qt's own format, to the second, by the local clock.
    return prefix + at.toLocalTime().toString(u"yyyyMMddHHmmss"_s);
}

// ---- debouncing ----------------------------------------------------------------

DebounceContext::DebounceContext(QObject *parent) : QObject(parent), m_timer(new QTimer(this))
{
    // One single-shot timer per context: scheduling again stops it and replaces the pending call,
    // so only the last call runs.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Taken out first: the call may schedule the next one.
        auto call = std::move(m_call);
        m_call = nullptr;
        if (call)
            call();
    });
}

void DebounceContext::schedule(int waitMs, std::function<void()> call)
{
    m_timer->stop();
    m_call = std::move(call);
    // Negative waits become 0, so the call runs on a later pass of the event loop.
    m_timer->start(std::max(0, waitMs));
}

void DebounceContext::cancel()
{
    m_timer->stop();
    m_call = nullptr;
}

bool DebounceContext::isPending() const
{
    // The timer has already stopped while the call runs, so this is false inside it.
    return m_timer->isActive();
}

DebounceContext *applicationDebounceContext()
{
    // The QPointer turns null if the context is deleted, and the next call makes a new one. If no
    // application object exists yet, the context is created without a parent.
    static QPointer<DebounceContext> context;
    if (!context)
        context = new DebounceContext(QCoreApplication::instance());
    return context;
}

// ---- paged bulk loading ---------------------------------------------------------

namespace {

// Shared by every page callback; it lives as long as a pending callback holds it.
struct BulkRun {
    PageLoader load;
    std::function<void(int)> progress;
    std::function<void(const BulkResult &)> finished;
    int pageSize = 25;
    int pageNo = 1;
    qint64 total = 0;
    QJsonArray rows;
};

void loadNextPage(const std::shared_ptr<BulkRun> &run)
{
    auto answered = std::make_shared<bool>(false);
    run->load(run->pageNo, run->pageSize, [run, answered](const PageAnswer &answer) {
        if (*answered) // a loader answering twice must not fork the run
            return;
        *answered = true;
        if (!answer.ok) {
            if (run->finished)
                run->finished(BulkResult{false, {}, answer.error});
            return;
        }
        // A zero totalCount keeps the earlier total, so a later page may omit it.
        if (answer.totalCount != 0)
            run->total = answer.totalCount;
        // An empty page ends the run successfully with the rows gathered so far.
        if (answer.data.isEmpty()) {
            if (run->finished)
                run->finished(BulkResult{true, run->rows, {}});
            return;
        }
        for (const QJsonValue &row : answer.data)
            run->rows.append(row);
        // With no total ever known, the first non-empty page is the only one fetched.
        if (run->total == 0) {
            if (run->progress)
                run->progress(100);
            if (run->finished)
                run->finished(BulkResult{true, run->rows, {}});
            return;
        }
        // E.g. a total of 50 with page size 25 gives 2 pages and progress 50 then 100. Page 3 is
        // still requested, and the run ends only when a page comes back empty or fails.
        const double pages = std::ceil(double(run->total) / run->pageSize);
        if (run->progress)
            run->progress(int(std::ceil(100 / pages * run->pageNo)));
        ++run->pageNo;
        loadNextPage(run);
    });
}

} // namespace

void progressRequest(PageLoader load, std::function<void(int percent)> progress,
                     std::function<void(const BulkResult &)> finished, int pageSize)
{
    auto run = std::make_shared<BulkRun>();
    run->load = std::move(load);
    run->progress = std::move(progress);
    run->finished = std::move(finished);
    // A non-positive page size falls back to 25; without a loader, the run succeeds at once with
    // no rows.
    run->pageSize = pageSize > 0 ? pageSize : 25;
    if (!run->load) {
        if (run->finished)
            run->finished(BulkResult{true, {}, {}});
        return;
    }
    loadNextPage(run);
}

} // namespace mercavo
