#pragma once
// The interface's colours, by role.
//
// Every colour a page, a layout part or a kit widget shows comes from here:
// the theme colour the user picks (primary) and the colours derived from it
// (hover, light fills, pressed), the fixed status colours (success, warning,
// danger, info) with their light fills, the text greys, border greys, fills,
// backgrounds and the dark menu. Changing the theme colour recomputes the
// derived roles and tells every themed widget to restyle itself.
//
// In code: `Palette::current().color(ColorRole::Danger)` for painting, or a
// style sheet template whose `@role` words name roles, applied with
// `setThemedStyleSheet(widget, u"QLabel { color: @textSecondary; }")`: the
// widget is restyled at once and after every recolour.
#include <QColor>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class QWidget;

namespace mercavo {

enum class ColorRole {
    // The theme colour and what follows it.
    Primary, // buttons, links, active tab, focus borders
    PrimaryHover, // 20 % towards white: hovered primary buttons
    PrimaryLight, // 80 % towards white: disabled primary, soft marks
    PrimaryLighter, // 90 % towards white: hovered plain buttons, selected rows
    PrimaryDark, // 90 % of each channel: pressed
    PrimaryDeep, // 60 % of each channel: the far end of the sign-in gradient
    // Status colours, each with a border (80 % towards white) and a fill (90 %).
    Success,
    SuccessLight,
    SuccessLighter,
    Warning,
    WarningLight,
    WarningLighter,
    Danger,
    DangerSoft, // 60 % towards white: the error-log button's border
    DangerLight,
    DangerLighter,
    Info,
    InfoLight,
    InfoLighter,
    // Text.
    TextPrimary, // headings
    TextRegular, // body text
    TextSecondary, // hints, muted labels
    TextPlaceholder, // placeholders, disabled text
    TextOnColor, // text on a coloured ground
    // Borders, from the strongest.
    BorderBase,
    BorderLight,
    BorderLighter,
    BorderExtraLight,
    // Fills and grounds.
    FillBase, // tags, pager buttons
    FillLight, // disabled inputs, hovered list items, table header
    Surface, // cards, inputs, panels
    BackgroundPage, // behind the cards
    Mask, // half-transparent cover behind a drawer or the mobile menu
    // The dark side menu.
    MenuBackground,
    MenuSubBackground,
    MenuHover,
    MenuText,
    MenuActiveText, // follows the theme colour
    MenuOpenTitle,
    LogoBackground,
};

inline constexpr int colorRoleCount = int(ColorRole::LogoBackground) + 1;

class Palette {
public:
    // The palette of a theme colour. An invalid colour reads as defaultTheme().
    explicit Palette(const QColor &theme = defaultTheme());

    static QColor defaultTheme();

    QColor theme() const { return color(ColorRole::Primary); }
    QColor color(ColorRole role) const { return m_colors[size_t(role)]; }
    // As style sheets write it: "#rrggbb", or "rgba(r,g,b,a)" when translucent.
    QString css(ColorRole role) const;

    // The role whose template word is `name` ("primary", "textSecondary", …).
    static std::optional<ColorRole> roleNamed(QStringView name);
    static QString roleName(ColorRole role);

    // The template with every `@name` of a role replaced by its colour. Other
    // `@words` stay as they are.
    QString fill(const QString &styleTemplate) const;

    // The palette the interface is drawn in.
    static const Palette &current();
    // Recolours the interface: the current palette becomes that of `theme`
    // and changed() is emitted (nothing happens when the theme is the same).
    static void setCurrentTheme(const QColor &theme);

private:
    std::array<QColor, colorRoleCount> m_colors;
};

// Emits changed() after the current palette was recoloured.
class PaletteNotifier : public QObject {
    Q_OBJECT
public:
    static PaletteNotifier *instance();
Q_SIGNALS:
    void changed();
};

// Gives `widget` the style sheet `styleTemplate` filled from the current
// palette, and fills it again after every recolour while the widget lives.
// Calling it again replaces the template.
void setThemedStyleSheet(QWidget *widget, const QString &styleTemplate);

// Runs `apply` now and after every recolour while `context` lives: for widgets
// that paint with palette colours or hold tinted icons.
void onPaletteChanged(QObject *context, std::function<void()> apply);

} // namespace mercavo
