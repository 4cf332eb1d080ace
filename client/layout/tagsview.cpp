/*
 * Shows the visited views held by the tags-view store as a row of TagButtons in a horizontally
 * scrolling strip, with a drop-down button at its right end. The store is the source of truth.
 * Each change to its visited views triggers rebuild, which deletes every tab and recreates them
 * from the store, and marks as active the tab whose path matches the router's current route. Tab
 * clicks, the tab menu and route changes only act on the store and the router. Closing actions are
 * delayed with zero-delay timers so they run after the tab or menu that emitted them has gone.
 * Fixed views come from the permission routes at construction and are never closed one at a time.
 */
#include "client/layout/tagsview.h"

#include "client/kit/palette.h"
#include "client/layout/layouticons.h"
#include "client/layout/menuentries.h"
#include "client/state/store.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

// A tab's look is fixed at construction and it never changes its active state; rebuild creates new
// tabs instead. A tab with the affix flag has no close button, so it gets an 8 px right margin
// instead of 4.
TagButton::TagButton(const View &view, bool active, QWidget *parent)
    : QFrame(parent)
    , m_view(view)
    , m_active(active)
{
    setObjectName(u"tag"_s);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(26);
    // The active tab is filled with the theme colour.
    const QString bg = active ? u"@primary"_s : u"@surface"_s;
    const QString border = active ? u"@primary"_s : u"@borderBase"_s;
    const QString fg = active ? u"@textOnColor"_s : u"@textRegular"_s;
    setThemedStyleSheet(this,
        u"#tag{background:%1;border:1px solid %2;border-radius:2px;}"
        "#tag QLabel{color:%3;font-size:12px;background:transparent;border:none;}"_s.arg(bg, border, fg));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, m_view.meta.affix ? 8 : 4, 0);
    row->setSpacing(4);
    if (active) {
        auto *dot = new QLabel(this);
        dot->setFixedSize(8, 8);
        setThemedStyleSheet(dot, u"background:@textOnColor;border-radius:4px;"_s);
        row->addWidget(dot);
    }
    auto *text = new QLabel(view.title, this);
    row->addWidget(text);
    // The button depends only on the view's own affix flag. TagsView::isAffix also counts views
    // whose paths are in the fixed list.
    if (!m_view.meta.affix) {
        m_close = new QToolButton(this);
        m_close->setObjectName(u"tagClose"_s);
        m_close->setFixedSize(16, 16);
        m_close->setIconSize(QSize(10, 10));
        m_close->setIcon(layoutIcon(
            u"close"_s, Palette::current().color(active ? ColorRole::TextOnColor : ColorRole::TextRegular), 10));
        m_close->setCursor(Qt::PointingHandCursor);
        setThemedStyleSheet(m_close,
            u"QToolButton{border:none;border-radius:8px;background:transparent;}"
            "QToolButton:hover{background:@textPlaceholder;}"_s);
        connect(m_close, &QToolButton::clicked, this, &TagButton::closeClicked);
        row->addWidget(m_close);
    }
}

// A right press opens the menu at once, at the global pointer position. The press still reaches
// the base class.
void TagButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        Q_EMIT menuRequested(event->globalPosition().toPoint());
    QFrame::mousePressEvent(event);
}

// Only a release inside the tab counts, so dragging away cancels it. The left button selects the
// tab. The middle button closes it, unless it carries the affix flag.
void TagButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (rect().contains(event->position().toPoint())) {
        if (event->button() == Qt::LeftButton)
            Q_EMIT clicked();
        else if (event->button() == Qt::MiddleButton && !m_view.meta.affix)
            Q_EMIT closeClicked();
    }
    QFrame::mouseReleaseEvent(event);
}

void TagButton::contextMenuEvent(QContextMenuEvent *event)
{
    // Right presses already opened the menu; this is the keyboard's menu key.
    if (event->reason() != QContextMenuEvent::Mouse)
        Q_EMIT menuRequested(event->globalPos());
}

// The strip is 34 px high. Its bottom 1 px margin leaves room for the border line, which is why
// the drop-down button is 34 by 33. The stretch goes in first, and tabs are inserted before it so
// they stay packed to the left.
TagsView::TagsView(AppContext &ctx, QWidget *parent)
    : QFrame(parent)
    , m_ctx(ctx)
{
    setObjectName(u"tagsView"_s);
    setFixedHeight(stripHeight);
    setThemedStyleSheet(this, u"#tagsView{background:@surface;border:none;border-bottom:1px solid @borderBase;}"_s);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 1);
    outer->setSpacing(0);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"tagsScroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(u"QScrollArea{background:transparent;}"_s);
    // Wheel events on the viewport are turned into sideways scrolling in eventFilter.
    m_scroll->viewport()->installEventFilter(this);
    m_strip = new QWidget;
    m_strip->setObjectName(u"tagsStrip"_s);
    setThemedStyleSheet(m_strip, u"#tagsStrip{background:@surface;}"_s);
    m_row = new QHBoxLayout(m_strip);
    m_row->setContentsMargins(15, 4, 15, 4);
    m_row->setSpacing(5);
    m_row->addStretch();
    m_scroll->setWidget(m_strip);
    outer->addWidget(m_scroll, 1);

    m_more = new QToolButton(this);
    m_more->setObjectName(u"tagsMore"_s);
    m_more->setFixedSize(stripHeight, stripHeight - 1);
    m_more->setIcon(layoutIcon(u"el-icon-arrow-down"_s, Palette::current().color(ColorRole::TextRegular), 14));
    m_more->setCursor(Qt::PointingHandCursor);
    setThemedStyleSheet(m_more,
        u"QToolButton{border:none;border-left:1px solid @borderLight;background:@surface;}"
        "QToolButton:hover{background:@borderExtraLight;}"_s);
    // The drop-down opens the menu for the last tab, not the current one, anchored under the
    // button's centre. With no tabs it does nothing.
    connect(m_more, &QToolButton::clicked, this, [this] {
        if (m_tabs.isEmpty())
            return;
        auto *last = m_tabs.last();
        openMenu(last->view(), m_more->mapToGlobal(QPoint(m_more->width() / 2, m_more->height())));
    });
    outer->addWidget(m_more);

    // The store's signal is connected before initTags adds views. rebuild is also called directly,
    // so tabs exist even if initTags changed nothing in the store.
    auto &tags = m_ctx.store->tagsView();
    connect(&tags, &TagsViewStore::visitedViewsChanged, this, &TagsView::rebuild);
    initTags();
    rebuild();
}

// The fixed views are added to the store before the current route.
void TagsView::initTags()
{
    m_affix = affixViews(m_ctx.store->permissionRoutes());
    for (const auto &v : std::as_const(m_affix))
        m_ctx.store->tagsView().addVisitedView(v);
    addTags(m_ctx.router->currentRoute());
}

// An invalid route, or one without a name, gets no tab.
void TagsView::addTags(const RouteMatch &route)
{
    if (route.isValid() && !route.name().isEmpty())
        m_ctx.store->tagsView().addView(viewFor(route));
}

// For example, an open tab for /orders with the full path /orders?page=1 is updated when the route
// becomes /orders?page=2. Scrolling is queued so it runs after the rebuilt tabs exist.
void TagsView::routeChanged(const RouteMatch &route)
{
    addTags(route);
    // Another query on an open tab: the tab follows the latest address.
    if (const View *tab = m_ctx.store->tagsView().findVisited(route.path); tab && tab->fullPath != route.fullPath)
        m_ctx.store->tagsView().updateVisitedView(viewFor(route));
    rebuild();
    QTimer::singleShot(0, this, &TagsView::scrollToCurrent);
}

// Only the path is compared, so a tab stays current whatever its query.
bool TagsView::isActive(const View &view) const
{
    return view.path == m_ctx.router->currentRoute().path;
}

// A view counts as fixed if it has the meta flag or shares a path with any view in the fixed list.
bool TagsView::isAffix(const View &view) const
{
    if (view.meta.affix)
        return true;
    for (const auto &a : m_affix)
        if (a.path == view.path)
            return true;
    return false;
}

TagButton *TagsView::tabFor(const QString &path) const
{
    for (auto *t : m_tabs)
        if (t->path() == path)
            return t;
    return nullptr;
}

void TagsView::rebuild()
{
    // Out of the row at once: a tab waiting for deletion must not widen the strip.
    for (auto *t : std::as_const(m_tabs)) {
        m_row->removeWidget(t);
        t->hide();
        t->deleteLater();
    }
    m_tabs.clear();
    int at = 0;
    for (const auto &v : m_ctx.store->visitedViews()) {
        auto *tab = new TagButton(v, isActive(v), m_strip);
        m_row->insertWidget(at++, tab);
        m_tabs.append(tab);
        // The guard drops a menu request from a tab that has been deleted in the meantime.
        QPointer<TagButton> guard(tab);
        const View view = v;
        // A click navigates to the full path, query included.
        connect(tab, &TagButton::clicked, this, [this, view] { m_ctx.router->push(view.fullPath); });
        connect(tab, &TagButton::closeClicked, this, [this, view] {
            // The tab is rebuilt while it is being closed; leave its handler first.
            QTimer::singleShot(0, this, [this, view] { closeSelected(view); });
        });
        connect(tab, &TagButton::menuRequested, this, [this, guard](const QPoint &pos) {
            if (guard)
                onMenuRequested(guard, pos);
        });
    }
}

// Reads the scroll bar's current value, in pixels from the strip's left end.
int TagsView::scrollOffset() const
{
    return m_scroll->horizontalScrollBar()->value();
}

// When more than one tab is marked active, the last one wins. The first tab scrolls to the start
// and the last to the end. For any other tab, both of its neighbours are brought into view with 4
// px to spare: with a viewport of 600, a scroll value of 0 and the next tab's right edge at 700,
// after is 704, so the value becomes 104.
void TagsView::scrollToCurrent()
{
    int index = -1;
    for (int i = 0; i < m_tabs.size(); ++i)
        if (m_tabs[i]->isActive())
            index = i;
    if (index < 0)
        return;
    // The strip has just gained or lost tabs: lay it out, and let the scroll
    // area take its new width now rather than on its own later layout pass,
    // or the scroll range read below is the one from before the new tab.
    m_strip->layout()->activate();
    QEvent relayout(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_scroll, &relayout);
    auto *bar = m_scroll->horizontalScrollBar();
    const int viewport = m_scroll->viewport()->width();
    if (index == 0) {
        bar->setValue(0);
    } else if (index == m_tabs.size() - 1) {
        bar->setValue(bar->maximum());
    } else {
        const int after = m_tabs[index + 1]->geometry().right() + 4;
        const int before = m_tabs[index - 1]->geometry().left() - 4;
        if (after > bar->value() + viewport)
            bar->setValue(after - viewport);
        else if (before < bar->value())
            bar->setValue(before);
    }
}

// One vertical wheel notch with an angleDelta of 120 moves the bar by 30 px. An open tab menu is
// closed because its anchor tab moves. Returning true keeps the scroll area from handling the
// event as well.
bool TagsView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        // Sideways by a quarter of the wheel step; a plain vertical wheel
        // moves the strip too.
        const QPoint d = wheel->angleDelta();
        const int delta = d.x() != 0 ? d.x() : d.y();
        auto *bar = m_scroll->horizontalScrollBar();
        bar->setValue(bar->value() + delta / 4);
        if (m_menu)
            m_menu->close();
        return true;
    }
    return QFrame::eventFilter(watched, event);
}

// For example, with a widget width of 800 and the pointer at local x 750, left is min(765, 695) =
// 695.
void TagsView::onMenuRequested(TagButton *tab, const QPoint &globalPos)
{
    // Left edge at the pointer + 15, but never past the strip's width - 105.
    const QPoint local = mapFromGlobal(globalPos);
    const int left = std::min(local.x() + 15, width() - 105);
    openMenu(tab->view(), mapToGlobal(QPoint(left, local.y())));
}

// Only one menu is open at a time. The old one closes and deletes itself, and m_menu, being a
// QPointer, becomes null. A fixed view gets no tagClose entry.
QMenu *TagsView::openMenu(const View &view, const QPoint &globalPos)
{
    if (m_menu)
        m_menu->close();
    m_menu = new QMenu(this);
    m_menu->setObjectName(u"tagsMenu"_s);
    m_menu->setAttribute(Qt::WA_DeleteOnClose);
    setThemedStyleSheet(m_menu,
        u"QMenu{background:@surface;border:1px solid @borderLight;border-radius:4px;padding:5px 0;}"
        "QMenu::item{padding:7px 16px;color:@textPrimary;font-size:12px;}"
        "QMenu::item:selected{background:@fillLight;}"_s);
    // The menu closes before its action runs; a queued call outlives it.
    auto later = [this](auto fn) { return [this, fn] { QTimer::singleShot(0, this, fn); }; };
    auto *refresh = m_menu->addAction(u"刷新"_s);
    refresh->setObjectName(u"tagRefresh"_s);
    connect(refresh, &QAction::triggered, this, later([this, view] { refreshSelected(view); }));
    if (!isAffix(view)) {
        auto *close = m_menu->addAction(u"关闭当前"_s);
        close->setObjectName(u"tagClose"_s);
        connect(close, &QAction::triggered, this, later([this, view] { closeSelected(view); }));
    }
    auto *others = m_menu->addAction(u"关闭其他"_s);
    others->setObjectName(u"tagCloseOthers"_s);
    connect(others, &QAction::triggered, this, later([this, view] { closeOthers(view); }));
    auto *all = m_menu->addAction(u"关闭全部"_s);
    all->setObjectName(u"tagCloseAll"_s);
    connect(all, &QAction::triggered, this, later([this, view] { closeAll(view); }));
    m_menu->popup(globalPos);
    return m_menu;
}

// The cached view is dropped first, then the current route is replaced by the view's full path
// with the /redirect prefix.
void TagsView::refreshSelected(const View &view)
{
    m_ctx.store->tagsView().delCachedView(view);
    m_ctx.router->replace(u"/redirect"_s + view.fullPath);
}

// Goes to the last view left in the list, or to the root path when the list is empty.
void TagsView::toLastView(const QList<View> &visited)
{
    if (!visited.isEmpty())
        m_ctx.router->push(visited.last().fullPath);
    else
        m_ctx.router->push(u"/"_s);
}

// Navigation happens only when the closed tab was the current one, and then goes to the last view
// in the list returned by delView.
void TagsView::closeSelected(const View &view)
{
    if (isAffix(view))
        return;
    const bool wasActive = isActive(view);
    const ViewLists lists = m_ctx.store->tagsView().delView(view);
    if (wasActive)
        toLastView(lists.visitedViews);
}

// The chosen view becomes the current one before the others are deleted. Scrolling is queued until
// after the rebuild.
void TagsView::closeOthers(const View &view)
{
    m_ctx.router->push(view.fullPath);
    m_ctx.store->tagsView().delOthersViews(view);
    QTimer::singleShot(0, this, &TagsView::scrollToCurrent);
}

// When the chosen tab is fixed, the page stays where it is. Otherwise the page moves to the last
// view left by delAllViews, or to the root path.
void TagsView::closeAll(const View &view)
{
    const ViewLists lists = m_ctx.store->tagsView().delAllViews();
    if (isAffix(view))
        return;
    toLastView(lists.visitedViews);
}

} // namespace mercavo
