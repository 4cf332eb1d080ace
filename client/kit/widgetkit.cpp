#include "widgetkit.h"

#include <QStyle>
#include <QVariant>
#include <QWidget>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::WidgetKit {

Size sizeFromName(const QString &name)
{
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
    case Size::Default: return u"default"_s;
    case Size::Medium: return u"medium"_s;
    case Size::Small: return u"small"_s;
    case Size::Mini: return u"mini"_s;
    }
    return u"medium"_s;
}

int controlHeight(Size size)
{
    switch (size) {
    case Size::Default: return 40;
    case Size::Medium: return 36;
    case Size::Small: return 32;
    case Size::Mini: return 28;
    }
    return 36;
}

int fontPixelSize(Size size)
{
    switch (size) {
    case Size::Default:
    case Size::Medium: return 14;
    case Size::Small: return 13;
    case Size::Mini: return 12;
    }
    return 14;
}

QColor tint(const QColor &color, double amount)
{
    amount = std::clamp(amount, 0.0, 1.0);
    auto up = [amount](int c) { return int(std::lround(c + amount * (255 - c))); };
    return QColor(up(color.red()), up(color.green()), up(color.blue()));
}

QColor shade(const QColor &color, double factor)
{
    factor = std::clamp(factor, 0.0, 1.0);
    auto down = [factor](int c) { return int(std::lround(c * factor)); };
    return QColor(down(color.red()), down(color.green()), down(color.blue()));
}

QString styleSheet(const QColor &theme, Size size)
{
    const QString t = theme.name();
    const QString light = tint(theme, 0.9).name();
    const QString soft = tint(theme, 0.2).name();
    const QString dark = shade(theme, 0.9).name();
    const QString h = QString::number(controlHeight(size));
    const QString inner = QString::number(controlHeight(size) - 2);
    const QString f = QString::number(fontPixelSize(size));
    const QString danger = QLatin1String(dangerColor);
    const QString border = QLatin1String(borderColor);

    QString s;
    s += u"QWidget { font-size: %1px; color: #606266; }\n"_s.arg(f);
    // Buttons: plain by default, coloured by their "type" property.
    s += uR"(
QPushButton { background: #ffffff; border: 1px solid %2; border-radius: 4px;
  min-height: %3px; max-height: %3px; padding: 0 15px; color: #606266; }
QPushButton:hover { color: %1; border-color: %5; background: %4; }
QPushButton:pressed { color: %6; border-color: %6; }
QPushButton:disabled { color: #c0c4cc; background: #ffffff; border-color: #ebeef5; }
QPushButton[type="primary"] { background: %1; border-color: %1; color: #ffffff; }
QPushButton[type="primary"]:hover { background: %5; border-color: %5; }
QPushButton[type="primary"]:pressed { background: %6; border-color: %6; }
QPushButton[type="primary"]:disabled { background: %4; border-color: %4; color: #ffffff; }
QPushButton[type="danger"] { background: #f56c6c; border-color: #f56c6c; color: #ffffff; }
QPushButton[type="success"] { background: #67c23a; border-color: #67c23a; color: #ffffff; }
QPushButton[type="text"] { background: transparent; border: none; color: %1; padding: 0 4px; }
QPushButton[type="text"]:hover { color: %5; }
QPushButton[type="text"]:disabled { color: #c0c4cc; }
)"_s.arg(t, border, inner, light, soft, dark);
    // One-line inputs and drop-downs share the control height.
    s += uR"(
QLineEdit, QComboBox, QDateEdit, QSpinBox, QDoubleSpinBox {
  background: #ffffff; border: 1px solid %2; border-radius: 4px;
  min-height: %3px; max-height: %3px; padding: 0 8px; }
QLineEdit:focus, QComboBox:focus, QDateEdit:focus, QSpinBox:focus,
QDoubleSpinBox:focus, QPlainTextEdit:focus, QTextEdit:focus { border-color: %1; }
QLineEdit:disabled { background: #f5f7fa; color: #c0c4cc; }
QPlainTextEdit, QTextEdit { background: #ffffff; border: 1px solid %2; border-radius: 4px; }
QLineEdit[invalid="true"], QLineEdit[invalid="true"]:focus, QComboBox[invalid="true"],
QPlainTextEdit[invalid="true"], QTextEdit[invalid="true"], QDateEdit[invalid="true"],
QSpinBox[invalid="true"], QDoubleSpinBox[invalid="true"] { border-color: %4; }
QLabel#formError { color: %4; font-size: 12px; }
QLabel#formLabel { color: #606266; }
QLabel#formRequired { color: %4; }
)"_s.arg(t, border, inner, danger);
    // Pager.
    s += uR"(
QToolButton#pagerNumber, QToolButton#pagerPrev, QToolButton#pagerNext, QToolButton#pagerMore {
  background: #f4f4f5; border: none; border-radius: 2px; min-width: 30px;
  min-height: 28px; color: #606266; margin: 0 3px; }
QToolButton#pagerNumber:hover, QToolButton#pagerMore:hover { color: %1; }
QToolButton#pagerNumber:checked { background: %1; color: #ffffff; }
QToolButton#pagerPrev:disabled, QToolButton#pagerNext:disabled { color: #c0c4cc; }
)"_s.arg(t);
    // Drawer, popups, tree, toasts.
    s += uR"(
QFrame#drawer { background: #ffffff; border-left: 1px solid #ebeef5; }
QLabel#drawerTitle { font-size: 16px; color: #303133; }
QToolButton#drawerClose { border: none; font-size: 18px; color: #909399; }
QToolButton#drawerClose:hover { color: %1; }
QFrame#pickerPopup { background: #ffffff; border: 1px solid #e4e7ed; border-radius: 4px; }
QListWidget#cascaderLevel { border: none; border-right: 1px solid #e4e7ed; }
QListWidget#cascaderLevel::item:selected { color: %1; background: #f5f7fa; }
QTreeView::item:selected, QListView::item:selected { background: %2; color: %1; }
QToolButton#colorSwatch { border: 1px solid %3; border-radius: 2px; }
)"_s.arg(t, light, border);
    return s;
}

void setButtonType(QWidget *button, const QString &type)
{
    button->setProperty("type", type);
    button->style()->unpolish(button);
    button->style()->polish(button);
}

} // namespace mercavo::WidgetKit
