/*
 * Implements Decimal with the coefficient held as a string of decimal digits, plus a power-of-ten
 * exponent, a sign and a NaN flag. Parsing, construction and arithmetic results pass through
 * normalize, which keeps the coefficient free of leading and trailing zeros and gives zero a zero
 * exponent and no sign. Comparison and printing depend on that form. Addition and multiplication
 * use 64-bit integers when the aligned coefficients have at most 18 digits; otherwise they use the
 * string helpers below, and roundedToSignificant then cuts the result to Precision digits.
 * Division always takes the string path, scaling the dividend first.
 */
#include "common/decimal.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <vector>
#include <QByteArray>

namespace mercavo {

namespace {

// Magnitudes are decimal digit strings, most significant first, without
// leading zeros ("0" for zero). The numbers handled here have a few dozen
// digits, so schoolbook arithmetic is plenty.

// Exponents beyond this make the value unusable (and the digit strings huge).
constexpr int MaxExponent = 4000;

// Empty input also becomes "0", since find_first_not_of then finds nothing.
void stripLeadingZeros(std::string &s)
{
    const auto first = s.find_first_not_of('0');
    if (first == std::string::npos)
        s = "0";
    else if (first > 0)
        s.erase(0, first);
}

// Comparing lengths first is right only because neither string has leading zeros. Equal lengths
// fall back to a lexical compare, which matches numeric order for digit strings.
int compareMagnitude(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string addMagnitude(const std::string &a, const std::string &b)
{
    std::string out;
    out.reserve(std::max(a.size(), b.size()) + 1);
    int carry = 0;
    auto i = a.rbegin(), j = b.rbegin();
    // The loop keeps going while a carry is left. For 95 + 7: 5+7=12 writes 2 and carries 1,
    // 9+1=10 writes 0 and carries 1, then the carry writes 1, giving "102" after the reversal.
    while (i != a.rend() || j != b.rend() || carry) {
        int sum = carry;
        if (i != a.rend())
            sum += *i++ - '0';
        if (j != b.rend())
            sum += *j++ - '0';
        out.push_back(char('0' + sum % 10));
        carry = sum / 10;
    }
    std::reverse(out.begin(), out.end());
    stripLeadingZeros(out);
    return out;
}

// a - b for a >= b.
std::string subtractMagnitude(const std::string &a, const std::string &b)
{
    std::string out;
    out.reserve(a.size());
    int borrow = 0;
    auto i = a.rbegin(), j = b.rbegin();
    // A borrow is taken whenever a column goes negative, and (d + 10) % 10 gives that column's
    // digit. Because a >= b, no borrow is left after the top digit. Zeros left by cancellation, as
    // in 100 - 99 = "001", are stripped.
    while (i != a.rend()) {
        int d = (*i++ - '0') - borrow;
        if (j != b.rend())
            d -= *j++ - '0';
        borrow = d < 0;
        out.push_back(char('0' + (d + 10) % 10));
    }
    std::reverse(out.begin(), out.end());
    stripLeadingZeros(out);
    return out;
}

std::string multiplyMagnitude(const std::string &a, const std::string &b)
{
    // Column i + j + 1 collects the products of digit pairs, leaving slot 0 for the final carry.
    // The second loop pushes carries toward the front. Slot 0 never reaches 10, because a product
    // of an m-digit and an n-digit number is below 10^(m+n).
    std::vector<int> acc(a.size() + b.size(), 0);
    for (size_t i = a.size(); i-- > 0;)
        for (size_t j = b.size(); j-- > 0;)
            acc[i + j + 1] += (a[i] - '0') * (b[j] - '0');
    for (size_t k = acc.size(); k-- > 1;) {
        acc[k - 1] += acc[k] / 10;
        acc[k] %= 10;
    }
    std::string out;
    out.reserve(acc.size());
    for (int d : acc)
        out.push_back(char('0' + d));
    stripLeadingZeros(out);
    return out;
}

// Integer quotient of a / b (b non-zero), remainder dropped.
std::string divideMagnitude(const std::string &a, const std::string &b)
{
    // Long division: each digit of a is brought down onto the remainder, and b is subtracted until
    // the remainder is smaller. q stays at most 9 because the remainder before the new digit was
    // below b. Leading quotient zeros are stripped at the end: 1000 / 3 builds "0333" and returns
    // "333".
    std::string quotient, rest = "0";
    quotient.reserve(a.size());
    for (char c : a) {
        rest = rest == "0" ? std::string(1, c) : rest + c;
        stripLeadingZeros(rest);
        int q = 0;
        while (compareMagnitude(rest, b) >= 0) {
            rest = subtractMagnitude(rest, b);
            ++q;
        }
        quotient.push_back(char('0' + q));
    }
    stripLeadingZeros(quotient);
    return quotient;
}

// Coefficients of up to 18 digits, the figures of nearly every document,
// are added and multiplied as machine integers: below 10^18, a sum of two
// stays below 2^63 and a product of two whose digits total at most 18 does.
constexpr size_t MachineDigits = 18;

quint64 machineValue(const std::string &digits, size_t zeros)
{
    // The caller keeps digits plus zeros within MachineDigits, so neither loop overflows. For
    // example, "15" with one zero gives 150.
    quint64 v = 0;
    for (const char c : digits)
        v = v * 10 + quint64(c - '0');
    for (size_t i = 0; i < zeros; ++i)
        v *= 10;
    return v;
}

} // namespace

Decimal::Decimal(int value) : Decimal(qint64(value)) {}

Decimal::Decimal(qint64 value)
{
    // Through the unsigned magnitude so that the most negative value works.
    const quint64 magnitude = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    // std::to_string prints the unsigned magnitude. normalize then moves trailing zeros of, say,
    // 1200 into the exponent.
    m_digits = std::to_string(magnitude);
    m_negative = value < 0;
    normalize();
}

Decimal Decimal::nan()
{
    Decimal d;
    d.m_nan = true;
    return d;
}

Decimal Decimal::fromString(QStringView text)
{
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    const qsizetype n = t.size();
    Decimal d;
    // The sign is recorded before any digits are read. "-0" still ends as unsigned zero once
    // normalize runs.
    if (i < n && (t[i] == u'+' || t[i] == u'-')) {
        d.m_negative = t[i] == u'-';
        ++i;
    }
    std::string digits;
    int fractionDigits = 0;
    bool seenPoint = false, seenDigit = false;
    // Digits before and after the point go into one coefficient, and fractionDigits counts those
    // after it. A second point or any other character stops the scan and is judged below.
    for (; i < n; ++i) {
        const QChar c = t[i];
        if (c >= u'0' && c <= u'9') {
            digits.push_back(char(c.unicode()));
            seenDigit = true;
            if (seenPoint)
                ++fractionDigits;
        } else if (c == u'.' && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (!seenDigit)
        return nan();
    long long exponent = 0;
    // An exponent is read only right after the digits. So "1e3" parses, while "e3" has already
    // returned NaN for want of a digit.
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (t[i] == u'+' || t[i] == u'-')) {
            negativeExponent = t[i] == u'-';
            ++i;
        }
        bool any = false;
        for (; i < n && t[i] >= u'0' && t[i] <= u'9'; ++i) {
            any = true;
            exponent = exponent * 10 + (t[i].unicode() - '0');
            // Capping the exponent while it is read keeps the accumulation far from overflow.
            // Values that pass this cap but still end beyond MaxExponent are rejected after
            // normalizing.
            if (exponent > 100000)
                return nan();
        }
        if (!any)
            return nan();
        if (negativeExponent)
            exponent = -exponent;
    }
    // Anything left unread, such as a unit suffix or a second point, makes the whole text NaN.
    if (i != n)
        return nan();
    // Subtracting the fraction digits turns the written point into the exponent. "2.5E-2" has
    // digits "25", one fraction digit and exponent -2, so the value is 25 × 10^-3 = 0.025.
    exponent -= fractionDigits;
    d.m_digits = digits;
    stripLeadingZeros(d.m_digits);
    d.m_exponent = int(exponent);
    d.normalize();
    // Zero is exempt because normalize has already reset its exponent, so "0e-9999" is plain zero
    // rather than NaN.
    if (!d.isZero() && std::abs(d.m_exponent) > MaxExponent)
        return nan();
    return d;
}

Decimal Decimal::fromDouble(double value)
{
    if (!std::isfinite(value))
        return nan();
    // Whole numbers, most of the counts and cents a client sends, are exact
    // in a double below 2^53 and need no detour through text.
    if (value == std::trunc(value) && std::abs(value) < 9007199254740992.0)
        return Decimal(qint64(value));
    // All fractions, and whole numbers at or beyond 2^53, go through shortest round-trip text.
    // That text may be in scientific form such as "1e+20", which fromString accepts.
    return fromString(QString::number(value, 'g', QLocale::FloatingPointShortest));
}

Decimal Decimal::fromScaled(qint64 value, int places)
{
    Decimal d(value);
    // Zero skips the shift so that its exponent stays 0, as normalize requires.
    if (!d.isZero())
        d.m_exponent -= places;
    return d;
}

bool Decimal::isInteger() const
{
    // A negative exponent always means a non-zero fraction, because normalize moves trailing
    // coefficient zeros into the exponent.
    return !m_nan && m_exponent >= 0;
}

void Decimal::normalize()
{
    stripLeadingZeros(m_digits);
    if (m_digits == "0") {
        m_exponent = 0;
        m_negative = false;
        return;
    }
    // Trailing zeros move into the exponent: "1200" with exponent 0 becomes "12" with exponent 2.
    const auto last = m_digits.find_last_not_of('0');
    const auto zeros = m_digits.size() - 1 - last;
    if (zeros > 0) {
        m_digits.erase(last + 1);
        m_exponent += int(zeros);
    }
}

Decimal Decimal::rounded(int places, Rounding mode) const
{
    if (m_nan || isZero())
        return *this;
    // drop is how many coefficient digits fall below the kept place. For 1.25 ("125", exponent -2)
    // rounded to one place, drop is 1, keeping "12" with '5' as the first dropped digit. Half-away
    // rounding then gives "13" at exponent -1, i.e. 1.3.
    const long long drop = -(long long)places - m_exponent;
    if (drop <= 0)
        return *this;
    Decimal r = *this;
    const long long len = (long long)m_digits.size();
    std::string kept;
    char firstDropped = '0';
    // When drop exceeds the coefficient's length, every digit falls away and no rounding digit is
    // read. So 0.06 ("6", exponent -2) rounded to no places gives zero, while 0.6 (drop equal to
    // the length) rounds up to 1.
    if (drop <= len) {
        kept = m_digits.substr(0, size_t(len - drop));
        firstDropped = m_digits[size_t(len - drop)];
    }
    if (kept.empty())
        kept = "0";
    // Only the first dropped digit decides, and rounding works on the magnitude, so -1.25 becomes
    // -1.3 with the sign kept from the copy. A carry such as 9.96 to one place ("99" + 1 = "100"
    // at exponent -1) is folded by normalize into 10.
    if (mode == Rounding::HalfAwayFromZero && firstDropped >= '5')
        kept = addMagnitude(kept, "1");
    r.m_digits = kept;
    r.m_exponent = -places;
    r.normalize();
    return r;
}

Decimal Decimal::roundedToSignificant(int digits) const
{
    if (m_nan || int(m_digits.size()) <= digits)
        return *this;
    // Keeping `digits` digits means keeping down to exponent
    // m_exponent + (size - digits).
    const int places = -(m_exponent + int(m_digits.size()) - digits);
    // A 22-digit coefficient at exponent 0 gives places -2, so its last two digits are rounded
    // away.
    Decimal r = rounded(places);
    // Rounding can raise the exponent, so the MaxExponent limit is checked again here.
    if (!r.m_nan && std::abs(r.m_exponent) > MaxExponent)
        return nan();
    return r;
}

Decimal Decimal::operator-() const
{
    Decimal r = *this;
    // Zero and NaN carry no sign, so negation leaves them as they are.
    if (!r.m_nan && !r.isZero())
        r.m_negative = !r.m_negative;
    return r;
}

Decimal Decimal::abs() const
{
    Decimal r = *this;
    r.m_negative = false;
    return r;
}

Decimal operator+(const Decimal &a, const Decimal &b)
{
    if (a.m_nan || b.m_nan)
        return Decimal::nan();
    // A zero operand returns the other one, still cut to Precision, since a parsed value may carry
    // more digits.
    if (a.isZero())
        return b.roundedToSignificant(Decimal::Precision);
    if (b.isZero())
        return a.roundedToSignificant(Decimal::Precision);
    // Both coefficients are aligned to the smaller exponent by appending zeros. For 1.5 ("15", -1)
    // plus 0.25 ("25", -2), e is -2, giving 150 + 25 = 175, i.e. 1.75.
    const int e = std::min(a.m_exponent, b.m_exponent);
    // Each aligned coefficient must fit in 18 digits so that the signed sum cannot overflow. The
    // result then has at most 19 digits and needs no rounding to Precision.
    if (a.m_digits.size() + size_t(a.m_exponent - e) <= MachineDigits
        && b.m_digits.size() + size_t(b.m_exponent - e) <= MachineDigits) {
        const qint64 x = qint64(machineValue(a.m_digits, size_t(a.m_exponent - e)));
        const qint64 y = qint64(machineValue(b.m_digits, size_t(b.m_exponent - e)));
        const qint64 sum = (a.m_negative ? -x : x) + (b.m_negative ? -y : y);
        Decimal r(sum);
        // An exact cancellation stays zero with exponent 0.
        if (!r.isZero())
            r.m_exponent += e;
        return r;
    }
    const std::string x = a.m_digits + std::string(size_t(a.m_exponent - e), '0');
    const std::string y = b.m_digits + std::string(size_t(b.m_exponent - e), '0');
    Decimal r;
    r.m_exponent = e;
    // With unlike signs, the smaller magnitude is subtracted from the larger and the larger one's
    // sign is taken. Equal magnitudes give "0", which normalize turns into unsigned zero.
    if (a.m_negative == b.m_negative) {
        r.m_digits = addMagnitude(x, y);
        r.m_negative = a.m_negative;
    } else if (compareMagnitude(x, y) >= 0) {
        r.m_digits = subtractMagnitude(x, y);
        r.m_negative = a.m_negative;
    } else {
        r.m_digits = subtractMagnitude(y, x);
        r.m_negative = b.m_negative;
    }
    r.normalize();
    return r.roundedToSignificant(Decimal::Precision);
}

Decimal operator-(const Decimal &a, const Decimal &b)
{
    return a + (-b);
}

Decimal operator*(const Decimal &a, const Decimal &b)
{
    if (a.m_nan || b.m_nan)
        return Decimal::nan();
    // When the digit counts total at most 18, the product stays below 10^18. A zero product skips
    // the exponent and sign so that zero keeps its canonical form.
    if (a.m_digits.size() + b.m_digits.size() <= MachineDigits) {
        Decimal r(qint64(machineValue(a.m_digits, 0) * machineValue(b.m_digits, 0)));
        if (!r.isZero()) {
            r.m_exponent += a.m_exponent + b.m_exponent;
            r.m_negative = a.m_negative != b.m_negative;
        }
        return r;
    }
    Decimal r;
    r.m_digits = multiplyMagnitude(a.m_digits, b.m_digits);
    r.m_exponent = a.m_exponent + b.m_exponent;
    r.m_negative = a.m_negative != b.m_negative;
    r.normalize();
    return r.roundedToSignificant(Decimal::Precision);
}

Decimal operator/(const Decimal &a, const Decimal &b)
{
    if (a.m_nan || b.m_nan || b.isZero())
        return Decimal::nan();
    if (a.isZero())
        return Decimal();
    // Scale the dividend so that the integer quotient has at least Precision + 1
    // digits: the first dropped digit then decides the rounding on its own.
    const int k = std::max(0, Decimal::Precision + 2 + int(b.m_digits.size()) - int(a.m_digits.size()));
    Decimal r;
    r.m_digits = divideMagnitude(a.m_digits + std::string(size_t(k), '0'), b.m_digits);
    r.m_exponent = a.m_exponent - b.m_exponent - k;
    r.m_negative = a.m_negative != b.m_negative;
    r.normalize();
    return r.roundedToSignificant(Decimal::Precision);
}

bool operator==(const Decimal &a, const Decimal &b)
{
    // NaN compares unordered, so NaN == NaN is false.
    return (a <=> b) == std::partial_ordering::equivalent;
}

std::partial_ordering operator<=>(const Decimal &a, const Decimal &b)
{
    if (a.m_nan || b.m_nan)
        return std::partial_ordering::unordered;
    // Zero is never negative, so differing signs also settle zero against a negative value.
    if (a.m_negative != b.m_negative)
        return a.m_negative ? std::partial_ordering::less : std::partial_ordering::greater;
    int magnitude;
    if (a.isZero() || b.isZero()) {
        magnitude = a.isZero() == b.isZero() ? 0 : (a.isZero() ? -1 : 1);
    } else {
        // Compare the positions of the leading digits first, then the digits.
        const long long lead_a = (long long)a.m_digits.size() + a.m_exponent;
        const long long lead_b = (long long)b.m_digits.size() + b.m_exponent;
        if (lead_a != lead_b) {
            magnitude = lead_a < lead_b ? -1 : 1;
        } else {
            // Leading digits in the same place: the common length decides,
            // else the longer coefficient (its further digits end in a
            // non-zero one) is the larger.
            const size_t common = std::min(a.m_digits.size(), b.m_digits.size());
            const int c = a.m_digits.compare(0, common, b.m_digits, 0, common);
            if (c != 0)
                magnitude = c < 0 ? -1 : 1;
            else
                magnitude = a.m_digits.size() == b.m_digits.size() ? 0 : (a.m_digits.size() < b.m_digits.size() ? -1 : 1);
        }
    }
    // Up to here magnitudes were compared. For two negatives, the larger magnitude is the smaller
    // value.
    if (a.m_negative)
        magnitude = -magnitude;
    return magnitude < 0 ? std::partial_ordering::less
                         : (magnitude > 0 ? std::partial_ordering::greater
                                          : std::partial_ordering::equivalent);
}

QString Decimal::toString() const
{
    if (m_nan)
        return QStringLiteral("NaN");
    // Written straight into a string of the exact size (documents write
    // several figures per line this way).
    const int len = int(m_digits.size());
    const int point = len + m_exponent; // digits before the point
    const int fraction = m_exponent < 0 ? -m_exponent : 0; // digits after it
    // The size counts the sign, the integer digits (a lone 0 when there are none), and the point
    // plus fraction digits. "5" at exponent -3 has point -2 and needs 5 characters for "0.005".
    const qsizetype size = (m_negative ? 1 : 0) + (point > 0 ? point : 1) + (fraction > 0 ? 1 + fraction : 0);
    QString out(size, Qt::Uninitialized);
    // The storage is filled through char16_t, and each of the three branches below writes exactly
    // size characters.
    char16_t *p = reinterpret_cast<char16_t *>(out.data());
    if (m_negative)
        *p++ = u'-';
    if (m_exponent >= 0) {
        for (char c : m_digits)
            *p++ = char16_t(c);
        for (int i = 0; i < m_exponent; ++i)
            *p++ = u'0';
    } else if (point > 0) {
        for (int i = 0; i < len; ++i) {
            if (i == point)
                *p++ = u'.';
            *p++ = char16_t(m_digits[size_t(i)]);
        }
    } else {
        *p++ = u'0';
        *p++ = u'.';
        // -point zeros go between the point and the coefficient: two for 0.005.
        for (int i = 0; i < -point; ++i)
            *p++ = u'0';
        for (char c : m_digits)
            *p++ = char16_t(c);
    }
    return out;
}

QString Decimal::toFixed(int places) const
{
    if (m_nan)
        return QStringLiteral("NaN");
    // Negative places become 0 here, whereas rounded would round to tens or hundreds.
    places = std::max(0, places);
    QString text = rounded(places).toString();
    if (places == 0)
        return text;
    qsizetype point = text.indexOf(u'.');
    // toString drops trailing fraction zeros, so the point and the missing decimals are added
    // back: 0.5 to two places becomes "0.5" and then "0.50".
    if (point < 0) {
        text += u'.';
        point = text.size() - 1;
    }
    const qsizetype have = text.size() - point - 1;
    if (have < places)
        text += QString(places - have, u'0');
    return text;
}

double Decimal::toDouble() const
{
    if (m_nan)
        return std::nan("");
    return toString().toDouble();
}

std::optional<qint64> Decimal::toScaled(int places) const
{
    if (m_nan)
        return std::nullopt;
    const Decimal r = rounded(places);
    if (r.isZero())
        return 0;
    // zeros is how many digits must be appended to reach units of 10^-places. The 19-digit test is
    // a quick bound; the exact check follows, where a negative may reach 2^63.
    const long long zeros = (long long)r.m_exponent + places;
    if (zeros < 0 || (long long)r.m_digits.size() + zeros > 19)
        return std::nullopt;
    const std::string text = r.m_digits + std::string(size_t(zeros), '0');
    bool ok = false;
    const quint64 magnitude = QByteArray::fromRawData(text.data(), qsizetype(text.size())).toULongLong(&ok);
    const quint64 limit = r.m_negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
    if (!ok || magnitude > limit)
        return std::nullopt;
    // Negating through quint64 lets a magnitude of 2^63 map to the smallest qint64.
    return r.m_negative ? qint64(quint64(0) - magnitude) : qint64(magnitude);
}

} // namespace mercavo
