#pragma once

#include <QRegularExpression>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

namespace mercavo {

// A validation rule: nothing for an acceptable value, else the message to
// show. Rules are pure, so the same ones can check a value anywhere.
struct FormRule
{
    std::function<std::optional<QString>(const QVariant &)> check;
    // Set by formrules::required(); a form marks such a field's label with "*".
    bool isRequired = false;

    std::optional<QString> operator()(const QVariant &value) const
    {
        return check ? check(value) : std::nullopt;
    }
};

namespace formrules {

// True for an absent value, an empty or blank text, or an empty list.
bool isEmptyValue(const QVariant &value);

// Fails on an empty value. Every other rule lets an empty value pass, so an
// optional field is only checked once something is filled in.
FormRule required(const QString &message);
// Length in characters of the text, inclusive bounds; max < 0 means no upper bound.
FormRule length(int min, int max, const QString &message);
// The whole text must match the pattern.
FormRule pattern(const QRegularExpression &re, const QString &message);
// A number (text or numeric value) within the bounds.
FormRule range(double min, double max, const QString &message);
// A rule of the caller's own, also run on empty values.
FormRule custom(std::function<std::optional<QString>(const QVariant &)> check);
// Wraps a text rule (such as the shared ones in common/validation.h).
FormRule fromText(std::function<std::optional<QString>(const QString &)> check);

} // namespace formrules

// The first failing rule's message, or nothing.
std::optional<QString> checkRules(const QList<FormRule> &ruleList, const QVariant &value);

} // namespace mercavo
