/*
 * Maps size names to control heights and font sizes, and lightens or darkens colours channel by
 * channel. It also builds the application style sheet as a template of @role words filled from a
 * palette. installStyleSheet() applies that sheet to the QApplication and applies it again, with
 * the last size given, whenever the palette changes.
 */
#include "client/kit/widgetkit.h"

#include "client/kit/icons.h"

#include <QApplication>
#include <QStyle>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::WidgetKit {

Size sizeFromName(const QString &name)
{
    // Unknown names, "medium" among them, give Size::Medium.
    if (name == "default"_L1)
        return Size::Default;
    if (name == "small"_L1)
        return Size::Small;
    if (name == "mini"_L1)
        return Size::Mini;
    return Size::Medium;
}

QString sizeName(Size size)
{
    switch (size) {
    case Size::Default:
        return u"default"_s;
    case Size::Medium:
        return u"medium"_s;
    case Size::Small:
        return u"small"_s;
    case Size::Mini:
        return u"mini"_s;
    }
    return u"medium"_s;
}

int controlHeight(Size size)
{
    switch (size) {
    case Size::Default:
        return 40;
    case Size::Medium:
        return 36;
    case Size::Small:
        return 32;
    case Size::Mini:
        return 28;
    }
    // This line is reached only for a value outside the enum.
    return 36;
}

int fontPixelSize(Size size)
{
    switch (size) {
    case Size::Default:
    case Size::Medium:
        return 14;
    case Size::Small:
        return 13;
    case Size::Mini:
        return 12;
    }
    return 14;
}

QColor tint(const QColor &color, double amount)
{
    amount = std::clamp(amount, 0.0, 1.0);
    // Each channel moves the given share of the way to 255. Example: 64 with 0.8 gives 64 + 0.8 ×
    // 191 = 216.8, rounded to 217.
    auto up = [amount](int c) { return int(std::lround(c + amount * (255 - c))); };
    // The result is opaque: the input's alpha is not kept.
    return QColor(up(color.red()), up(color.green()), up(color.blue()));
}

QColor shade(const QColor &color, double factor)
{
    factor = std::clamp(factor, 0.0, 1.0);
    // Each channel is scaled towards 0. Example: 200 with 0.9 gives 180.
    auto down = [factor](int c) { return int(std::lround(c * factor)); };
    return QColor(down(color.red()), down(color.green()), down(color.blue()));
}

QString styleSheet(Size size, const Palette &palette)
{
    // The height is 2 px less than controlHeight(); for example, Medium's 36 gives 34.
    const QString h = QString::number(controlHeight(size) - 2);
    const QString f = QString::number(fontPixelSize(size));

    QString s = u"QWidget { font-size: %1px; color: @textRegular; }\n"_s.arg(f);
    // Buttons: plain by default, coloured by their "type" property.
    s += uR"(
QPushButton { background: @surface; border: 1px solid @borderBase; border-radius: 4px;
  min-height: %1px; max-height: %1px; padding: 0 15px; color: @textRegular; }
QPushButton:hover { color: @primary; border-color: @primaryHover; background: @primaryLighter; }
QPushButton:pressed { color: @primaryDark; border-color: @primaryDark; }
QPushButton:disabled { color: @textPlaceholder; background: @surface; border-color: @borderLighter; }
QPushButton[type="primary"] { background: @primary; border-color: @primary; color: @textOnColor; }
QPushButton[type="primary"]:hover { background: @primaryHover; border-color: @primaryHover; }
QPushButton[type="primary"]:pressed { background: @primaryDark; border-color: @primaryDark; }
QPushButton[type="primary"]:disabled { background: @primaryLighter; border-color: @primaryLighter; color: @textOnColor; }
QPushButton[type="danger"] { background: @danger; border-color: @danger; color: @textOnColor; }
QPushButton[type="success"] { background: @success; border-color: @success; color: @textOnColor; }
QPushButton[type="text"] { background: transparent; border: none; color: @primary; padding: 0 4px; }
QPushButton[type="text"]:hover { color: @primaryHover; }
QPushButton[type="text"]:disabled { color: @textPlaceholder; }
)"_s.arg(h);
    // One-line inputs and drop-downs share the control height.
    s += uR"(
QLineEdit, QComboBox, QDateEdit, QSpinBox, QDoubleSpinBox {
  background: @surface; border: 1px solid @borderBase; border-radius: 4px;
  min-height: %1px; max-height: %1px; padding: 0 8px; }
QLineEdit:focus, QComboBox:focus, QDateEdit:focus, QSpinBox:focus,
QDoubleSpinBox:focus, QPlainTextEdit:focus, QTextEdit:focus { border-color: @primary; }
QLineEdit:disabled { background: @fillLight; color: @textPlaceholder; }
QPlainTextEdit, QTextEdit { background: @surface; border: 1px solid @borderBase; border-radius: 4px; }
QLineEdit[invalid="true"], QLineEdit[invalid="true"]:focus, QComboBox[invalid="true"],
QPlainTextEdit[invalid="true"], QTextEdit[invalid="true"], QDateEdit[invalid="true"],
QSpinBox[invalid="true"], QDoubleSpinBox[invalid="true"] { border-color: @danger; }
QComboBox { padding-right: 24px; }
QComboBox::drop-down, QDateEdit::drop-down { subcontrol-origin: padding; subcontrol-position: center right;
  width: 24px; border: none; background: transparent; }
QComboBox::down-arrow, QDateEdit::down-arrow { image: url(%2); width: 12px; height: 12px; }
QComboBox::down-arrow:disabled, QDateEdit::down-arrow:disabled { image: none; }
QLabel#formError { color: @danger; font-size: 12px; }
QLabel#formLabel { color: @textRegular; }
QLabel#formRequired { color: @danger; }
)"_s.arg(h, iconPath(u"arrow-down"_s));
    // Pager.
    s += uR"(
QToolButton#pagerNumber, QToolButton#pagerPrev, QToolButton#pagerNext, QToolButton#pagerMore {
  background: @fillBase; border: none; border-radius: 2px; min-width: 30px;
  min-height: 28px; color: @textRegular; margin: 0 3px; }
QToolButton#pagerNumber:hover, QToolButton#pagerMore:hover { color: @primary; }
QToolButton#pagerNumber:checked { background: @primary; color: @textOnColor; }
QToolButton#pagerPrev:disabled, QToolButton#pagerNext:disabled { color: @textPlaceholder; }
)"_s;
    // Drawer, popups, tree, toasts.
    s += uR"(
QFrame#drawer { background: @surface; border-left: 1px solid @borderLighter; }
QLabel#drawerTitle { font-size: 16px; color: @textPrimary; }
QToolButton#drawerClose { border: none; font-size: 18px; color: @textSecondary; }
QToolButton#drawerClose:hover { color: @primary; }
QFrame#pickerPopup { background: @surface; border: 1px solid @borderLight; border-radius: 4px; }
QListWidget#cascaderLevel { border: none; border-right: 1px solid @borderLight; }
QListWidget#cascaderLevel::item:selected { color: @primary; background: @fillLight; }
QTreeView::item:selected, QListView::item:selected { background: @primaryLighter; color: @primary; }
QToolButton#colorSwatch { border: 1px solid @borderBase; border-radius: 2px; }
)"_s;
    // The %1 and %2 arguments are already substituted, so only the @ words remain to fill.
    return palette.fill(s);
}

void installStyleSheet(Size size)
{
    // Without a QApplication, such as in a core-only process, nothing is styled.
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    // The static is initialised on the first call and overwritten on each call, so the recolour
    // handler always uses the latest size.
    static Size installed = size;
    static bool watching = false;
    installed = size;
    app->setStyleSheet(styleSheet(installed));
    if (watching)
        return;
    // The palette connection is made only once; later calls only change the size and apply the
    // sheet.
    watching = true;
    // Using app as the context drops the connection when the application object is destroyed.
    QObject::connect(PaletteNotifier::instance(), &PaletteNotifier::changed, app,
        [app] { app->setStyleSheet(styleSheet(installed)); });
}

void setButtonType(QWidget *button, const QString &type)
{
    button->setProperty("type", type);
    // A style sheet re-reads property selectors only on polish, so without these two calls a
    // changed type would not show.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

} // namespace mercavo::WidgetKit
