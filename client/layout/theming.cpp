/*
 * Sets the palette colour when the theme text is a colour, adding a missing '#' ("1a2b3c" becomes
 * "#1a2b3c"), then installs the kit sheet for the named size.
 */
#include "client/layout/theming.h"

#include "client/base/themecolor.h"
#include "client/kit/palette.h"
#include "client/kit/widgetkit.h"

namespace mercavo {

void applyKitStyle(const QString &theme, const QString &size)
{
    if (theme::isThemeColor(theme)) {
        const QString hex = theme.trimmed();
        Palette::setCurrentTheme(QColor(hex.startsWith(u'#') ? hex : u'#' + hex));
    }
    WidgetKit::installStyleSheet(WidgetKit::sizeFromName(size));
}

} // namespace mercavo
