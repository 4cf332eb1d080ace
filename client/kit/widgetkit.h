#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace mercavo {

// Shared look of every widget in the kit: one style sheet built from the theme
// colour and the component size, plus the few fixed colours the layout uses.
namespace WidgetKit {

// Component size chosen in the top bar; "default" is the largest control.
enum class Size { Default, Medium, Small, Mini };

inline constexpr auto defaultTheme = "#1890ff";
inline constexpr auto menuBackground = "#232c37";
inline constexpr auto menuText = "#bfcbd9";
inline constexpr auto menuActiveText = "#1890ff";

inline constexpr auto successColor = "#67c23a";
inline constexpr auto warningColor = "#e6a23c";
inline constexpr auto dangerColor = "#f56c6c";
inline constexpr auto infoColor = "#909399";
inline constexpr auto borderColor = "#dcdfe6";
inline constexpr auto textColor = "#606266";
inline constexpr auto placeholderColor = "#c0c4cc";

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
// form error labels, toasts, pager, drawer, tree.
QString styleSheet(const QColor &theme = QColor(QLatin1String(defaultTheme)),
                   Size size = Size::Medium);

// Marks a button with a kit type ("primary", "danger", "success", "text") so
// the style sheet paints it; re-polishes the button.
void setButtonType(QWidget *button, const QString &type);

} // namespace WidgetKit
} // namespace mercavo
