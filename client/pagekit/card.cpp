#include "client/pagekit/card.h"

#include "client/kit/widgetkit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

Card::Card(const QString &title, QWidget *parent) : QFrame(parent)
{
    setObjectName(u"pageCard"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *headerBox = new QWidget(this);
    headerBox->setObjectName(u"pageCardHeader"_s);
    m_header = new QHBoxLayout(headerBox);
    m_header->setContentsMargins(20, 12, 20, 12);
    m_header->setSpacing(10);
    m_title = new QLabel(title, headerBox);
    m_title->setObjectName(u"pageCardTitle"_s);
    m_header->addWidget(m_title);
    m_header->addStretch(1);
    column->addWidget(headerBox);
    headerBox->setVisible(!title.isEmpty());
    auto *bodyBox = new QWidget(this);
    m_body = new QVBoxLayout(bodyBox);
    m_body->setContentsMargins(20, 16, 20, 16);
    m_body->setSpacing(10);
    column->addWidget(bodyBox, 1);
}

QWidget *Card::divider(const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(0);
    auto line = [row] {
        auto *l = new QFrame(row);
        l->setObjectName(u"dividerLine"_s);
        l->setFrameShape(QFrame::HLine);
        return l;
    };
    layout->addWidget(line(), 1);
    auto *label = new QPushButton(text, row);
    label->setObjectName(u"dividerText"_s);
    label->setCursor(Qt::PointingHandCursor);
    label->setStyleSheet(u"QPushButton { border: none; background: transparent; padding: 0 12px; }"_s);
    layout->addWidget(label);
    layout->addWidget(line(), 1);
    return row;
}

namespace pagekit {

QString pageStyleSheet()
{
    const QString border = QLatin1String(WidgetKit::borderColor);
    const QString text = QLatin1String(WidgetKit::textColor);
    const QString muted = QLatin1String(WidgetKit::infoColor);
    const QString line = WidgetKit::tint(QColor(border), 0.5).name();
    const QString stripe = WidgetKit::tint(QColor(border), 0.8).name();
    return uR"(
QFrame#pageCard { background: palette(base); border: 1px solid %3; border-radius: 4px; }
QWidget#pageCardHeader { border-bottom: 1px solid %3; }
QLabel#pageCardTitle, QLabel#pageTitle { font-size: 16px; font-weight: bold; color: %1; }
QTableView { background: palette(base); border: none; gridline-color: %3; color: %1;
  selection-background-color: %4; selection-color: %1; }
QTableView::item { padding: 0 6px; border-bottom: 1px solid %3; }
QHeaderView::section { background: %4; color: %2; font-weight: bold; border: none;
  border-bottom: 1px solid %3; padding: 8px 6px; }
QLabel#listEmpty { color: %2; }
QFrame#dividerLine { border: none; border-top: 1px solid %3; max-height: 1px; }
)"_s.arg(text, muted, line, stripe);
}

} // namespace pagekit
} // namespace mercavo
