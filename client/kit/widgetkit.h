#pragma once

#include "client/kit/palette.h"

#include <QColor>
#include <QString>

class QWidget;

namespace mercavo {

// Shared look of every widget in the kit: one style sheet built from the
// palette (client/kit/palette.h) and the component size.
namespace WidgetKit {

// Component size chosen in the top bar; "default" is the largest control.
enum class Size { Default, Medium, Small, Mini };

// "default", "medium", "small", "mini"; anything else reads as Medium.
Size sizeFromName(const QString &name);
QString sizeName(Size size);

// Height in pixels of a one-line control (input, button, drop-down).
int controlHeight(Size size);
int fontPixelSize(Size size);

// The colour moved towards white by `amount` (0 = unchanged, 1 = white).
QColor tint(const QColor &color, double amount);
// The colour darkened to `factor` of each channel.
QColor shade(const QColor &color, double factor);

// Style sheet for an application or a window: buttons by their "type"
// property ("primary", "danger", "text"), inputs with an "invalid" state,
// form error labels, toasts, pager, drawer, tree; in the palette's colours.
QString styleSheet(Size size = Size::Medium, const Palette &palette = Palette::current());

// Gives the application the kit's style sheet in `size`, and gives it again
// in the new colours after every recolour of the palette.
void installStyleSheet(Size size);

// Marks a button with a kit type ("primary", "danger", "success", "text") so
// the style sheet paints it; re-polishes the button.
void setButtonType(QWidget *button, const QString &type);

} // namespace WidgetKit
} // namespace mercavo
