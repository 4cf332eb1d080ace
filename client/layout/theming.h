#pragma once
// The application's look: the widget kit's style sheet in a size and theme
// colour. A later change of the theme colour (Palette::setCurrentTheme)
// restyles the application and every themed widget by itself.
#include <QString>

namespace mercavo {

// Makes `theme` the palette's theme colour and gives the application the
// kit's sheet in `size`. A theme that is no colour leaves the palette alone.
void applyKitStyle(const QString &theme, const QString &size);

} // namespace mercavo
