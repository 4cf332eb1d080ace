#pragma once
// Field rules shared by the client's forms and the back end: each returns the
// message to show, or nothing when the value is acceptable. The server calls
// the same rules again, so a form can never let through what the server refuses.
#include <QString>
#include <optional>

namespace mercavo::rules {

using Verdict = std::optional<QString>;

// Names that people read (companies, users, members) refuse control and
// format characters: line breaks, invisible marks and right-to-left overrides
// would make one name look like another or rearrange the text around it.
bool hasHiddenCharacters(QStringView text);

Verdict companyName(const QString &name);      // 2 to 64 characters after trimming
Verdict username(const QString &name);         // 1 to 64 characters, no blanks inside
Verdict personName(const QString &name, const QString &label); // required, up to 64 characters
Verdict newPassword(const QString &password);  // at least 8 characters
Verdict maxLength(const QString &value, int max, const QString &label);
Verdict required(const QString &value, const QString &label);
// A name the user types: `missing` when blank, else min..max characters after trimming.
Verdict nameBetween(const QString &value, int min, int max, const QString &missing);

} // namespace mercavo::rules
