#pragma once
// The settings panel's content: theme colour and the layout switches. Each
// change goes through the settings store; a theme change also recolours the
// interface.
#include "client/layout/theming.h"
#include "client/nav/appcontext.h"

#include <QAbstractButton>
#include <QWidget>

namespace mercavo {

class ColorPicker;

// An on/off switch drawn as a pill with a knob, in the theme colour when on.
class SwitchButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchButton(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {40, 20}; }

protected:
    void paintEvent(QPaintEvent *) override;
};

class Settings : public QWidget {
    Q_OBJECT
public:
    Settings(AppContext &ctx, QWidget *parent = nullptr);

    ColorPicker *themePicker() const { return m_theme; }
    SwitchButton *tagsViewSwitch() const { return m_tagsView; }
    SwitchButton *fixedHeaderSwitch() const { return m_fixedHeader; }
    SwitchButton *sidebarLogoSwitch() const { return m_sidebarLogo; }

    // What choosing a colour in the picker does.
    void changeTheme(const QString &color);

private:
    SwitchButton *addSwitch(const QString &label, const QString &key);
    void refresh();

    AppContext &m_ctx;
    ColorPicker *m_theme;
    SwitchButton *m_tagsView;
    SwitchButton *m_fixedHeader;
    SwitchButton *m_sidebarLogo;
};

} // namespace mercavo
