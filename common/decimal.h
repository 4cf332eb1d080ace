#pragma once
// Exact decimal numbers for money and quantities.
//
// A value is sign × coefficient × 10^exponent with a decimal coefficient, so
// 0.1 is exactly one tenth. Results of + - * / keep at most Decimal::Precision
// significant digits; extra digits are rounded half away from zero (2.5 -> 3,
// -2.5 -> -3). Parsing keeps every digit it is given. A value that is no number
// (bad text, division by zero, arithmetic on such a value) is NaN: it compares
// unequal and unordered to everything and prints as "NaN".
#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <compare>
#include <optional>
#include <string>

namespace mercavo {

class Decimal {
public:
    static constexpr int Precision = 20;

    enum class Rounding {
        HalfAwayFromZero, // 1.25 -> 1.3, -1.25 -> -1.3
        Truncate,         // toward zero: 1.29 -> 1.2, -1.29 -> -1.2
    };

    Decimal() = default; // zero
    Decimal(int value);  // implicit: integers are exact decimals
    Decimal(qint64 value);

    // Plain or scientific notation: optional blanks, sign, digits with at most
    // one point ("12.5", "-.5", "3."), optional exponent ("1e3", "2.5E-2").
    // Anything else (including empty text) gives NaN.
    static Decimal fromString(QStringView text);
    // The shortest decimal that reads back as the same double, i.e. the number
    // as it is written when printed: 0.1 + 0.2 becomes 0.30000000000000004.
    // Infinities and NaN give NaN.
    static Decimal fromDouble(double value);
    // value × 10^-places, e.g. fromScaled(12345, 1) is 1234.5.
    static Decimal fromScaled(qint64 value, int places);
    static Decimal nan();

    bool isNaN() const { return m_nan; }
    bool isZero() const { return !m_nan && m_digits == "0"; }
    bool isNegative() const { return m_negative; } // never true for zero
    bool isInteger() const;

    Decimal operator-() const;
    Decimal abs() const;
    friend Decimal operator+(const Decimal &a, const Decimal &b);
    friend Decimal operator-(const Decimal &a, const Decimal &b);
    friend Decimal operator*(const Decimal &a, const Decimal &b);
    friend Decimal operator/(const Decimal &a, const Decimal &b); // by zero: NaN
    Decimal &operator+=(const Decimal &o) { return *this = *this + o; }
    Decimal &operator-=(const Decimal &o) { return *this = *this - o; }
    Decimal &operator*=(const Decimal &o) { return *this = *this * o; }
    Decimal &operator/=(const Decimal &o) { return *this = *this / o; }

    friend bool operator==(const Decimal &a, const Decimal &b);
    friend std::partial_ordering operator<=>(const Decimal &a, const Decimal &b);

    // Kept to `places` decimals (places may be negative: -2 rounds to hundreds).
    Decimal rounded(int places, Rounding mode = Rounding::HalfAwayFromZero) const;
    Decimal truncated(int places) const { return rounded(places, Rounding::Truncate); }
    // Integer part toward zero.
    Decimal integerPart() const { return truncated(0); }

    // Plain notation with no exponent and no trailing fraction zeros:
    // "1234.5", "-0.05", "1000000", "0", "NaN".
    QString toString() const;
    // Exactly `places` decimals after rounding half away from zero:
    // toFixed(2) of 1 is "1.00", of 0.125 is "0.13". A zero result has no sign.
    QString toFixed(int places) const;
    double toDouble() const; // NaN for NaN
    // The value rounded to `places` decimals and multiplied by 10^places, when
    // that fits in 64 bits: toScaled(1) of 1234.56 is 12346. Nothing for NaN
    // or an overflow.
    std::optional<qint64> toScaled(int places) const;

private:
    // Coefficient digits, most significant first, no leading zeros ("0" for
    // zero) and no trailing zeros (they move into the exponent).
    std::string m_digits = "0";
    int m_exponent = 0;
    bool m_negative = false;
    bool m_nan = false;

    void normalize();
    Decimal roundedToSignificant(int digits) const;
};

} // namespace mercavo
