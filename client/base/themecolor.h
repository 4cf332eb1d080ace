#pragma once
// Theme colours: the initial setting, the picker's choices, and which texts
// are usable theme colours. The colours derived from a theme colour are the
// palette's (client/kit/palette.h).
#include <QString>
#include <QStringList>

namespace mercavo::theme {

// The initial theme setting.
inline QString initialTheme()
{
    return QStringLiteral("#1890ff");
}
// The colours offered by the theme picker, in order.
QStringList themeChoices();

// "#rrggbb" or "rrggbb" (any case) is a usable theme colour.
bool isThemeColor(const QString &color);

} // namespace mercavo::theme
