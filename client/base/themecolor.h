#pragma once
// Recolouring the style sheet from the theme colour.
//
// A colour's cluster is twelve texts as they appear in style sheets: the bare
// hex colour ("409EFF"), the decimal channels ("64,158,255", used inside
// rgba()), its tints for 10 % … 90 % towards white ("#53a8ff" …), and its shade
// at 90 % of each channel. Swapping one cluster for another in a style sheet
// moves every derived colour along with the base colour.
#include <QString>
#include <QStringList>

namespace mercavo::theme {

// The widget kit's default colour, the one the base style sheet is drawn in.
inline QString defaultColor() { return QStringLiteral("#409EFF"); }
// The initial theme setting.
inline QString initialTheme() { return QStringLiteral("#1890ff"); }
// The colours offered by the theme picker, in order.
QStringList themeChoices();

// "#rrggbb" or "rrggbb" (any case) is a usable theme colour.
bool isThemeColor(const QString &color);

// The twelve-text cluster of a colour; empty for text that is no colour.
// Tints and the shade are written "#" + two lower-case hex digits per channel.
QStringList themeCluster(const QString &color);

// styleSheet with every text of `from` replaced, ignoring case, by the text at
// the same position of `to`, in one pass (a replacement is never replaced
// again). Unchanged when the clusters differ in size or are empty.
QString replaceCluster(const QString &styleSheet, const QStringList &from, const QStringList &to);

// Recolours a style sheet drawn in fromColor into toColor. Unchanged when
// either is no colour.
QString recolorStyleSheet(const QString &styleSheet, const QString &fromColor,
                          const QString &toColor);

} // namespace mercavo::theme
