/*
 * Tracks open tabs (visited views, matched by path) and kept-alive pages (cached views, by route
 * name) as two lists; the combined add and delete calls run the visited step, then the cached
 * step, and the delete calls return both lists afterwards. Each step emits its list's signal only
 * when that list actually changed. Tabs marked affix survive the delete-others and delete-all
 * steps.
 */
#include "tagsview.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

TagsViewStore::TagsViewStore(QObject *parent)
    : QObject(parent)
{
}

const View *TagsViewStore::findVisited(const QString &path) const
{
    for (const View &v : m_visited) {
        if (v.path == path)
            return &v;
    }
    return nullptr;
}

void TagsViewStore::addVisitedView(const View &view)
{
    if (findVisited(view.path))
        return;
    View tab = view;
    // The title is taken from meta.title once, at opening; a route without a title shows as
    // no-name.
    tab.title = view.meta.title.isEmpty() ? u"no-name"_s : view.meta.title;
    m_visited.append(tab);
    Q_EMIT visitedViewsChanged();
}

void TagsViewStore::addCachedView(const View &view)
{
    // A page without a route name cannot be found again, so it is never kept.
    if (view.name.isEmpty() || view.meta.noCache || m_cached.contains(view.name))
        return;
    m_cached.append(view.name);
    Q_EMIT cachedViewsChanged();
}

void TagsViewStore::delVisitedView(const View &view)
{
    const auto removed = m_visited.removeIf([&](const View &v) { return v.path == view.path; });
    if (removed)
        Q_EMIT visitedViewsChanged();
}

void TagsViewStore::delCachedView(const View &view)
{
    if (m_cached.removeAll(view.name))
        Q_EMIT cachedViewsChanged();
}

void TagsViewStore::delOthersVisitedViews(const View &view)
{
    const auto removed = m_visited.removeIf(
        [&](const View &v) { return !v.meta.affix && v.path != view.path; });
    if (removed)
        Q_EMIT visitedViewsChanged();
}

void TagsViewStore::delOthersCachedViews(const View &view)
{
    // Keeps only view.name if it was cached, so A, B, C with B gives just B, and with an uncached
    // D gives nothing; affix does not protect cached names.
    const QStringList kept = m_cached.contains(view.name) ? QStringList{view.name} : QStringList{};
    if (kept == m_cached)
        return;
    m_cached = kept;
    Q_EMIT cachedViewsChanged();
}

void TagsViewStore::delAllVisitedViews()
{
    // removeIf returns the count removed, so a list holding only affixed tabs emits nothing.
    if (m_visited.removeIf([](const View &v) { return !v.meta.affix; }))
        Q_EMIT visitedViewsChanged();
}

void TagsViewStore::delAllCachedViews()
{
    if (m_cached.isEmpty())
        return;
    m_cached.clear();
    Q_EMIT cachedViewsChanged();
}

void TagsViewStore::updateVisitedView(const View &view)
{
    // The tab keeps the title it was opened with; the rest follows the route.
    for (View &v : m_visited) {
        if (v.path != view.path)
            continue;
        // Only the first tab with that path is updated, title excepted; addVisitedView never adds
        // a second tab for a path.
        v.fullPath = view.fullPath;
        v.name = view.name;
        v.query = view.query;
        v.meta = view.meta;
        Q_EMIT visitedViewsChanged();
        return;
    }
}

void TagsViewStore::addView(const View &view)
{
    addVisitedView(view);
    addCachedView(view);
}

ViewLists TagsViewStore::delView(const View &view)
{
    delVisitedView(view);
    delCachedView(view);
    return lists();
}

ViewLists TagsViewStore::delOthersViews(const View &view)
{
    delOthersVisitedViews(view);
    delOthersCachedViews(view);
    return lists();
}

ViewLists TagsViewStore::delAllViews()
{
    delAllVisitedViews();
    delAllCachedViews();
    return lists();
}

} // namespace mercavo
