#pragma once
// The strip of working tabs above the page: one tab per visited page, the
// current one highlighted, fixed tabs without a close mark, and the tab menu
// ("刷新", "关闭当前", "关闭其他", "关闭全部"). Closing the current tab moves
// to the last remaining one, or home when none is left.
#include "client/nav/appcontext.h"
#include "client/nav/router.h"
#include "client/state/tagsview.h"

#include <QFrame>
#include <QList>
#include <QMenu>
#include <QPointer>

class QHBoxLayout;
class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;

namespace mercavo {

// One tab of the strip.
class TagButton : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(bool active READ isActive)

public:
    TagButton(const View &view, bool active, QWidget *parent = nullptr);

    const View &view() const { return m_view; }
    QString title() const { return m_view.title; }
    QString path() const { return m_view.path; }
    bool isActive() const { return m_active; }
    // nullptr for a fixed tab.
    QToolButton *closeButton() const { return m_close; }

Q_SIGNALS:
    void clicked();
    void closeClicked();
    void menuRequested(const QPoint &globalPos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    View m_view;
    bool m_active;
    QToolButton *m_close = nullptr;
};

class TagsView : public QFrame {
    Q_OBJECT
public:
    // Adds the fixed tabs of the user's routes and the current route.
    TagsView(AppContext &ctx, QWidget *parent = nullptr);

    // Called by the layout on every route change, before the page is shown.
    void routeChanged(const RouteMatch &route);

    QList<TagButton *> tabs() const { return m_tabs; }
    TagButton *tabFor(const QString &path) const;
    // The tab menu for a tab, opened at a point of the screen; stays open until
    // an entry is chosen or the user clicks elsewhere or scrolls the strip.
    QMenu *openMenu(const View &view, const QPoint &globalPos);
    QMenu *menu() const { return m_menu; }
    int scrollOffset() const;

    // The tab menu's actions.
    void refreshSelected(const View &view);
    void closeSelected(const View &view);
    void closeOthers(const View &view);
    void closeAll(const View &view);

    static constexpr int stripHeight = 34;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void initTags();
    void addTags(const RouteMatch &route);
    void rebuild();
    void scrollToCurrent();
    bool isActive(const View &view) const;
    bool isAffix(const View &view) const;
    void toLastView(const QList<View> &visited);
    void onMenuRequested(TagButton *tab, const QPoint &globalPos);

    AppContext &m_ctx;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_strip = nullptr;
    QHBoxLayout *m_row = nullptr;
    QToolButton *m_more = nullptr;
    QList<TagButton *> m_tabs;
    QList<View> m_affix;
    QPointer<QMenu> m_menu;
};

} // namespace mercavo
