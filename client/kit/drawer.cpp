/*
 * Builds an overlay that covers the host's top-level window, paints a dim backdrop over it and
 * slides a fixed-width panel in from the right edge. An event filter catches the window's resize
 * events and refits the overlay and the panel through fitWindow(). One property animation on the
 * panel's position serves both opening and closing. m_open is the state both directions share: it
 * is set before a slide starts, and the finished handler hides the overlay only while the drawer
 * is still closed, so reopening during a close slide keeps it shown.
 */
#include "client/kit/drawer.h"

#include "client/kit/palette.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

// Both the parent and m_window are the host's top-level window, so the backdrop can cover
// everything; a null host leaves a parentless widget with no window to follow.
Drawer::Drawer(QWidget *host, const QString &title)
    : QWidget(host ? host->window() : nullptr)
    , m_window(host ? host->window() : nullptr)
{
    setObjectName(u"drawerBackdrop"_s);
    setAttribute(Qt::WA_StyledBackground, false);
    hide();

    m_panel = new QFrame(this);
    m_panel->setObjectName(u"drawer"_s);
    m_panel->setAutoFillBackground(true);
    setThemedStyleSheet(m_panel, u"QFrame#drawer { background: @surface; }"_s);
    m_panelLayout = new QVBoxLayout(m_panel);
    m_panelLayout->setContentsMargins(20, 16, 20, 16);
    m_panelLayout->setSpacing(16);

    m_header = new QHBoxLayout;
    m_header->setSpacing(8);
    m_title = new QLabel(title, m_panel);
    m_title->setObjectName(u"drawerTitle"_s);
    setThemedStyleSheet(m_title, u"QLabel { font-size: 16px; color: @textPrimary; }"_s);
    m_header->addWidget(m_title, 1);
    auto *close = new QToolButton(m_panel);
    close->setObjectName(u"drawerClose"_s);
    close->setText(u"\u2715"_s);
    close->setAutoRaise(true);
    close->setToolTip(u"关闭"_s);
    connect(close, &QToolButton::clicked, this, &Drawer::close);
    m_header->addWidget(close);
    m_panelLayout->addLayout(m_header);

    m_slide = new QPropertyAnimation(m_panel, "pos", this);
    m_slide->setDuration(250);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    // Runs after every slide but hides only after a close slide, because an open slide ends with
    // m_open still true.
    connect(m_slide, &QPropertyAnimation::finished, this, [this] {
        if (!m_open)
            hide();
    });

    if (m_window)
        m_window->installEventFilter(this);
}

void Drawer::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString Drawer::title() const
{
    return m_title->text();
}

void Drawer::setPanelWidth(int pixels)
{
    m_width = pixels;
    fitWindow();
}

void Drawer::addHeaderWidget(QWidget *widget)
{
    widget->setParent(m_panel);
    // The close button is the last header item, so inserting at count() - 1 places added widgets
    // before it, in the order added.
    m_header->insertWidget(m_header->count() - 1, widget);
}

void Drawer::setBody(QWidget *body)
{
    if (m_body) {
        m_panelLayout->removeWidget(m_body);
        m_body->deleteLater();
    }
    m_body = body;
    if (body) {
        body->setParent(m_panel);
        m_panelLayout->addWidget(body, 1);
    }
}

void Drawer::open()
{
    if (m_open)
        return;
    m_open = true;
    fitWindow();
    show();
    raise();
    // The panel's resting x: a 1200-pixel window with a 460-pixel panel gives 740, while the
    // closed position is 1200, just past the right edge.
    const QPoint shown(width() - m_panel->width(), 0);
    m_slide->stop();
    if (m_animated) {
        m_slide->setStartValue(QPoint(width(), 0));
        m_slide->setEndValue(shown);
        m_slide->start();
    } else {
        m_panel->move(shown);
    }
    Q_EMIT opened();
}

void Drawer::close()
{
    if (!m_open)
        return;
    m_open = false;
    m_slide->stop();
    // A drawer that is not visible has nothing to slide away, so it is hidden at once.
    if (m_animated && isVisible()) {
        m_slide->setStartValue(m_panel->pos());
        m_slide->setEndValue(QPoint(width(), 0));
        m_slide->start();
    } else {
        hide();
    }
    Q_EMIT closed();
}

bool Drawer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Resize)
        fitWindow();
    return QWidget::eventFilter(watched, event);
}

void Drawer::mousePressEvent(QMouseEvent *event)
{
    if (!m_panel->geometry().contains(event->position().toPoint()) && m_closeOutside)
        close();
    event->accept();
}

void Drawer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Palette::current().color(ColorRole::Mask));
}

void Drawer::fitWindow()
{
    if (m_window)
        setGeometry(m_window->rect());
    // The panel never exceeds the window: a 400-pixel window shrinks a 460 panel to 400, and
    // max(1, …) keeps it at least one pixel wide.
    const int w = std::min(m_width, std::max(1, width()));
    m_panel->setFixedSize(w, height());
    // While a slide runs, the animation owns the position; otherwise an open panel snaps back to
    // the right edge.
    if (m_open && m_slide->state() != QAbstractAnimation::Running)
        m_panel->move(width() - w, 0);
}

} // namespace mercavo
