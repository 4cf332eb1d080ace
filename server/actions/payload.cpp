/*
 * Reads typed fields out of a JSON request object for the action handlers. Each getter returns a
 * usable value on bad input (an empty string, 0 or a fallback) and appends a labelled message to a
 * failure list. Handlers read every field first, then check `ok()` and return `refusal()`.
 * `nested` payloads share that list through the shared pointer and prefix their own label.
 * Messages from sub-objects or array elements therefore end up in the one refusal.
 */
#include "server/actions/payload.h"

#include <climits>
#include <cmath>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

// Only exactly 24 lower-case hex characters pass; upper-case hex is refused.
bool isId(const QString &s)
{
    if (s.size() != 24)
        return false;
    return std::all_of(s.cbegin(), s.cend(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

// The decimal text of a JSON number or numeric text; NaN for anything else.
Decimal decimalOf(const QJsonValue &v)
{
    // Strings are trimmed, so " 12 " parses. Booleans, arrays and objects give NaN.
    if (v.isDouble())
        return Decimal::fromDouble(v.toDouble());
    if (v.isString())
        return Decimal::fromString(v.toString().trimmed());
    return Decimal::nan();
}

// Getters never hand out a null QString: PostgreSQL would bind it as NULL.
const QString kEmpty = u""_s;

} // namespace

// A top-level payload starts with an empty label and its own failure list.
Payload::Payload(const QJsonObject &data)
    : Payload(data, {}, std::make_shared<QStringList>())
{
}

Payload::Payload(const QJsonObject &data, QString label, std::shared_ptr<QStringList> failures)
    : m_data(data)
    , m_label(std::move(label))
    , m_failures(std::move(failures))
{
}

Payload Payload::nested(const QJsonObject &data, const QString &label) const
{
    // The new label is appended to this one, so labels build up through nesting levels. The
    // failure list is shared, so the nested payload's failures land in the parent's list.
    return Payload(data, m_label + label, m_failures);
}

bool Payload::has(const QString &key) const
{
    const QJsonValue v = m_data.value(key);
    // A null value counts as absent, the same as a missing key.
    return !v.isUndefined() && !v.isNull();
}

void Payload::failField(const QString &label, const QString &what)
{
    m_failures->append(m_label + label + what);
}

void Payload::check(const rules::Verdict &verdict)
{
    if (verdict)
        m_failures->append(m_label + *verdict);
}

void Payload::fail(const QString &message)
{
    m_failures->append(m_label + message);
}

QString Payload::text(const QString &key, const QString &label, int maxLength)
{
    const QJsonValue v = m_data.value(key);
    QString out = kEmpty;
    if (v.isString()) {
        out = v.toString().trimmed();
        if (out.isNull())
            out = kEmpty;
    } else if (!v.isUndefined() && !v.isNull()) {
        failField(label, u"必须是文本"_s);
        return kEmpty;
    }
    // A `maxLength` of 0 or less turns off the length check.
    if (maxLength > 0)
        check(rules::maxLength(out, maxLength, label));
    return out;
}

QString Payload::text(const QString &key, const QString &label, rules::Verdict (*rule)(const QString &))
{
    const QString out = text(key, label);
    check(rule(out));
    return out;
}

QString Payload::name(const QString &key, const QString &label, int min, int max, const QString &missing)
{
    const QString out = text(key, label);
    // When the verdict is the `missing` message itself, it is reported without the label. Any
    // other verdict gets the label in front of it.
    if (auto v = rules::nameBetween(out, min, max, missing))
        m_failures->append(m_label + (*v == missing ? *v : label + *v));
    return out;
}

QString Payload::id(const QString &key, const QString &label)
{
    const QJsonValue v = m_data.value(key);
    if (v.isUndefined() || v.isNull())
        return kEmpty;
    // The text is taken out once: each toString() makes a new string.
    const QString text = v.toString();
    // An empty string means "no id" rather than an error. A non-string, such as a number, fails.
    if (v.isString() && text.isEmpty())
        return kEmpty;
    if (!v.isString() || !isId(text)) {
        failField(label, u"不是有效的编号"_s);
        return kEmpty;
    }
    return text;
}

QString Payload::id(const QStringList &keys, const QString &label)
{
    for (const QString &k : keys) {
        // The first key that holds something other than "" wins, and only that key is validated. A
        // malformed id there fails without trying the later keys.
        if (has(k) && m_data.value(k) != QJsonValue(u""_s))
            return id(k, label);
    }
    return kEmpty;
}

int Payload::choice(const QString &key, const QString &label, const QList<int> &allowed, int fallback)
{
    const QJsonValue v = m_data.value(key);
    // Blank input gives the fallback with no failure. 2, 2.0 and "2" all read as 2; 2.5 is
    // refused.
    if (v.isUndefined() || v.isNull() || (v.isString() && v.toString().trimmed().isEmpty()))
        return fallback;
    const Decimal d = decimalOf(v);
    const auto n = d.isNaN() || !d.isInteger() ? std::nullopt : d.toScaled(0);
    if (!n || !allowed.contains(int(*n))) {
        failField(label, u"不是有效的选项"_s);
        return fallback;
    }
    return int(*n);
}

QList<int> Payload::choices(const QString &key, const QString &label, const QList<int> &allowed)
{
    const QJsonValue v = m_data.value(key);
    QList<int> out;
    if (!v.isArray()) {
        if (v.isUndefined() || v.isNull() || (v.isString() && v.toString().trimmed().isEmpty()))
            return out;
        // A lone scalar, rather than an array, is read as a single choice.
        out.append(choice(key, label, allowed, 0));
        return out;
    }
    const QJsonArray arr = v.toArray();
    // The array may hold at most twice as many elements as there are allowed values; with {1, 2},
    // that is four.
    if (arr.size() > allowed.size() * 2) {
        failField(label, u"不是有效的选项"_s);
        return {};
    }
    for (const QJsonValue &e : arr) {
        // Each element is checked through a throwaway payload keyed "v" that shares the failure
        // list. INT_MIN marks a rejected element, and duplicates are dropped, so [1, 1, 2] gives
        // [1, 2].
        const int c = nested(QJsonObject{{u"v"_s, e}}, {}).choice(u"v"_s, label, allowed, INT_MIN);
        if (c != INT_MIN && !out.contains(c))
            out.append(c);
    }
    return out;
}

bool Payload::flag(const QString &key) const
{
    const QJsonValue v = m_data.value(key);
    // Only true, 1 or the text "true" count as set; anything else is false and records no failure.
    return v.toBool() || v.toInt() == 1 || v.toString() == u"true"_s;
}

Decimal Payload::decimal(const QString &key, const QString &label, int places, Excess excess, bool required)
{
    const QJsonValue v = m_data.value(key);
    if (v.isUndefined() || v.isNull() || (v.isString() && v.toString().trimmed().isEmpty())) {
        // Absent or blank gives 0, which is a failure only when the field is required.
        if (required)
            failField(label, u"不能为空"_s);
        return Decimal(0);
    }
    // A whole number (most counts and cents) within the limit below has no
    // places to keep.
    if (v.isDouble()) {
        const double x = v.toDouble();
        // A whole, non-negative double within the limit is taken as it is, without decimal
        // parsing.
        if (x >= 0 && x <= 1e12 && x == std::trunc(x))
            return Decimal(qint64(x));
    }
    Decimal d = decimalOf(v);
    // Anything above a trillion is no price or quantity a trader keeps.
    static const Decimal kLimit(qint64(1'000'000'000'000));
    // For example, 1e13 or -1e13 is refused here, before the sign check.
    if (d.isNaN() || d > kLimit || -d > kLimit) {
        failField(label, u"不是有效的数字"_s);
        return Decimal(0);
    }
    if (d.isNegative()) {
        failField(label, u"不能小于 0"_s);
        return Decimal(0);
    }
    const Decimal kept = d.rounded(places);
    // With places 2, 1.234 is refused under Excess::Refuse; otherwise the rounded value is
    // returned.
    if (kept != d && excess == Excess::Refuse) {
        failField(label, u"最多 "_s + QString::number(places) + u" 位小数"_s);
        return Decimal(0);
    }
    return kept;
}

qint64 Payload::time(const QString &key, const QString &label)
{
    const QJsonValue v = m_data.value(key);
    if (v.isUndefined() || v.isNull() || (v.isString() && v.toString().trimmed().isEmpty()))
        return 0;
    // An absent or blank value gives 0 with no failure. Negative or fractional values are refused.
    const Decimal d = decimalOf(v);
    // Up to the year 9999.
    if (d.isNaN() || d.isNegative() || !d.isInteger() || d > Decimal(qint64(253'402'300'800'000))) {
        failField(label, u"不是有效的时间"_s);
        return 0;
    }
    return d.toScaled(0).value_or(0);
}

QJsonArray Payload::array(const QString &key, const QString &label, int maxItems)
{
    const QJsonValue v = m_data.value(key);
    if (v.isUndefined() || v.isNull())
        return {};
    if (!v.isArray()) {
        failField(label, u"必须是列表"_s);
        return {};
    }
    const QJsonArray arr = v.toArray();
    // Too many items drops the whole array, not just the excess.
    if (arr.size() > maxItems) {
        failField(label, u"最多 "_s + QString::number(maxItems) + u" 项"_s);
        return {};
    }
    return arr;
}

QStringList Payload::texts(const QString &key, const QString &label, int maxItems, int maxLength)
{
    QStringList out;
    for (const QJsonValue &e : array(key, label, maxItems)) {
        // One non-string element or one over-long item empties the whole result. Blank items are
        // skipped after trimming.
        if (!e.isString()) {
            failField(label, u"必须是文本列表"_s);
            return {};
        }
        const QString t = e.toString().trimmed();
        if (t.isEmpty())
            continue;
        if (t.size() > maxLength) {
            check(rules::maxLength(t, maxLength, label));
            return {};
        }
        out.append(t);
    }
    return out;
}

Paging Payload::paging(int defaultSize, int maxSize) const
{
    auto number = [&](const QString &key, int fallback) {
        const Decimal d = decimalOf(m_data.value(key));
        // Fractions are cut off, so "2.7" gives page 2; non-numeric input uses the fallback.
        const auto n = d.isNaN() ? std::nullopt : d.integerPart().toScaled(0);
        return n ? qint64(*n) : qint64(fallback);
    };
    Paging p;
    // A page far beyond any list is clamped too: the offset stays bounded.
    p.pageNo = int(std::clamp<qint64>(number(u"pageNo"_s, 1), 1, 100000));
    p.pageSize = int(std::clamp<qint64>(number(u"pageSize"_s, defaultSize), 1, maxSize));
    return p;
}

Reply Payload::refusal() const
{
    // Every collected message, each already carrying its label prefix, is joined with a full-width
    // semicolon into one invalid-param error.
    Reply r = Reply::error(err::InvalidParam, m_failures->join(u"；"_s));
    return r;
}

} // namespace mercavo::server
