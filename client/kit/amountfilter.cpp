/*
 * Trims amount text to digits plus at most two decimals, and applies this to user edits.
 */
#include "amountfilter.h"

#include <QLineEdit>

namespace mercavo {

namespace {
bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}
} // namespace

// For "12.345", i stops at 2 and j runs to 5, so "12.34" is returned. "12." is kept as it is, "1a"
// gives "1", and ".5" gives "".
QString clipAmount(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && isAsciiDigit(text.at(i)))
        ++i;
    if (i == 0)
        return {};
    if (i < text.size() && text.at(i) == u'.') {
        qsizetype j = i + 1;
        // j - i counts the characters after the point, so at most two decimal digits are taken.
        while (j < text.size() && j - i <= 2 && isAsciiDigit(text.at(j)))
            ++j;
        return text.left(j);
    }
    return text.left(i);
}

void keepAmount(QLineEdit *edit)
{
    // textEdited fires only for user edits, not for setText, so replacing the text here does not
    // re-enter this handler.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
        const QString kept = clipAmount(text);
        if (kept != text)
            edit->setText(kept);
    });
}

} // namespace mercavo
