/*
 * A colour button whose popup frame holds preset swatches in rows of four and a button that opens
 * the system colour dialog. Clicking a swatch and picking in the dialog both go through choose().
 * It hides the popup, normalises the colour through QColor and calls setColor(). setColor() sends
 * colorChanged only when the colour differs, but choose() then sends colorChosen in every case.
 * refreshButton() restyles the button after each change. setPresets() rebuilds the swatch grid.
 */
#include "client/kit/colorpicker.h"

#include "client/kit/palette.h"

#include <QColorDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "widgetkit.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

ColorPicker::ColorPicker(QWidget *parent)
    : QWidget(parent)
    , m_color(Palette::current().theme().name())
    , m_presets{u"#409EFF"_s, u"#1890ff"_s, u"#304156"_s, u"#212121"_s, u"#11a983"_s, u"#13c2c2"_s, u"#6959CD"_s,
          u"#f5222d"_s}
{
    setObjectName(u"colorPicker"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QToolButton(this);
    m_button->setObjectName(u"colorButton"_s);
    m_button->setFixedSize(36, 36);
    connect(m_button, &QToolButton::clicked, this, &ColorPicker::showPopup);
    layout->addWidget(m_button);

    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setObjectName(u"pickerPopup"_s);
    m_popup->setFrameShape(QFrame::StyledPanel);
    auto *popupLayout = new QVBoxLayout(m_popup);
    popupLayout->setContentsMargins(8, 8, 8, 8);
    m_swatches = new QWidget(m_popup);
    new QGridLayout(m_swatches);
    m_swatches->layout()->setContentsMargins(0, 0, 0, 0);
    popupLayout->addWidget(m_swatches);
    auto *custom = new QPushButton(u"自定义…"_s, m_popup);
    custom->setObjectName(u"colorCustom"_s);
    connect(custom, &QPushButton::clicked, this, [this] {
        // Hidden first so the popup is not left open behind the modal dialog. A cancelled dialog
        // gives an invalid colour and changes nothing.
        m_popup->hide();
        const QColor c = QColorDialog::getColor(QColor(m_color), this);
        if (c.isValid())
            choose(c.name());
    });
    popupLayout->addWidget(custom);

    rebuildSwatches();
    refreshButton();
}

void ColorPicker::setColor(const QString &color)
{
    const QColor c(color);
    // name() gives "#rrggbb" in lower case, so "#409EFF" and "#409eff" count as the same colour
    // and send no signal.
    if (!c.isValid() || c.name() == m_color)
        return;
    m_color = c.name();
    refreshButton();
    Q_EMIT colorChanged(m_color);
}

void ColorPicker::setPresets(const QStringList &colors)
{
    m_presets = colors;
    rebuildSwatches();
}

void ColorPicker::showPopup()
{
    m_popup->adjustSize();
    // The popup is a top-level window, so its position is converted to global coordinates: 2 px
    // below the button's bottom edge.
    m_popup->move(mapToGlobal(QPoint(0, height() + 2)));
    m_popup->show();
}

void ColorPicker::choose(const QString &color)
{
    m_popup->hide();
    const QColor c(color);
    if (!c.isValid())
        return;
    setColor(c.name());
    Q_EMIT colorChosen(m_color);
}

void ColorPicker::rebuildSwatches()
{
    auto *grid = static_cast<QGridLayout *>(m_swatches->layout());
    // takeAt(0) is repeated until the grid is empty. Each old swatch and its layout item are
    // deleted before the new ones are built.
    while (QLayoutItem *item = grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int i = 0;
    for (const QString &preset : std::as_const(m_presets)) {
        const QColor c(preset);
        // An invalid preset gets no cell and does not advance i, so the valid swatches stay packed
        // without gaps.
        if (!c.isValid())
            continue;
        auto *swatch = new QToolButton(m_swatches);
        swatch->setObjectName(u"colorSwatch"_s);
        swatch->setProperty("color", c.name());
        swatch->setToolTip(preset);
        swatch->setFixedSize(24, 24);
        setThemedStyleSheet(swatch,
            u"QToolButton { background: %1; border: 1px solid @borderBase;"
            " border-radius: 2px; }"_s.arg(c.name()));
        // The captured name is already normalised, so choose() receives the lower-case form.
        connect(swatch, &QToolButton::clicked, this, [this, name = c.name()] { choose(name); });
        // Four columns: the sixth valid swatch (i = 5) goes to row 1, column 1.
        grid->addWidget(swatch, i / 4, i % 4);
        ++i;
    }
}

void ColorPicker::refreshButton()
{
    m_button->setToolTip(m_color);
    // The current colour is filled into %1 and becomes the button's background. refreshButton()
    // runs after every colour change, so the button always shows m_color.
    setThemedStyleSheet(m_button,
        u"QToolButton { background: %1; border: 4px solid @surface;"
        " outline: 1px solid @borderBase; border-radius: 4px; }"_s.arg(m_color));
}

} // namespace mercavo
