/*
 * Builds the settings panel body: a heading, a theme colour picker and three switches that write
 * their values into the store's settings. Store changes flow back through refresh(), which sets
 * every control with its signals blocked so syncing never writes back into the store. SwitchButton
 * is a checkable button painted as a pill with a sliding knob.
 */
#include "client/layout/settings.h"

#include "client/base/themecolor.h"
#include "client/kit/colorpicker.h"
#include "client/kit/palette.h"
#include "client/kit/toast.h"
#include "client/state/store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

SwitchButton::SwitchButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Fixing the widget to its own size hint stops layouts from stretching the pill.
    setFixedSize(sizeHint());
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const Palette &palette = Palette::current();
    p.setBrush(palette.color(isChecked() ? ColorRole::Primary : ColorRole::BorderBase));
    // The half-pixel inset keeps the antialiased edge inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setBrush(palette.color(ColorRole::Surface));
    // The knob is the height minus 4 with a 2-pixel margin; for a height of 20 it is 16 across, at
    // left+2 when off and right-18 when on.
    const qreal d = r.height() - 4;
    const qreal x = isChecked() ? r.right() - 2 - d : r.left() + 2;
    p.drawEllipse(QRectF(x, r.top() + 2, d, d));
}

Settings::Settings(AppContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
{
    setObjectName(u"settings"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(0);
    auto *heading = new QLabel(u"系统设置"_s, this);
    setThemedStyleSheet(heading, u"font-size:15px;font-weight:bold;color:@textPrimary;"_s);
    col->addWidget(heading);
    col->addSpacing(12);

    auto *themeRow = new QHBoxLayout;
    auto *themeLabel = new QLabel(u"主题颜色"_s, this);
    setThemedStyleSheet(themeLabel, u"color:@textRegular;font-size:14px;"_s);
    m_theme = new ColorPicker(this);
    m_theme->setObjectName(u"themePicker"_s);
    m_theme->setPresets(theme::themeChoices());
    m_theme->setColor(m_ctx.store->settings().theme());
    connect(m_theme, &ColorPicker::colorChosen, this, &Settings::changeTheme);
    themeRow->addWidget(themeLabel);
    themeRow->addStretch();
    themeRow->addWidget(m_theme);
    col->addLayout(themeRow);

    m_tagsView = addSwitch(u"显示标签"_s, u"tagsView"_s);
    m_fixedHeader = addSwitch(u"头部固定"_s, u"fixedHeader"_s);
    m_sidebarLogo = addSwitch(u"显示LOGO"_s, u"sidebarLogo"_s);
    col->addStretch();

    // Any settings change, including ones made elsewhere, resyncs all controls.
    connect(&m_ctx.store->settings(), &SettingsStore::changed, this, &Settings::refresh);
    refresh();
}

SwitchButton *Settings::addSwitch(const QString &label, const QString &key)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 12, 0, 0);
    auto *text = new QLabel(label, this);
    setThemedStyleSheet(text, u"color:@textRegular;font-size:14px;"_s);
    auto *sw = new SwitchButton(this);
    sw->setObjectName(key + u"Switch"_s);
    // The key is captured by value, so each switch writes its own setting; the resulting store
    // change then triggers refresh().
    connect(sw, &SwitchButton::toggled, this, [this, key](bool on) { m_ctx.store->settings().changeSetting(key, on); });
    row->addWidget(text);
    row->addStretch();
    row->addWidget(sw);
    // This depends on the constructor having already installed the QVBoxLayout; rows land in call
    // order after the theme row and before the stretch.
    static_cast<QVBoxLayout *>(layout())->addLayout(row);
    return sw;
}

void Settings::refresh()
{
    const auto &s = m_ctx.store->settings();
    for (auto [sw, on] :
        {std::pair{m_tagsView, s.tagsView()}, {m_fixedHeader, s.fixedHeader()}, {m_sidebarLogo, s.sidebarLogo()}}) {
        // Blocking toggled keeps refresh from calling changeSetting again.
        const QSignalBlocker block(sw);
        sw->setChecked(on);
    }
    // Blocking the picker keeps any colorChosen emitted while syncing from reaching changeTheme.
    const QSignalBlocker block(m_theme);
    m_theme->setColor(s.theme());
}

void Settings::changeTheme(const QString &color)
{
    // Colours not in the theme list are ignored: no toast, no restyle and no store write.
    if (!theme::isThemeColor(color))
        return;
    Toast::success(window(), u"切换皮肤成功"_s, 1500);
    // The kit style is applied with the stored size before the theme is saved.
    applyKitStyle(color, m_ctx.store->size());
    m_ctx.store->settings().changeSetting(u"theme"_s, color);
}

} // namespace mercavo
