#pragma once
// The page area. Pages whose route name is among the kept-alive names
// (the tags store's cachedViews) stay alive while their tab is open, keyed by
// path plus the query value `t`, so a new `t` builds a new page; every other
// page is built on each visit and dropped on leaving.
#include "client/nav/appcontext.h"
#include "client/nav/router.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace mercavo {

class AppMain : public QWidget {
    Q_OBJECT
public:
    AppMain(AppContext &ctx, QWidget *parent = nullptr);

    // Shows the page of `route` (the last matched route's component).
    void showRoute(const RouteMatch &route);

    QWidget *currentPage() const { return m_current; }
    // Pages kept alive now, by key.
    QStringList keptKeys() const { return m_kept.keys(); }
    static QString keyFor(const RouteMatch &route);

    // With a header that scrolls along with the page, the layout puts it here.
    void setScrollingHeader(QWidget *header);

Q_SIGNALS:
    // After a page became visible: a new one, or a kept one shown again.
    void pageShown(QWidget *page, bool reused);

private:
    struct Kept {
        QPointer<QWidget> page;
        QString component;
    };
    void prune();
    void leaveCurrent(QWidget *next);

    AppContext &m_ctx;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_contentLayout = nullptr;
    QStackedWidget *m_stack = nullptr;
    QPointer<QWidget> m_current;
    QHash<QString, Kept> m_kept;
    quint64 m_generation = 0;
};

} // namespace mercavo
