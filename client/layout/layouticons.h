#pragma once
// The layout's icons under the names the routes and the top bar use
// ("el-icon-…" names and sprite names such as "bug" or "fullscreen"), drawn
// from the kit's SVG set in any colour. An unknown name gives an empty square,
// so a menu entry never loses its place.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace mercavo {

// The set's icon for a layout name; empty when there is none.
QString layoutIconFile(const QString &name);
// Whether a name has an icon of its own.
bool hasLayoutIcon(const QString &name);
QPixmap layoutPixmap(const QString &name, const QColor &color, int px = 16, qreal dpr = 2.0);
QIcon layoutIcon(const QString &name, const QColor &color, int px = 16);

} // namespace mercavo
