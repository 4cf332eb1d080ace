/*
 * Lays the panel frame over the right strip of the host: a 48-pixel handle column, plus the
 * 260-pixel body while open. The constructor builds body and handle and installs this object as an
 * event filter on the host and on the whole application. From then on, place() recomputes geometry
 * and click mask whenever the host resizes or setOpen changes the state. setOpen also mirrors the
 * state into the host's property and restyles the handle. The filter closes the panel on presses
 * inside the host that land outside the panel.
 */
#include "client/layout/rightpanel.h"

#include "client/kit/palette.h"
#include "client/layout/layouticons.h"

#include <QApplication>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
constexpr int handleSize = 48;
}

RightPanel::RightPanel(QWidget *host)
    : QFrame(host)
    , m_host(host)
{
    setObjectName(u"rightPanel"_s);
    setAttribute(Qt::WA_TranslucentBackground);
    m_panel = new QFrame(this);
    m_panel->setObjectName(u"rightPanelBody"_s);
    setThemedStyleSheet(m_panel, u"#rightPanelBody{background:@surface;border-left:1px solid @borderLight;}"_s);
    m_panelLayout = new QVBoxLayout(m_panel);
    m_panelLayout->setContentsMargins(0, 0, 0, 0);
    m_handle = new QToolButton(this);
    m_handle->setObjectName(u"rightPanelHandle"_s);
    m_handle->setFixedSize(handleSize, handleSize);
    m_handle->setIconSize(QSize(24, 24));
    m_handle->setCursor(Qt::PointingHandCursor);
    connect(m_handle, &QToolButton::clicked, this, [this] { setOpen(!m_open); });
    host->installEventFilter(this);
    // The application-wide filter lets presses on any descendant of the host reach eventFilter,
    // not just presses on the host itself.
    qApp->installEventFilter(this);
    refreshHandle();
    place();
    raise();
}

void RightPanel::setContent(QWidget *content)
{
    m_panelLayout->addWidget(content);
}

void RightPanel::setButtonTop(int pixels)
{
    m_buttonTop = pixels;
    place();
}

void RightPanel::setOpen(bool open)
{
    // Returning early skips the property write, restyling and re-placing when the state is
    // unchanged.
    if (m_open == open)
        return;
    m_open = open;
    if (m_host)
        m_host->setProperty("showRightPanel", open);
    refreshHandle();
    place();
}

void RightPanel::refreshHandle()
{
    // Open: the theme colour with a white close mark; closed: a gear on the
    // menu's dark ground.
    m_handle->setIcon(
        layoutIcon(m_open ? u"close"_s : u"gear"_s, Palette::current().color(ColorRole::TextOnColor), 24));
    setThemedStyleSheet(m_handle,
        u"QToolButton{background:%1;border:none;border-top-left-radius:6px;"
        "border-bottom-left-radius:6px;}"_s.arg(m_open ? u"@primary"_s : u"@menuBackground"_s));
}

void RightPanel::place()
{
    if (!m_host)
        return;
    const QRect area = m_host->rect();
    const int panel = m_open ? panelWidth : 0;
    // The frame is anchored to the host's right edge. For a host 1000 wide, open gives x = 999 + 1
    // - 260 - 48 = 692 and width 308; closed gives x = 952 and width 48.
    setGeometry(area.right() + 1 - panel - handleSize, 0, panel + handleSize, area.height());
    m_handle->move(0, m_buttonTop);
    // The body always keeps its full width to the right of the handle; while closed it is hidden
    // and lies outside the 48-pixel frame.
    m_panel->setGeometry(handleSize, 0, panelWidth, area.height());
    m_panel->setVisible(m_open);
    // Only the handle and the panel take clicks; the rest lets them through.
    QRegion mask(m_handle->geometry());
    if (m_open)
        mask += m_panel->geometry();
    setMask(mask);
    // Raising again keeps the panel above host children created after it.
    raise();
}

bool RightPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        place();
    if (m_open && !m_clickNotClose && event->type() == QEvent::MouseButtonPress) {
        // Presses inside the layout but off the panel close it; pop-ups
        // opened from the panel are windows of their own and do not.
        auto *w = qobject_cast<QWidget *>(watched);
        // Only the host or its descendants count, and never this frame or its children (handle and
        // body), so a handle click toggles rather than closing twice.
        if (w && m_host && (w == m_host || m_host->isAncestorOf(w)) && w != this && !isAncestorOf(w))
            setOpen(false);
    }
    return QFrame::eventFilter(watched, event);
}

} // namespace mercavo
