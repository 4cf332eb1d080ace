#include "server/http/requestrules.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::requestrules {

namespace {

bool needsEscape(char32_t c)
{
    if (c <= 0x20 || c == 0x7f || c == u'\\')
        return true;
    const QChar::Category cat = QChar::category(c);
    return cat == QChar::Other_Control || cat == QChar::Other_Format || cat == QChar::Separator_Line
        || cat == QChar::Separator_Paragraph || cat == QChar::Other_Surrogate || cat == QChar::Other_NotAssigned;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

QString logField(QStringView text, qsizetype maxChars)
{
    QString out;
    out.reserve(qMin(text.size(), maxChars) + 8);
    qsizetype kept = 0;
    for (auto it = text.begin(); it != text.end(); ++it) {
        if (kept == maxChars) {
            out += u'…';
            break;
        }
        const auto first = it;
        char32_t c = it->unicode();
        if (it->isHighSurrogate() && it + 1 != text.end() && (it + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        ++kept;
        if (!needsEscape(c)) {
            out += QStringView(first, it + 1);
        } else if (c < 0x80) {
            out += u"\\x"_s + QString::number(uint(c), 16).rightJustified(2, u'0');
        } else {
            out += u"\\u{"_s + QString::number(uint(c), 16) + u'}';
        }
    }
    return out;
}

bool isJsonContentType(std::string_view contentType)
{
    const size_t semi = contentType.find(';');
    return equalsNoCase(trimmed(contentType.substr(0, semi)), "application/json");
}

BodyVerdict bodyVerdict(std::string_view contentType, bool bodyEmpty, bool routeTakesParameters)
{
    if (bodyEmpty && !routeTakesParameters)
        return BodyVerdict::Empty;
    if (!isJsonContentType(contentType))
        return BodyVerdict::Refuse;
    return bodyEmpty ? BodyVerdict::Empty : BodyVerdict::Parse;
}

QString authorizationCredential(std::string_view header)
{
    constexpr size_t kMax = 1024;
    header = trimmed(header);
    if (header.empty())
        return {};
    constexpr std::string_view scheme = "bearer";
    if (header.size() >= scheme.size() && equalsNoCase(header.substr(0, scheme.size()), scheme)) {
        const std::string_view rest = header.substr(scheme.size());
        if (rest.empty())
            return {};
        if (rest.front() == ' ' || rest.front() == '\t')
            return QString::fromUtf8(trimmed(rest).substr(0, kMax));
    }
    // Another scheme, or a bare value: marked so that it never equals a token.
    return u'?' + QString::fromUtf8(header.substr(0, kMax - 1));
}

} // namespace mercavo::server::requestrules
