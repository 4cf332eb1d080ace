#pragma once
// Display filters and page utilities: money in yuan and cents, dates and
// relative times, date ranges, document numbers, amounts in Chinese capital
// numerals, debouncing and paged bulk loading.
//
// Time arguments are QVariant so that pages can pass what they hold: a number
// of milliseconds since the epoch (qint64, int or double), a text date
// ("2024-01-05", "2024.01.05 10:20:30", "2024/1/5") read as local time, a
// QDateTime, or a QJsonValue holding one of those.
#include "common/decimal.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QTimer;

namespace mercavo {

// ---- money ---------------------------------------------------------------

// Yuan to cents: × 100 exactly, kept to one decimal (half away from zero).
// 12.345 -> 1234.5, 8 -> 800, 0.1 + 0.2 (as a double) -> 30. Empty text, null
// and undefined count as 0; text that is no number gives NaN.
Decimal yuan2cent(const Decimal &yuan);
Decimal yuan2cent(double yuan);
Decimal yuan2cent(const QString &yuan);
Decimal yuan2cent(const QJsonValue &yuan);

// Cents to yuan text: ÷ 100 with three decimals, or two when the third is 0.
// 12345 -> "123.45", 12345.6 -> "123.456", 100 -> "1.00", 0 -> "0.00".
// Null and empty text count as 0 ("0.00"); undefined and text that is no
// number give "NaN".
QString cent2yuan(const Decimal &cents);
QString cent2yuan(double cents);
QString cent2yuan(const QString &cents);
QString cent2yuan(const QJsonValue &cents);
// As cent2yuan, but empty for a figure the back end withheld from this user
// (null or undefined, as prices they may not see): a hidden price shows as
// nothing, never as 0.00.
QString cent2yuanOrEmpty(const QJsonValue &cents);

// Amount in yuan written in Chinese capital numerals, "欠" in front of a
// negative amount: 100010.2 -> "壹拾万零壹拾元贰角", 0 -> "零元整". Only three
// groups (元, 万, 亿) exist: digits from 10^12 up are dropped.
QString toBigMoney(const Decimal &yuan);
QString toBigMoney(double yuan);

// ---- dates -----------------------------------------------------------------

// Reads a time argument as described at the top; invalid for empty values
// (empty text, 0, null, undefined) and for text that is no date.
QDateTime readTime(const QVariant &time);

// Tokens: the first run of Y is the year's last digits (YYYY, YY); then M D H
// m s q(quarter) S(milliseconds): one letter gives the plain number, a longer
// run the number padded to two digits. Empty time gives empty text.
QString formatDate(const QVariant &time, const QString &format = QStringLiteral("YYYY-MM-DD HH:mm:ss"));
// The same with the tokens y M d h(0-23) m s q S.
QString format(const QVariant &time, const QString &format = QStringLiteral("yyyy-MM-dd hh:mm:ss"));

// {y} {m} {d} {h} {i}(minutes) {s} padded to two digits, {a} the weekday
// (日 一 … 六). Digits-only text is a number; a number of exactly 10 digits is
// seconds. Nothing for an empty time.
std::optional<QString> parseTime(const QVariant &time,
                                 const QString &format = QStringLiteral("{y}-{m}-{d} {h}:{i}:{s}"));

// "刚刚", "N分钟前", "N小时前", "1天前", then parseTime(time, format) when a
// format is given, else "M月D日H时m分".
QString formatTime(const QVariant &time, const QString &format = QString(),
                   const QDateTime &now = QDateTime::currentDateTime());

// "5 minutes", "1 hour", "3 days" since `seconds` (seconds since the epoch).
QString timeAgo(qint64 seconds, const QDateTime &now = QDateTime::currentDateTime());

// 1500 -> "1.5k" (digits 1), 2000000 -> "2M"; below 1000 the plain number.
QString numberFormatter(double number, int digits);
// 1234567.891 -> "1,234,567.891".
QString toThousandFilter(double number);
QString uppercaseFirst(const QString &text);

struct Interval {
    QString date;   // "YYYY-MM-DD" (by day) or "YYYY-MM" (by month)
    qint64 time;    // ms since the epoch
    QString simple; // "1.05" (by day) or "24/01" (by month)
};
struct Intervals {
    QList<Interval> entries;
    QString error; // "参数错误" when start is after end
    bool ok() const { return error.isEmpty(); }
};
// Periods from start (inclusive) up to end (exclusive), stepping one day, or
// 31 days for unit "month".
Intervals getIntervals(qint64 startMs, qint64 endMs, const QString &unit = QStringLiteral("day"));

struct DateRange {
    qint64 startDay; // ms since the epoch, local time
    qint64 endDay;
};
// "today", "yesterday", "currWeek", "prevWeek", "currMonth", "prevMonth",
// "currYear"; nothing for any other key.
std::optional<DateRange> getDateRange(const QString &key,
                                      const QDateTime &now = QDateTime::currentDateTime());

// ---- document numbers --------------------------------------------------------

// Order numbers: prefix + local time as "yyyyMMddhhmmssS" (milliseconds
// unpadded, so 15 to 17 digits): "XSD20240105102030123".
QString documentNumber(const QString &prefix, const QDateTime &at = QDateTime::currentDateTime());
// Receipt ("SKD") and payment ("FKD") numbers: prefix + "yyyyMMddHHmmss".
QString documentNumberToSecond(const QString &prefix, const QDateTime &at);

// ---- combinations ------------------------------------------------------------

// Every combination taking one element from each list, the first list varying
// slowest. No lists give one empty combination; an empty list gives none.
template <typename T>
QList<QList<T>> toCartesian(const QList<QList<T>> &lists)
{
    QList<QList<T>> result{QList<T>{}};
    for (const QList<T> &list : lists) {
        QList<QList<T>> next;
        for (const QList<T> &prefix : result)
            for (const T &item : list) {
                QList<T> combination = prefix;
                combination.append(item);
                next.append(combination);
            }
        result = next;
    }
    return result;
}

// ---- debouncing ----------------------------------------------------------------

// The single timer shared by every debounced function built with it: a call of
// any of them cancels whatever call is pending on the context.
class DebounceContext : public QObject {
    Q_OBJECT
public:
    explicit DebounceContext(QObject *parent = nullptr);
    // Cancels the pending call and runs `call` after `waitMs` of quiet.
    void schedule(int waitMs, std::function<void()> call);
    void cancel();
    bool isPending() const;

private:
    QTimer *m_timer; // owned by this
    std::function<void()> m_call;
};

// The context shared by the whole application (the record pickers' searches).
DebounceContext *applicationDebounceContext();

// A function that delays calls of f by waitMs, each call replacing the pending
// one with its own arguments. Nothing runs once the context is gone. Name the
// argument types: debounce<QString>([](const QString &) {…}, 300, this).
template <typename... Args>
std::function<void(Args...)> debounce(std::type_identity_t<std::function<void(Args...)>> f, int waitMs,
                                      DebounceContext *context = nullptr)
{
    QPointer<DebounceContext> ctx = context ? context : applicationDebounceContext();
    return [f = std::move(f), waitMs, ctx](Args... args) {
        if (ctx)
            ctx->schedule(waitMs, [f, args...] { f(args...); });
    };
}

// ---- paged bulk loading ---------------------------------------------------------

struct PageAnswer {
    bool ok = true;
    qint64 totalCount = 0; // 0: not told
    QJsonArray data;
    QJsonObject error; // the failure record when !ok
};
struct BulkResult {
    bool ok = true;
    QJsonArray rows;
    QJsonObject error; // the first failing page's record
};
// Loads one page (pageNo from 1) and calls `done` exactly once, later or at once.
using PageLoader =
    std::function<void(int pageNo, int pageSize, std::function<void(const PageAnswer &)> done)>;

// Loads pages 1, 2, … until one comes back empty (or, when no total is ever
// told, after the first non-empty page), reporting ⌈100 / ⌈N / size⌉ × p⌉ to
// `progress` after page p with total N, then hands all rows to `finished`. A
// failing page ends the run with that page's error.
void progressRequest(PageLoader load, std::function<void(int percent)> progress,
                     std::function<void(const BulkResult &)> finished, int pageSize = 25);

} // namespace mercavo
