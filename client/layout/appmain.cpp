/*
 * Builds the page area as a scroll area holding a content column, whose permanent child is a stack
 * of pages, and swaps the shown page on each route. showRoute either reuses a kept page found
 * under keyFor's key or asks the page registry to build one, and falls back to an empty
 * placeholder. leaveCurrent then takes the previous page out of the stack, hiding it if it is kept
 * and deleting it otherwise. prune runs whenever the tags store's kept-alive names change and
 * drops kept pages whose component is no longer named. A generation counter lets showRoute notice
 * that a nested navigation overtook it while a page was being built.
 */
#include "client/layout/appmain.h"

#include "client/kit/palette.h"
#include "client/nav/pageregistry.h"
#include "client/state/store.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

AppMain::AppMain(AppContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
{
    setObjectName(u"appMain"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"appMainScroll"_s);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content widget is sized to the viewport, so the stack fills the page area and only a
    // taller page scrolls.
    m_scroll->setWidgetResizable(true);
    m_content = new QWidget;
    m_content->setObjectName(u"appMainContent"_s);
    setThemedStyleSheet(m_content, u"#appMainContent{background:@backgroundPage;}"_s);
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    m_contentLayout->setSpacing(0);
    m_stack = new QStackedWidget(m_content);
    m_stack->setObjectName(u"pageStack"_s);
    m_contentLayout->addWidget(m_stack, 1);
    m_scroll->setWidget(m_content);
    outer->addWidget(m_scroll);

    // Whenever the kept-alive names change, pages whose component has left the list are dropped.
    connect(&m_ctx.store->tagsView(), &TagsViewStore::cachedViewsChanged, this, &AppMain::prune);
}

QString AppMain::keyFor(const RouteMatch &route)
{
    // Path plus the raw value of `t`: "/orders" with t=2 gives "/orders2", and without `t` the key
    // is the bare path.
    return route.path + route.queryValue(u"t"_s);
}

void AppMain::setScrollingHeader(QWidget *header)
{
    if (header) {
        // Index 0 puts the header above the page stack inside the scrolled content, so it scrolls
        // away with the page.
        m_contentLayout->insertWidget(0, header);
        header->show();
    }
}

void AppMain::leaveCurrent(QWidget *next)
{
    QWidget *old = m_current;
    // There is nothing to leave when no page is current, or when the next page is the current one
    // (a kept page shown again).
    if (!old || old == next)
        return;
    bool kept = false;
    for (const auto &k : std::as_const(m_kept))
        if (k.page == old)
            kept = true;
    // The page leaves the stack either way. A kept page is only hidden, so its state survives
    // until showRoute finds it again by key. Any other page is deleted once control returns to the
    // event loop.
    m_stack->removeWidget(old);
    if (kept)
        old->hide();
    else
        old->deleteLater();
}

void AppMain::showRoute(const RouteMatch &route)
{
    // Each call takes a new number. A nested showRoute made while the page is being built
    // increments it again, and the check below detects that.
    const quint64 generation = ++m_generation;
    const QString component = route.component();
    // Only components named in the store's cachedViews are kept alive; an empty component never
    // is.
    const bool keepAlive = !component.isEmpty() && m_ctx.store->cachedViews().contains(component);
    const QString key = keyFor(route);

    QWidget *page = nullptr;
    bool reused = false;
    if (keepAlive) {
        const auto it = m_kept.constFind(key);
        // A kept entry is reused only when its page still exists and was built for the same
        // component. A key that now leads to another component builds a new page.
        if (it != m_kept.constEnd() && it->page && it->component == component) {
            page = it->page;
            reused = true;
        }
    }
    // "Layout" is the frame itself, so no page is built for it. That name, an empty component or a
    // missing registry all lead to the placeholder below.
    if (!page && !component.isEmpty() && component != u"Layout") {
        page = m_ctx.pages ? m_ctx.pages->create(component, m_ctx, route, m_stack) : nullptr;
        // Building the page may have started another navigation whose page is
        // already showing: this one is stale.
        if (generation != m_generation) {
            if (page)
                page->deleteLater();
            return;
        }
        // Only built pages of kept-alive components are remembered. insert replaces any earlier
        // entry under the same key.
        if (page && keepAlive)
            m_kept.insert(key, {page, component});
    }
    if (!page) {
        auto *empty = new QWidget(m_stack);
        empty->setObjectName(u"emptyPage"_s);
        page = empty;
    }
    // Leaving the old page comes after building, so a stale call that returned above never touches
    // the page on screen.
    leaveCurrent(page);
    // A reused page was removed from the stack when it was left, so it is added back here. A
    // freshly built page is parented to the stack but is not yet one of its pages.
    if (m_stack->indexOf(page) < 0)
        m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    page->show();
    m_current = page;
    // Every navigation starts the page at its top, a kept page included.
    m_scroll->verticalScrollBar()->setValue(0);
    m_scroll->horizontalScrollBar()->setValue(0);
    // `reused` tells listeners whether the page carries its earlier state.
    Q_EMIT pageShown(page, reused);
}

void AppMain::prune()
{
    const QStringList names = m_ctx.store->cachedViews();
    // An entry survives only while its page still exists and its component is still named.
    for (auto it = m_kept.begin(); it != m_kept.end();) {
        if (it->page && names.contains(it->component)) {
            ++it;
            continue;
        }
        // The pointer is copied before erase, because the entry is gone afterwards.
        QPointer<QWidget> page = it->page;
        it = m_kept.erase(it);
        // The page on screen stays until it is left.
        if (page && page != m_current) {
            m_stack->removeWidget(page);
            page->deleteLater();
        }
    }
}

} // namespace mercavo
