#pragma once
// The menu column on the left: the logo block and the menu tree built from
// the user's routes. It only shows what it is given and reports where the
// user wants to go; the layout connects it to the router and the store.
#include "client/layout/menuentries.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>

class QLabel;
class QMenu;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace mercavo {

// One line of the menu: an item that leads somewhere, or a submenu title
// that opens and closes its children (in the collapsed menu it pops them up).
class MenuRow : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QString path READ path CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool active READ isActive)
    Q_PROPERTY(bool submenu READ isSubmenu CONSTANT)

public:
    MenuRow(const MenuEntry &entry, int depth, QWidget *parent = nullptr);

    const MenuEntry &entry() const { return m_entry; }
    QString path() const { return m_entry.path; }
    QString title() const { return m_entry.title; }
    bool isSubmenu() const { return m_entry.kind == MenuEntry::Submenu; }
    int depth() const { return m_depth; }

    bool isActive() const { return m_active; }
    void setActive(bool active);
    // A submenu that holds the active entry is drawn lighter.
    void setHoldsActive(bool holds);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    void setCollapsed(bool collapsed);
    // The quick action's button, or nullptr.
    QToolButton *quickAction() const { return m_quick; }

    static constexpr int rowHeight = 50;
    static constexpr int collapsedWidth = 54;

Q_SIGNALS:
    void clicked();
    void quickActionClicked(const QString &url);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    MenuEntry m_entry;
    int m_depth;
    bool m_active = false;
    bool m_holdsActive = false;
    bool m_expanded = false;
    bool m_collapsed = false;
    bool m_hover = false;
    QLabel *m_icon = nullptr;
    QLabel *m_text = nullptr;
    QLabel *m_arrow = nullptr;
    QToolButton *m_quick = nullptr;
};

class Sidebar : public QFrame {
    Q_OBJECT
public:
    explicit Sidebar(QWidget *parent = nullptr);

    void setMenu(const QList<MenuEntry> &entries);
    void setActivePath(const QString &path);
    QString activePath() const { return m_activePath; }
    // Collapsed: icons only, no animation.
    void setCollapsed(bool collapsed);
    bool isCollapsed() const { return m_collapsed; }
    void setLogoVisible(bool visible);
    void setTitle(const QString &title);

    QList<MenuRow *> rows() const { return m_rows; }
    MenuRow *rowFor(const QString &title) const;
    // What a click on a row of the collapsed menu pops up: the submenu's
    // items, or the item and its quick action.
    QMenu *popupSubmenu(MenuRow *row);

    static constexpr int openWidth = 180;

Q_SIGNALS:
    // An in-application path or an outside address.
    void linkActivated(const QString &target);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void addRows(const MenuEntry &entry, int depth, MenuRow *parentRow, QVBoxLayout *into);
    void onRowClicked(MenuRow *row);
    void applyVisibility();

    QList<MenuEntry> m_entries;
    QString m_activePath;
    bool m_collapsed = false;
    QFrame *m_logo = nullptr;
    QLabel *m_logoText = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_menu = nullptr;
    QList<MenuRow *> m_rows;
    QHash<MenuRow *, MenuRow *> m_parentOf; // child row -> its submenu row
};

} // namespace mercavo
