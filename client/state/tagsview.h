#pragma once
// `tagsView` module: the working tabs and the pages kept alive between visits.
// A tab is identified by its path (without query); a kept-alive page by its
// route name. Tabs whose route is fixed (meta.affix) survive every closing.
#include "routerecord.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace mercavo {

// A snapshot of a visited route; as a tab it also carries the title shown.
struct View {
    QString path;     // without query: identifies the tab
    QString fullPath; // path with query, where the tab leads back to
    QString name;     // route name: identifies the kept-alive page
    QString title;    // set when the tab is added: meta.title, else "no-name"
    QVariantMap query;
    RouteMeta meta;   // affix: cannot be closed; noCache: never kept alive
};

// What the removing actions hand back: copies of both lists after the change.
struct ViewLists {
    QList<View> visitedViews;
    QStringList cachedViews;
};

class TagsViewStore : public QObject
{
    Q_OBJECT
public:
    explicit TagsViewStore(QObject *parent = nullptr);

    const QList<View> &visitedViews() const { return m_visited; }
    const QStringList &cachedViews() const { return m_cached; }
    // The tab with this path, or nullptr.
    const View *findVisited(const QString &path) const;

    // Mutations.
    void addVisitedView(const View &view);        // ADD_VISITED_VIEW
    void addCachedView(const View &view);         // ADD_CACHED_VIEW
    void delVisitedView(const View &view);        // DEL_VISITED_VIEW
    void delCachedView(const View &view);         // DEL_CACHED_VIEW
    void delOthersVisitedViews(const View &view); // DEL_OTHERS_VISITED_VIEWS
    void delOthersCachedViews(const View &view);  // DEL_OTHERS_CACHED_VIEWS
    void delAllVisitedViews();                    // DEL_ALL_VISITED_VIEWS
    void delAllCachedViews();                     // DEL_ALL_CACHED_VIEWS
    void updateVisitedView(const View &view);     // UPDATE_VISITED_VIEW

    // Actions that combine both lists.
    void addView(const View &view);
    ViewLists delView(const View &view);
    ViewLists delOthersViews(const View &view);
    ViewLists delAllViews();
    ViewLists lists() const { return {m_visited, m_cached}; }

Q_SIGNALS:
    void visitedViewsChanged();
    void cachedViewsChanged();

private:
    QList<View> m_visited;
    QStringList m_cached;
};

} // namespace mercavo
