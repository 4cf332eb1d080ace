#pragma once
// The interface's icons: line drawings from the bundled SVG set
// (assets/icons/element-plus, compiled in), painted in any colour. Names are
// the set's file names without ".svg": "arrow-down", "search", "setting", …
#include "client/kit/palette.h"

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace mercavo {

// The icon's resource path (":/mercavo/icons/<name>.svg", for style sheets).
QString iconPath(const QString &name);
// Whether the set holds an icon of this name.
bool hasIcon(const QString &name);

// The icon filled with `color`, `px` logical pixels square at `dpr` device
// pixels per pixel. An unknown name gives a transparent pixmap of that size,
// so whatever shows it keeps its place.
QPixmap iconPixmap(const QString &name, const QColor &color, int px = 16, qreal dpr = 2.0);
QIcon icon(const QString &name, const QColor &color, int px = 16);
// In a palette role's colour of the moment.
QIcon icon(const QString &name, ColorRole role, int px = 16);

} // namespace mercavo
