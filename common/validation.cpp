/*
 * Implements the field validators of mercavo::rules. Each returns an empty verdict when the value
 * passes and otherwise a message to show, stopping at the first failure. Lengths are QString
 * sizes, so they count UTF-16 code units, and a character outside the BMP counts as two. Names are
 * measured after trimming; passwords and maxLength values are measured as given.
 */
#include "common/validation.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::rules {

bool hasHiddenCharacters(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        // A valid surrogate pair is combined into one code point so that its own category is
        // checked. A lone half keeps its surrogate value and hits Other_Surrogate.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        // Controls such as tab and newline count as hidden, as do format characters and the line
        // and paragraph separators.
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate: // a half pair
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            break;
        }
    }
    return false;
}

Verdict companyName(const QString &name)
{
    const qsizetype n = name.trimmed().size();
    if (n == 0)
        return u"请输入企业名称"_s;
    if (n < 2 || n > 64)
        return u"企业名称长度在 2 到 64 个字符"_s;
    // The check runs on the untrimmed name, so a trailing newline is rejected here even though
    // trimming left it out of the length.
    if (hasHiddenCharacters(name))
        return u"企业名称不能包含控制字符或不可见字符"_s;
    return std::nullopt;
}

Verdict personName(const QString &name, const QString &label)
{
    const QString t = name.trimmed();
    if (t.isEmpty())
        return u"请输入"_s + label;
    if (t.size() > 64)
        return label + u"不能超过 64 个字符"_s;
    // Here the trimmed text is checked, so leading or trailing tabs and newlines are dropped
    // rather than rejected.
    if (hasHiddenCharacters(t))
        return label + u"不能包含控制字符或不可见字符"_s;
    return std::nullopt;
}

Verdict username(const QString &name)
{
    const QString t = name.trimmed();
    if (t.isEmpty())
        return u"请输入用户名"_s;
    if (t.size() > 64)
        return u"用户名不能超过 64 个字符"_s;
    for (QChar c : t) {
        // Any inner whitespace, tab included, returns the space message before the
        // hidden-character check is reached.
        if (c.isSpace())
            return u"用户名不能包含空格"_s;
    }
    if (hasHiddenCharacters(t))
        return u"用户名不能包含控制字符或不可见字符"_s;
    return std::nullopt;
}

Verdict newPassword(const QString &password)
{
    // The password is not trimmed, so spaces count toward the 8 to 128 limits.
    if (password.size() < 8)
        return u"密码至少 8 个字符"_s;
    if (password.size() > 128)
        return u"密码不能超过 128 个字符"_s;
    return std::nullopt;
}

Verdict maxLength(const QString &value, int max, const QString &label)
{
    if (value.size() > max)
        return label + u"不能超过 "_s + QString::number(max) + u" 个字符"_s;
    return std::nullopt;
}

Verdict required(const QString &value, const QString &label)
{
    if (value.trimmed().isEmpty())
        return u"请输入"_s + label;
    return std::nullopt;
}

Verdict nameBetween(const QString &value, int min, int max, const QString &missing)
{
    const qsizetype n = value.trimmed().size();
    if (n == 0)
        return missing;
    // This message gives only the bounds; missing is returned only for an empty value.
    if (n < min || n > max)
        return u"长度在 "_s + QString::number(min) + u" 到 "_s + QString::number(max) + u" 个字符"_s;
    return std::nullopt;
}

} // namespace mercavo::rules
