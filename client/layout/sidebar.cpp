/*
 * Builds the left menu column: a logo block above a scroll area that holds one MenuRow per menu
 * entry at every depth, all flattened into a single vertical layout in depth-first order. Sidebar
 * keeps the rows in that order, plus a map from each nested row to its submenu row. setActivePath,
 * setCollapsed and row clicks change the rows' flags, and applyVisibility then hides every row
 * that has a closed ancestor, and every nested row while the menu is collapsed. Each MenuRow
 * recomputes its own colours and icons in refresh whenever one of its flags or the palette
 * changes. All navigation leaves as linkActivated, whether from a row, a quick action, a popup
 * menu action or the logo.
 */
#include "client/layout/sidebar.h"

#include "client/kit/palette.h"
#include "client/kit/widgetkit.h"
#include "client/layout/layouticons.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

// The logo is packed in this static library; nothing refers to the resource,
// so it is registered by hand.
static void initLogoResource()
{
    // Called by the Sidebar constructor just before the logo pixmap is loaded from its resource
    // path.
    Q_INIT_RESOURCE(core);
}

namespace mercavo {

namespace {

// Reads the palette at each call, so a colour only follows a palette change when the caller runs
// again, as refresh and paintEvent do.
QColor menuColor(ColorRole role)
{
    return Palette::current().color(role);
}

} // namespace

MenuRow::MenuRow(const MenuEntry &entry, int depth, QWidget *parent)
    : QFrame(parent)
    , m_entry(entry)
    , m_depth(depth)
{
    setObjectName(u"menuRow"_s);
    setFixedHeight(rowHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    auto *row = new QHBoxLayout(this);
    // The indent grows by 20 px per level: depth 0 gives a left margin of 20, depth 2 gives 60,
    // and the right margin is always 12.
    row->setContentsMargins(20 + depth * 20, 0, 12, 0);
    row->setSpacing(10);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(18, 18);
    m_text = new QLabel(entry.title, this);
    m_text->setObjectName(u"menuText"_s);
    row->addWidget(m_icon);
    row->addWidget(m_text, 1);
    // A submenu row gets an arrow and never a quick-action button. Only a leaf with an extLink
    // gets the button, so at most one of m_arrow and m_quick is set.
    if (isSubmenu()) {
        m_arrow = new QLabel(this);
        m_arrow->setFixedSize(12, 12);
        row->addWidget(m_arrow);
    } else if (entry.extLink) {
        m_quick = new QToolButton(this);
        m_quick->setObjectName(u"quickAction"_s);
        m_quick->setToolTip(entry.extLink->title);
        m_quick->setCursor(Qt::PointingHandCursor);
        m_quick->setAutoRaise(true);
        m_quick->setFixedSize(22, 22);
        m_quick->setIconSize(QSize(14, 14));
        setThemedStyleSheet(m_quick,
            u"QToolButton{border:none;border-radius:11px;background:transparent;}"
            "QToolButton:hover{background:@menuHover;}"_s);
        // The URL is captured by value. A click re-emits it as quickActionClicked, which Sidebar
        // forwards unchanged as linkActivated.
        const QString url = entry.extLink->url;
        connect(m_quick, &QToolButton::clicked, this, [this, url] { Q_EMIT quickActionClicked(url); });
        row->addWidget(m_quick);
    }
    // The active entry takes the theme colour.
    onPaletteChanged(this, [this] { refresh(); });
}

// These setters return early when nothing changes. setActivePath resets every row on each call, so
// this skips rebuilding the pixmaps of rows that were already off.
void MenuRow::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    refresh();
}

void MenuRow::setHoldsActive(bool holds)
{
    if (m_holdsActive == holds)
        return;
    m_holdsActive = holds;
    refresh();
}

void MenuRow::setExpanded(bool expanded)
{
    if (m_expanded == expanded)
        return;
    m_expanded = expanded;
    refresh();
}

// Unlike the other setters, this one always relayouts. Collapsed rows have zero margins and a
// centred icon so it sits in the middle of the narrow column. Only leaf rows get the title as a
// tooltip, because a collapsed submenu pops up its children instead.
void MenuRow::setCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    auto *row = static_cast<QHBoxLayout *>(layout());
    row->setContentsMargins(collapsed ? 0 : 20 + m_depth * 20, 0, collapsed ? 0 : 12, 0);
    row->setAlignment(m_icon, collapsed ? Qt::AlignCenter : Qt::Alignment());
    m_text->setVisible(!collapsed);
    if (m_arrow)
        m_arrow->setVisible(!collapsed);
    if (m_quick)
        m_quick->setVisible(!collapsed);
    setToolTip(collapsed && !isSubmenu() ? m_entry.title : QString());
    refresh();
}

// The text and icon colour is MenuActiveText for the active row, MenuOpenTitle for a submenu that
// holds it, and MenuText otherwise. The arrow always uses MenuText and points down while the row
// is expanded. The label's colour is set both in its palette and in its style sheet.
void MenuRow::refresh()
{
    const QColor menuText = menuColor(ColorRole::MenuText);
    const QColor activeText = menuColor(ColorRole::MenuActiveText);
    const QColor fg = m_active ? activeText : (m_holdsActive ? menuColor(ColorRole::MenuOpenTitle) : menuText);
    const QString icon = m_entry.icon.isEmpty() ? QString() : m_entry.icon;
    m_icon->setPixmap(icon.isEmpty() ? QPixmap() : layoutPixmap(icon, fg, 18));
    QPalette pal = m_text->palette();
    pal.setColor(QPalette::WindowText, fg);
    m_text->setPalette(pal);
    m_text->setStyleSheet(u"color:%1;font-size:14px;background:transparent;"_s.arg(fg.name()));
    if (m_arrow)
        m_arrow->setPixmap(layoutPixmap(m_expanded ? u"el-icon-arrow-down"_s : u"el-icon-arrow-right"_s, menuText, 12));
    if (m_quick)
        m_quick->setIcon(layoutIcon(m_entry.extLink->icon, m_active ? activeText : menuText, 14));
    update();
}

// A press that is dragged off the row and released outside does not count as a click.
void MenuRow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QFrame::mouseReleaseEvent(event);
}

// m_hover only chooses the background in paintEvent, so a repaint is enough here.
void MenuRow::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QFrame::enterEvent(event);
}

void MenuRow::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QFrame::leaveEvent(event);
}

// Only the background is painted here; the icon, text, arrow and quick action are child widgets
// drawn on top.
void MenuRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Children of a submenu sit on a darker ground; hover darkens further.
    p.fillRect(rect(),
        menuColor(
            m_hover ? ColorRole::MenuHover : (m_depth > 0 ? ColorRole::MenuSubBackground : ColorRole::MenuBackground)));
}

// The sidebar starts open at openWidth, which is 180 px. The logo block is 50 px high and the
// scroll area takes the rest of the height. rebuild runs once here with no entries, so the menu
// starts empty until setMenu is called.
Sidebar::Sidebar(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(u"sidebar"_s);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, menuColor(ColorRole::MenuBackground));
    setPalette(pal);
    setFixedWidth(openWidth);

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    m_logo = new QFrame(this);
    m_logo->setObjectName(u"sidebarLogo"_s);
    m_logo->setFixedHeight(50);
    m_logo->setCursor(Qt::PointingHandCursor);
    setThemedStyleSheet(m_logo, u"#sidebarLogo{background:@logoBackground;}"_s);
    auto *logoRow = new QHBoxLayout(m_logo);
    logoRow->setContentsMargins(0, 0, 0, 0);
    logoRow->setSpacing(10);
    auto *logoImage = new QLabel(m_logo);
    initLogoResource();
    logoImage->setPixmap(QIcon(u":/mercavo/logo.png"_s).pixmap(30, 30));
    m_logoText = new QLabel(m_logo);
    m_logoText->setObjectName(u"sidebarTitle"_s);
    setThemedStyleSheet(m_logoText, u"color:@textOnColor;font-weight:600;font-size:14px;"_s);
    logoRow->addStretch();
    logoRow->addWidget(logoImage);
    logoRow->addWidget(m_logoText);
    logoRow->addStretch();
    // Clicks on the logo are caught in eventFilter and turned into linkActivated for the root
    // path.
    m_logo->installEventFilter(this);
    col->addWidget(m_logo);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setThemedStyleSheet(m_scroll,
        u"QScrollArea{background:@menuBackground;border:none;}"
        "QScrollBar:vertical{width:6px;background:transparent;}"
        "QScrollBar::handle:vertical{background:@textRegular;border-radius:3px;}"
        "QScrollBar::add-line,QScrollBar::sub-line{height:0;}"_s);
    col->addWidget(m_scroll, 1);
    rebuild();
}

void Sidebar::setTitle(const QString &title)
{
    m_logoText->setText(title);
}

void Sidebar::setLogoVisible(bool visible)
{
    m_logo->setVisible(visible);
}

void Sidebar::setMenu(const QList<MenuEntry> &entries)
{
    m_entries = entries;
    rebuild();
}

// Each rebuild creates a new menu widget. m_rows and m_parentOf are cleared first because
// setWidget deletes the old rows. setActivePath then gives the new rows back their active and
// expanded state.
void Sidebar::rebuild()
{
    m_rows.clear();
    m_parentOf.clear();
    m_menu = new QWidget;
    m_menu->setObjectName(u"sidebarMenu"_s);
    m_menu->setAutoFillBackground(true);
    QPalette pal = m_menu->palette();
    pal.setColor(QPalette::Window, menuColor(ColorRole::MenuBackground));
    m_menu->setPalette(pal);
    auto *col = new QVBoxLayout(m_menu);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Rows are added depth-first, so each submenu's descendants come straight after it, both in
    // the layout and in m_rows.
    for (const auto &e : m_entries)
        addRows(e, 0, nullptr, col);
    col->addStretch();
    m_scroll->setWidget(m_menu); // deletes the previous menu
    setActivePath(m_activePath);
    applyVisibility();
}

// Only nested rows get an entry in m_parentOf. For a top-level row value() returns nullptr, which
// is what ends the upward walks in setActivePath and applyVisibility.
void Sidebar::addRows(const MenuEntry &entry, int depth, MenuRow *parentRow, QVBoxLayout *into)
{
    auto *row = new MenuRow(entry, depth, m_menu);
    m_rows.append(row);
    if (parentRow)
        m_parentOf.insert(row, parentRow);
    into->addWidget(row);
    connect(row, &MenuRow::clicked, this, [this, row] { onRowClicked(row); });
    connect(row, &MenuRow::quickActionClicked, this, &Sidebar::linkActivated);
    for (const auto &c : entry.children)
        addRows(c, depth + 1, row, into);
}

// Returns the first row in tree order whose title matches, or nullptr if none does.
MenuRow *Sidebar::rowFor(const QString &title) const
{
    for (auto *r : m_rows)
        if (r->title() == title)
            return r;
    return nullptr;
}

// Works in two passes: first every row is cleared, then every leaf whose path matches is marked. A
// submenu row is never made active, even when its path matches. Expansions are never undone here,
// so submenus opened earlier stay open. For example, a leaf under submenu B under submenu A makes
// both A and B hold the active entry and expand.
void Sidebar::setActivePath(const QString &path)
{
    m_activePath = path;
    for (auto *r : m_rows) {
        r->setActive(false);
        r->setHoldsActive(false);
    }
    for (auto *r : m_rows) {
        if (r->isSubmenu() || r->path() != path)
            continue;
        r->setActive(true);
        // Open every submenu on the way to the active entry.
        for (auto *up = m_parentOf.value(r); up; up = m_parentOf.value(up)) {
            up->setHoldsActive(true);
            up->setExpanded(true);
        }
    }
    applyVisibility();
}

// The width switches between 180 and 54 px. The title is hidden while the logo image stays.
void Sidebar::setCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    setFixedWidth(collapsed ? MenuRow::collapsedWidth : openWidth);
    m_logoText->setVisible(!collapsed);
    for (auto *r : m_rows)
        r->setCollapsed(collapsed);
    applyVisibility();
}

// While collapsed, every nested row is hidden. Otherwise the walk up stops at the first closed
// ancestor: a depth-2 row whose parent is open but whose grandparent is closed stays hidden.
void Sidebar::applyVisibility()
{
    for (auto *r : m_rows) {
        bool shown = !(m_collapsed && r->depth() > 0);
        for (auto *up = m_parentOf.value(r); shown && up; up = m_parentOf.value(up))
            shown = up->isExpanded();
        r->setVisible(shown);
    }
}

// A leaf navigates directly, unless the menu is collapsed and the leaf has a quick action. A
// collapsed submenu, or such a collapsed leaf, opens a popup. An open submenu toggles its
// expansion in place.
void Sidebar::onRowClicked(MenuRow *row)
{
    // Collapsed, an item with a quick action pops up both, since the row has
    // no room for the action's button.
    if (!row->isSubmenu() && !(m_collapsed && row->entry().extLink)) {
        Q_EMIT linkActivated(row->path());
        return;
    }
    if (m_collapsed) {
        popupSubmenu(row);
        return;
    }
    row->setExpanded(!row->isExpanded());
    applyVisibility();
}

// The menu deletes itself when closed. It opens at the row's top-right corner, just right of the
// column.
QMenu *Sidebar::popupSubmenu(MenuRow *row)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(u"sidebarPopup"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    setThemedStyleSheet(menu,
        u"QMenu{background:@menuSubBackground;color:@menuText;border:none;padding:4px 0;}"
        "QMenu::item{padding:10px 28px 10px 20px;}"
        "QMenu::item:selected{background:@menuHover;}"_s);
    // Every item is followed by its quick action, so "销售开单" and the like
    // stay one click away while the menu is collapsed.
    auto addItem = [this](QMenu *into, const MenuEntry &item) {
        auto *a = into->addAction(item.title);
        const QString path = item.path;
        connect(a, &QAction::triggered, this, [this, path] { Q_EMIT linkActivated(path); });
        if (!item.extLink)
            return;
        auto *quick
            = into->addAction(layoutIcon(item.extLink->icon, menuColor(ColorRole::MenuText), 14), item.extLink->title);
        quick->setObjectName(u"quickAction"_s);
        const QString url = item.extLink->url;
        connect(quick, &QAction::triggered, this, [this, url] { Q_EMIT linkActivated(url); });
    };
    // std::function lets the lambda call itself. It captures by reference, which holds only
    // because fill runs to completion before popupSubmenu returns. Nested submenus become nested
    // QMenus.
    std::function<void(QMenu *, const MenuEntry &)> fill = [&](QMenu *into, const MenuEntry &e) {
        for (const auto &c : e.children) {
            if (c.kind == MenuEntry::Submenu)
                fill(into->addMenu(c.title), c);
            else
                addItem(into, c);
        }
    };
    if (row->isSubmenu())
        fill(menu, row->entry());
    else
        addItem(menu, row->entry());
    menu->popup(row->mapToGlobal(QPoint(row->width(), 0)));
    return menu;
}

// A release of any mouse button over the logo emits the root path. The event is still passed on to
// the base class.
bool Sidebar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_logo && event->type() == QEvent::MouseButtonRelease)
        Q_EMIT linkActivated(u"/"_s);
    return QFrame::eventFilter(watched, event);
}

} // namespace mercavo
