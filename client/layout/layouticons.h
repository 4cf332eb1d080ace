#pragma once
// The small line icons of the layout: the menu icons named by the routes
// ("el-icon-…" names and sprite names such as "bug" or "fullscreen") and the
// top bar's own. Drawn in code so they take any colour; an unknown name gives
// a plain dot rather than nothing, so a menu entry never loses its place.
#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace mercavo {

// Whether a name has a drawing of its own.
bool hasLayoutIcon(const QString &name);
QPixmap layoutPixmap(const QString &name, const QColor &color, int px = 16, qreal dpr = 2.0);
QIcon layoutIcon(const QString &name, const QColor &color, int px = 16);

} // namespace mercavo
