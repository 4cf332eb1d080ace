/*
 * Writes JSON text straight into a byte array, one piece at a time: strings, numbers, keys and any
 * QJsonValue. It also checks whether a run of bytes forms one well-formed JSON document. The
 * writers add no separators, so callers write commas and braces themselves, and appendKey expects
 * a value to follow it. The check reads the text once with a recursive reader that keeps only a
 * position.
 */
#include "server/domain/jsontext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>

namespace mercavo::server::jsontext {

void appendString(QByteArray &out, QStringView text)
{
    // Escaping works byte by byte over the UTF-8. Multibyte characters pass through unchanged;
    // only the quote, the backslash and bytes below 0x20 are rewritten.
    static constexpr char kHex[] = "0123456789abcdef";
    const QByteArray utf8 = text.toUtf8();
    out.reserve(out.size() + utf8.size() + 2);
    out.append('"');
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out.append("\\\"", 2);
            break;
        case '\\':
            out.append("\\\\", 2);
            break;
        case '\b':
            out.append("\\b", 2);
            break;
        case '\f':
            out.append("\\f", 2);
            break;
        case '\n':
            out.append("\\n", 2);
            break;
        case '\r':
            out.append("\\r", 2);
            break;
        case '\t':
            out.append("\\t", 2);
            break;
        default:
            if (c < 0x20) {
                const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
                out.append(esc, 6);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

void appendInteger(QByteArray &out, qint64 value)
{
    out.append(QByteArray::number(value));
}

void appendDouble(QByteArray &out, double value)
{
    // JSON has no NaN or infinity, so those values are written as null.
    if (!std::isfinite(value)) {
        out.append("null", 4);
        return;
    }
    // Uses the shortest form that reads back as the same double, so 0.1 is written rather than
    // 0.10000000000000001.
    out.append(QByteArray::number(value, 'g', QLocale::FloatingPointShortest));
}

void appendValue(QByteArray &out, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out.append("null", 4);
        break;
    case QJsonValue::Bool:
        out.append(value.toBool() ? "true" : "false");
        break;
    case QJsonValue::Double: {
        // Whole numbers as integers (an integer beyond 2^53 keeps its digits).
        constexpr qint64 kNone = std::numeric_limits<qint64>::min();
        // toInteger gives kNone unless the double is a whole number that fits in qint64, so 3.0 is
        // written as 3 and 2.5 as 2.5.
        const qint64 whole = value.toInteger(kNone);
        if (whole != kNone)
            appendInteger(out, whole);
        else
            appendDouble(out, value.toDouble());
    } break;
    case QJsonValue::String:
        appendString(out, value.toString());
        break;
    case QJsonValue::Array:
        // QJsonDocument serializes arrays and objects in compact form, with no blanks or trailing
        // newline.
        out.append(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
        break;
    case QJsonValue::Object:
        out.append(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
        break;
    }
}

void appendKey(QByteArray &out, QStringView key)
{
    appendString(out, key);
    out.append(':');
}

namespace {

// A recursive-descent check of RFC 8259 JSON over `t` from `i`; it moves `i`
// past the value it read and allocates nothing.
class Checker {
public:
    explicit Checker(QByteArrayView t)
        : m_t(t)
    { }

    bool document()
    {
        blanks();
        // Only an array or an object is accepted at the top level, so a bare string or number is
        // refused; after the value, only blanks may follow.
        if (m_i >= m_t.size() || (m_t[m_i] != '[' && m_t[m_i] != '{'))
            return false;
        if (!value(0))
            return false;
        blanks();
        return m_i == m_t.size();
    }

private:
    // The top container is depth 0, so at most 64 levels of nested arrays and objects are
    // accepted, which keeps the recursion bounded.
    static constexpr int kMaxDepth = 64;

    bool at(char c) const { return m_i < m_t.size() && m_t[m_i] == c; }
    void blanks()
    {
        while (m_i < m_t.size() && (m_t[m_i] == ' ' || m_t[m_i] == '\n' || m_t[m_i] == '\r' || m_t[m_i] == '\t'))
            ++m_i;
    }
    bool digits()
    {
        const qsizetype from = m_i;
        while (m_i < m_t.size() && m_t[m_i] >= '0' && m_t[m_i] <= '9')
            ++m_i;
        return m_i > from;
    }
    bool literal(const char *word)
    {
        // Advances past each matching byte; a mismatch or the end of the text returns false,
        // leaving m_i where it stopped.
        for (; *word; ++word, ++m_i)
            if (!at(*word))
                return false;
        return true;
    }
    bool number()
    {
        if (at('-'))
            ++m_i;
        // A leading zero ends the integer part, so in 01 the 1 is left unread and the enclosing
        // container then fails on it.
        if (at('0'))
            ++m_i;
        else if (!digits())
            return false;
        if (at('.')) {
            ++m_i;
            if (!digits())
                return false;
        }
        if (at('e') || at('E')) {
            ++m_i;
            if (at('+') || at('-'))
                ++m_i;
            if (!digits())
                return false;
        }
        return true;
    }
    bool string()
    {
        ++m_i; // the opening quote
        while (m_i < m_t.size()) {
            const auto c = static_cast<unsigned char>(m_t[m_i++]);
            if (c == '"')
                return true;
            // Raw control bytes cannot appear inside a string; they must be escaped.
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (m_i >= m_t.size())
                    return false;
                const char e = m_t[m_i++];
                if (e == 'u') {
                    for (int k = 0; k < 4; ++k, ++m_i)
                        if (m_i >= m_t.size() || !std::isxdigit(static_cast<unsigned char>(m_t[m_i])))
                            return false;
                } else if (!std::strchr("\"\\/bfnrt", e) || e == 0) {
                    return false;
                }
            }
        }
        return false;
    }
    bool value(int depth)
    {
        blanks();
        if (m_i >= m_t.size())
            return false;
        switch (m_t[m_i]) {
        case '"':
            return string();
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        case '[':
        case '{': {
            if (depth >= kMaxDepth)
                return false;
            const bool object = m_t[m_i] == '{';
            const char close = object ? '}' : ']';
            ++m_i;
            blanks();
            // Empty container: without this check, the loop below would demand a member and refuse
            // [] and {}.
            if (at(close)) {
                ++m_i;
                return true;
            }
            for (;;) {
                if (object) {
                    blanks();
                    // After a comma another member is required, so a trailing comma as in {"a":1,}
                    // is refused.
                    if (!at('"') || !string())
                        return false;
                    blanks();
                    if (!at(':'))
                        return false;
                    ++m_i;
                }
                if (!value(depth + 1))
                    return false;
                blanks();
                if (at(',')) {
                    ++m_i;
                    continue;
                }
                if (at(close)) {
                    ++m_i;
                    return true;
                }
                return false;
            }
        }
        default:
            // Any other first byte must start a number; a letter or a stray closing bracket fails
            // there because no digits follow.
            return number();
        }
    }

    QByteArrayView m_t;
    qsizetype m_i = 0;
};

} // namespace

bool isDocument(QByteArrayView text)
{
    return Checker(text).document();
}

} // namespace mercavo::server::jsontext
