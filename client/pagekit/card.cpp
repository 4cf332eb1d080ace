/*
 * Builds the page panel (a frameless column holding a header row and a body) and a labelled
 * divider row. Both pick up their look from pageStyleSheet by object name. The style sheet is a
 * template whose @ words are palette names that setThemedStyleSheet replaces.
 */
#include "client/pagekit/card.h"

#include "client/kit/widgetkit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

Card::Card(const QString &title, QWidget *parent)
    : QFrame(parent)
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
    // The stretch sits after the title, so anything later added to the header layout lands at the
    // right edge.
    m_header->addStretch(1);
    column->addWidget(headerBox);
    // With an empty title the header row is hidden and the card shows only its body.
    headerBox->setVisible(!title.isEmpty());
    auto *bodyBox = new QWidget(this);
    m_body = new QVBoxLayout(bodyBox);
    m_body->setContentsMargins(20, 16, 20, 16);
    m_body->setSpacing(10);
    // Stretch factor 1 gives the body all extra height; the header keeps its natural height.
    column->addWidget(bodyBox, 1);
}

QWidget *Card::divider(const QString &text, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 12, 0, 12);
    layout->setSpacing(0);
    // Makes a new line on each call because a widget can sit in a layout only once. The two lines
    // share leftover width equally, which centres the text.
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
    // This widget-level sheet removes the button frame and fill, so the text reads as a label
    // while staying clickable.
    label->setStyleSheet(u"QPushButton { border: none; background: transparent; padding: 0 12px; }"_s);
    layout->addWidget(label);
    layout->addWidget(line(), 1);
    return row;
}

namespace pagekit {

QString pageStyleSheet()
{
    // Lines a step lighter than the input borders; header and selection on the lightest fill.
    return uR"(
QFrame#pageCard { background: palette(base); border: 1px solid @borderLighter; border-radius: 4px; }
QWidget#pageCardHeader { border-bottom: 1px solid @borderLighter; }
QLabel#pageCardTitle, QLabel#pageTitle { font-size: 16px; font-weight: bold; color: @textRegular; }
QTableView { background: palette(base); border: none; gridline-color: @borderLighter; color: @textRegular;
  selection-background-color: @fillLight; selection-color: @textRegular; }
QTableView::item { padding: 0 6px; border-bottom: 1px solid @borderLighter; }
QHeaderView::section { background: @fillLight; color: @textSecondary; font-weight: bold; border: none;
  border-bottom: 1px solid @borderLighter; padding: 8px 6px; }
QLabel#listEmpty { color: @textSecondary; }
QFrame#dividerLine { border: none; border-top: 1px solid @borderLighter; max-height: 1px; }
)"_s;
}

} // namespace pagekit
} // namespace mercavo
