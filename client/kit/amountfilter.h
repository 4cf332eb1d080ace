#pragma once
// The keystroke filter of amount boxes (prices, discounts, fees, credit
// limits): a box keeps only the longest leading part of its text that is
// digits, optionally a point and at most two digits, so "12.345" stays
// "12.34" and a text that does not begin with a digit becomes empty.
#include <QString>

class QLineEdit;

namespace mercavo {

QString clipAmount(const QString &text);
// Applies clipAmount to every edit the user makes in `edit`.
void keepAmount(QLineEdit *edit);

} // namespace mercavo
