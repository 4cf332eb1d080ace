/*
 * Derives a full set of colour roles from one theme colour and fills stylesheet templates with
 * them. The constructor computes tints and shades of the primary colour from the theme, status
 * colours and their tints from fixed values, and fixed text, border, fill and menu colours. fill()
 * replaces @word with the css() of the named role. setCurrentTheme() replaces a single
 * process-wide palette and then emits PaletteNotifier::changed. setThemedStyleSheet() and
 * onPaletteChanged() hang widgets and callbacks on that signal so they reapply.
 */
#include "client/kit/palette.h"

#include <QRegularExpression>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

// Template words, in the order of ColorRole.
constexpr std::array<const char16_t *, colorRoleCount> roleNames{
    u"primary",
    u"primaryHover",
    u"primaryLight",
    u"primaryLighter",
    u"primaryDark",
    u"primaryDeep",
    u"success",
    u"successLight",
    u"successLighter",
    u"warning",
    u"warningLight",
    u"warningLighter",
    u"danger",
    u"dangerSoft",
    u"dangerLight",
    u"dangerLighter",
    u"info",
    u"infoLight",
    u"infoLighter",
    u"textPrimary",
    u"textRegular",
    u"textSecondary",
    u"textPlaceholder",
    u"textOnColor",
    u"borderBase",
    u"borderLight",
    u"borderLighter",
    u"borderExtraLight",
    u"fillBase",
    u"fillLight",
    u"surface",
    u"backgroundPage",
    u"mask",
    u"menuBackground",
    u"menuSubBackground",
    u"menuHover",
    u"menuText",
    u"menuActiveText",
    u"menuOpenTitle",
    u"logoBackground",
};

// Towards white by `amount`, each channel rounded half up.
QColor towardsWhite(const QColor &c, double amount)
{
    // Each channel moves `amount` of its distance to 255. For example, 24 at 0.8 gives 24 + 0.8 ×
    // 231 = 208.8, which rounds to 209.
    auto up = [amount](int v) { return std::clamp(int(std::floor(v + amount * (255 - v) + 0.5)), 0, 255); };
    return QColor(up(c.red()), up(c.green()), up(c.blue()));
}

QColor darker(const QColor &c, double factor)
{
    // Each channel is scaled by `factor` and rounded half up. For example, 144 at 0.9 gives 129.6,
    // which becomes 130.
    auto down = [factor](int v) { return std::clamp(int(std::floor(v * factor + 0.5)), 0, 255); };
    return QColor(down(c.red()), down(c.green()), down(c.blue()));
}

Palette &currentPalette()
{
    static Palette palette;
    return palette;
}

} // namespace

QColor Palette::defaultTheme()
{
    return QColor(0x18, 0x90, 0xff);
}

Palette::Palette(const QColor &theme)
{
    // QColor(theme.rgb()) drops the alpha, so the primary colour is always opaque. An invalid
    // theme falls back to the default.
    const QColor primary = theme.isValid() ? QColor(theme.rgb()) : defaultTheme();
    auto set = [this](ColorRole role, const QColor &c) { m_colors[size_t(role)] = c; };

    set(ColorRole::Primary, primary);
    set(ColorRole::PrimaryHover, towardsWhite(primary, 0.2));
    set(ColorRole::PrimaryLight, towardsWhite(primary, 0.8));
    set(ColorRole::PrimaryLighter, towardsWhite(primary, 0.9));
    set(ColorRole::PrimaryDark, darker(primary, 0.9));
    set(ColorRole::PrimaryDeep, darker(primary, 0.6));

    const auto status = [&](ColorRole base, ColorRole light, ColorRole lighter, QRgb rgb) {
        const QColor c = QColor::fromRgb(rgb);
        set(base, c);
        set(light, towardsWhite(c, 0.8));
        set(lighter, towardsWhite(c, 0.9));
    };
    status(ColorRole::Success, ColorRole::SuccessLight, ColorRole::SuccessLighter, 0x67c23a);
    status(ColorRole::Warning, ColorRole::WarningLight, ColorRole::WarningLighter, 0xe6a23c);
    status(ColorRole::Danger, ColorRole::DangerLight, ColorRole::DangerLighter, 0xf56c6c);
    // These status colours are set before DangerSoft, which reads the Danger colour through
    // color().
    status(ColorRole::Info, ColorRole::InfoLight, ColorRole::InfoLighter, 0x909399);
    set(ColorRole::DangerSoft, towardsWhite(color(ColorRole::Danger), 0.6));

    set(ColorRole::TextPrimary, QColor::fromRgb(0x303133));
    set(ColorRole::TextRegular, QColor::fromRgb(0x606266));
    set(ColorRole::TextSecondary, QColor::fromRgb(0x909399));
    set(ColorRole::TextPlaceholder, QColor::fromRgb(0xc0c4cc));
    set(ColorRole::TextOnColor, QColor::fromRgb(0xffffff));

    set(ColorRole::BorderBase, QColor::fromRgb(0xdcdfe6));
    set(ColorRole::BorderLight, QColor::fromRgb(0xe4e7ed));
    set(ColorRole::BorderLighter, QColor::fromRgb(0xebeef5));
    set(ColorRole::BorderExtraLight, QColor::fromRgb(0xf2f6fc));

    set(ColorRole::FillBase, QColor::fromRgb(0xf4f4f5));
    set(ColorRole::FillLight, QColor::fromRgb(0xf5f7fa));
    set(ColorRole::Surface, QColor::fromRgb(0xffffff));
    set(ColorRole::BackgroundPage, QColor::fromRgb(0xf0f2f5));
    set(ColorRole::Mask, QColor(0, 0, 0, 77));

    set(ColorRole::MenuBackground, QColor::fromRgb(0x232c37));
    set(ColorRole::MenuSubBackground, QColor::fromRgb(0x1b222b));
    set(ColorRole::MenuHover, QColor::fromRgb(0x151b22));
    set(ColorRole::MenuText, QColor::fromRgb(0xbfcbd9));
    set(ColorRole::MenuActiveText, primary);
    set(ColorRole::MenuOpenTitle, QColor::fromRgb(0xf4f4f5));
    set(ColorRole::LogoBackground, QColor::fromRgb(0x1f2630));
}

QString Palette::css(ColorRole role) const
{
    const QColor c = color(role);
    // Opaque colours give #rrggbb. Others give rgba with the alpha as a fraction to two places, so
    // Mask (alpha 77) becomes rgba(0,0,0,0.30).
    if (c.alpha() == 255)
        return c.name();
    return u"rgba(%1,%2,%3,%4)"_s.arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF(), 0, 'f', 2);
}

std::optional<ColorRole> Palette::roleNamed(QStringView name)
{
    // The match is exact and case-sensitive against roleNames. An unknown word gives nullopt.
    for (int i = 0; i < colorRoleCount; ++i)
        if (name == QStringView(roleNames[size_t(i)]))
            return ColorRole(i);
    return std::nullopt;
}

QString Palette::roleName(ColorRole role)
{
    return QString::fromUtf16(roleNames[size_t(role)]);
}

QString Palette::fill(const QString &styleTemplate) const
{
    // The match takes the longest run of letters and digits, so @primaryHover is one role and
    // never "primary" followed by "Hover", and "@danger;" stops at the semicolon.
    static const QRegularExpression word(u"@([A-Za-z][A-Za-z0-9]*)"_s);
    QString out;
    out.reserve(styleTemplate.size());
    qsizetype last = 0;
    auto it = word.globalMatch(styleTemplate);
    while (it.hasNext()) {
        const auto m = it.next();
        const auto role = roleNamed(m.capturedView(1));
        // Unknown words are skipped without moving `last`, so they are later copied into the
        // output as written. For example, "@foo" stays "@foo".
        if (!role)
            continue;
        out += QStringView(styleTemplate).mid(last, m.capturedStart() - last);
        out += css(*role);
        last = m.capturedEnd();
    }
    out += QStringView(styleTemplate).mid(last);
    return out;
}

const Palette &Palette::current()
{
    return currentPalette();
}

void Palette::setCurrentTheme(const QColor &theme)
{
    // A colour equal to the current theme, with alpha ignored, changes nothing and emits nothing.
    if (!theme.isValid() || QColor(theme.rgb()) == currentPalette().theme())
        return;
    // This assigns into the one static palette, so references returned by current() stay valid and
    // read the new colours.
    currentPalette() = Palette(theme);
    Q_EMIT PaletteNotifier::instance()->changed();
}

PaletteNotifier *PaletteNotifier::instance()
{
    static PaletteNotifier notifier;
    return &notifier;
}

namespace {
constexpr auto templateProperty = "mercavoThemedStyleSheet";
}

void setThemedStyleSheet(QWidget *widget, const QString &styleTemplate)
{
    // Only the first call for a widget connects. Later calls just replace the stored template,
    // which the single connection reads on each change. The connection uses the widget as context,
    // so it ends when the widget is destroyed.
    const bool watching = widget->property(templateProperty).isValid();
    widget->setProperty(templateProperty, styleTemplate);
    widget->setStyleSheet(Palette::current().fill(styleTemplate));
    if (watching)
        return;
    QObject::connect(PaletteNotifier::instance(), &PaletteNotifier::changed, widget,
        [widget] { widget->setStyleSheet(Palette::current().fill(widget->property(templateProperty).toString())); });
}

void onPaletteChanged(QObject *context, std::function<void()> apply)
{
    // `apply` runs once now and again on every palette change until `context` is destroyed.
    apply();
    QObject::connect(PaletteNotifier::instance(), &PaletteNotifier::changed, context, std::move(apply));
}

} // namespace mercavo
