/*
 * Builds the validation rules that forms run. Each factory returns a FormRule wrapping a lambda
 * that yields a message on failure. checkRules() runs a list in order and returns the first
 * message. The rules from length(), pattern() and range() let an empty value pass, with
 * isEmptyValue() deciding emptiness. required() is the only factory that sets isRequired.
 */
#include "formrules.h"

#include <QStringList>

namespace mercavo {

namespace formrules {

bool isEmptyValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return true;
    // Numbers, booleans and other types are never empty, so QVariant(0) counts as filled in.
    switch (value.typeId()) {
    case QMetaType::QString: return value.toString().trimmed().isEmpty();
    case QMetaType::QStringList: return value.toStringList().isEmpty();
    case QMetaType::QVariantList: return value.toList().isEmpty();
    default: return false;
    }
}

FormRule required(const QString &message)
{
    return {[message](const QVariant &v) -> std::optional<QString> {
                if (isEmptyValue(v))
                    return message;
                return std::nullopt;
            },
            true};
}

FormRule length(int min, int max, const QString &message)
{
    return FormRule{[=](const QVariant &v) -> std::optional<QString> {
        if (isEmptyValue(v))
            return std::nullopt;
        // Counts the text's UTF-16 units: with min 2 and max -1, "a" fails and "abc" passes.
        const qsizetype n = v.toString().size();
        if (n < min || (max >= 0 && n > max))
            return message;
        return std::nullopt;
    }};
}

FormRule pattern(const QRegularExpression &re, const QString &message)
{
    // Built once, outside the lambda. Anchoring makes the whole text match, so a digits-only
    // pattern rejects "12a".
    const QRegularExpression whole(QRegularExpression::anchoredPattern(re.pattern()),
                                   re.patternOptions());
    return FormRule{[whole, message](const QVariant &v) -> std::optional<QString> {
        if (isEmptyValue(v))
            return std::nullopt;
        if (!whole.match(v.toString()).hasMatch())
            return message;
        return std::nullopt;
    }};
}

FormRule range(double min, double max, const QString &message)
{
    return FormRule{[=](const QVariant &v) -> std::optional<QString> {
        if (isEmptyValue(v))
            return std::nullopt;
        bool ok = false;
        // Read through text so that both numeric values and typed strings work; "12abc" does not
        // parse and returns the message.
        const double d = v.toString().trimmed().toDouble(&ok);
        if (!ok || d < min || d > max)
            return message;
        return std::nullopt;
    }};
}

FormRule custom(std::function<std::optional<QString>(const QVariant &)> check)
{
    return {std::move(check), false};
}

FormRule fromText(std::function<std::optional<QString>(const QString &)> check)
{
    return {[check = std::move(check)](const QVariant &v) { return check(v.toString()); },
            false};
}

} // namespace formrules

std::optional<QString> checkRules(const QList<FormRule> &ruleList, const QVariant &value)
{
    // Order matters: an empty list passes, and a rule placed earlier reports before any later one.
    for (const FormRule &rule : ruleList)
        if (auto message = rule(value))
                return message;
    return std::nullopt;
}

} // namespace mercavo
