/*
 * Builds the top bar: a button that toggles the sidebar, a breadcrumb of router links, and on the
 * right a company switcher, route search, error-log button, full-screen toggle, size menu and user
 * menu. Store signals (device, sidebar, size, error log, user) each reach an update method that
 * rereads the store, and the constructor calls those methods once so the bar starts in step.
 * Breadcrumb links, search results and the home action push paths to the router. A size change
 * reapplies the kit style, drops kept pages and replaces the route through "/redirect", so the
 * page is rebuilt. The company list is fetched on the first opening of its menu and reused
 * afterwards.
 */
#include "client/layout/navbar.h"

#include "client/kit/icons.h"
#include "client/kit/palette.h"
#include "client/kit/toast.h"
#include "client/kit/widgetkit.h"
#include "client/layout/layouticons.h"
#include "client/layout/theming.h"
#include "client/nav/gateway.h"
#include "client/nav/router.h"
#include "client/nav/session.h"
#include "client/state/store.h"

#include <QApplication>
#include <QCompleter>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QWidgetAction>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

QColor iconGrey()
{
    // Read from the current palette at each call, so an icon drawn later takes the colour of that
    // moment.
    return Palette::current().color(ColorRole::TextRegular);
}

// Shared by the plain tool buttons of the bar. The menu-indicator rule removes the arrow Qt draws
// on a button that has a menu.
const QString buttonStyle = u"QToolButton{border:none;background:transparent;padding:0 8px;color:@textRegular;"
                            "font-size:14px;}"
                            "QToolButton:hover{background:@fillLight;}"
                            "QToolButton::menu-indicator{image:none;width:0;}"_s;

// Shared by the company, size and user menus.
const QString menuStyle = u"QMenu{background:@surface;border:1px solid @borderLight;border-radius:4px;padding:6px 0;}"
                          "QMenu::item{padding:8px 20px;color:@textRegular;font-size:14px;}"
                          "QMenu::item:selected{background:@primaryLighter;color:@primaryHover;}"
                          "QMenu::item:disabled{color:@textPlaceholder;}"
                          "QMenu::separator{height:1px;background:@borderLighter;margin:6px 0;}"_s;

// The user's picture: a round badge with the first letter of the name.
QPixmap avatarPixmap(const QString &name, int px)
{
    // Drawn at twice the size with device pixel ratio 2, so it lays out as px by px but stays
    // sharp; px 30 gives a 60 by 60 pixmap.
    QPixmap pm(QSize(px, px) * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Palette::current().color(ColorRole::Primary));
    p.drawRoundedRect(QRectF(0, 0, px, px), 6, 6);
    p.setPen(Palette::current().color(ColorRole::TextOnColor));
    QFont f = p.font();
    f.setPixelSize(px / 2);
    f.setBold(true);
    p.setFont(f);
    // An empty name shows "M"; otherwise the first character is shown in upper case.
    p.drawText(QRectF(0, 0, px, px), Qt::AlignCenter, name.isEmpty() ? u"M"_s : name.left(1).toUpper());
    return pm;
}

// One line of the company list: the name, " - " and a small tag with the role.
class CompanyEntry : public QWidget {
public:
    CompanyEntry(const QString &name, const QString &role, bool current, QWidget *parent)
        : QWidget(parent)
    {
        // The current company is disabled and shows the plain arrow cursor, so it cannot be chosen
        // again.
        setEnabled(!current);
        setCursor(current ? Qt::ArrowCursor : Qt::PointingHandCursor);
        // WA_Hover makes the widget repaint on hover enter and leave, which the underMouse
        // highlight in paintEvent needs.
        setAttribute(Qt::WA_Hover);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(20, 6, 20, 6);
        row->setSpacing(4);
        auto *text = new QLabel(name + u" - "_s, this);
        setThemedStyleSheet(text, current ? u"color:@textPlaceholder;"_s : u"color:@textRegular;"_s);
        auto *tag = new QLabel(role, this);
        setThemedStyleSheet(tag,
            u"color:@info;background:@infoLighter;border:1px solid @infoLight;border-radius:3px;"
            "padding:0 5px;font-size:12px;"_s);
        row->addWidget(text);
        row->addWidget(tag);
        row->addStretch();
    }
    // Set by fillCompanyMenu; while it is empty a click does nothing.
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // Fires only when the release lands inside the entry, so dragging off the entry cancels
        // the click.
        if (isEnabled() && rect().contains(e->position().toPoint()) && onClick)
            onClick();
    }
    void paintEvent(QPaintEvent *) override
    {
        // Only the hover highlight is painted. Otherwise the menu's background shows through.
        if (underMouse() && isEnabled()) {
            QPainter p(this);
            p.fillRect(rect(), Palette::current().color(ColorRole::PrimaryLighter));
        }
    }
};

} // namespace

// ---- Breadcrumb ----------------------------------------------------------------

Breadcrumb::Breadcrumb(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"breadcrumb"_s);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(8, 0, 0, 0);
    m_row->setSpacing(0);
}

void Breadcrumb::setItems(const QList<BreadcrumbItem> &items)
{
    m_items = items;
    // takeAt(0) repeats until the row is empty, deleting the old labels and the stretch item; for
    // the stretch, widget() is null and deleting it does nothing.
    while (auto *child = m_row->takeAt(0)) {
        delete child->widget();
        delete child;
    }
    for (int i = 0; i < items.size(); ++i) {
        // A separator goes before every item except the first.
        if (i > 0) {
            auto *sep = new QLabel(u"/"_s, this);
            setThemedStyleSheet(sep, u"color:@textPlaceholder;margin:0 9px;font-size:14px;"_s);
            m_row->addWidget(sep);
        }
        const auto &item = items[i];
        auto *label = new QLabel(this);
        label->setObjectName(u"breadcrumbItem"_s);
        if (item.link.isEmpty()) {
            // Titles and links are HTML-escaped because the label may render its text as rich
            // text.
            label->setText(item.title.toHtmlEscaped());
            setThemedStyleSheet(label, u"color:@textSecondary;font-size:14px;"_s);
        } else {
            // Rebuilt on every navigation, so the colour taken now stays current.
            label->setText(u"<a href=\"%1\" style=\"color:%3;text-decoration:none;font-weight:600\">%2</a>"_s.arg(
                item.link.toHtmlEscaped(), item.title.toHtmlEscaped(), Palette::current().css(ColorRole::TextPrimary)));
            // Only the font size is set here; the link colour comes from the inline HTML above.
            label->setStyleSheet(u"font-size:14px;"_s);
            label->setCursor(Qt::PointingHandCursor);
            // linkActivated carries the href, which the Navbar pushes to the router.
            connect(label, &QLabel::linkActivated, this, &Breadcrumb::linkActivated);
        }
        m_row->addWidget(label);
    }
    // The trailing stretch keeps the items packed to the left.
    m_row->addStretch();
}

// ---- HeaderSearch ----------------------------------------------------------------

HeaderSearch::HeaderSearch(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"headerSearch"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_icon = new QToolButton(this);
    m_icon->setObjectName(u"headerSearchButton"_s);
    m_icon->setToolTip(u"全文搜索"_s);
    m_icon->setIcon(layoutIcon(u"search"_s, iconGrey(), 18));
    m_icon->setIconSize(QSize(18, 18));
    m_icon->setFixedHeight(Navbar::barHeight);
    m_icon->setCursor(Qt::PointingHandCursor);
    setThemedStyleSheet(m_icon, buttonStyle);
    // The icon toggles the field: it opens it when it is closed and closes it when it is open.
    connect(m_icon, &QToolButton::clicked, this, [this] { isOpen() ? close() : open(); });
    m_field = new QLineEdit(this);
    m_field->setObjectName(u"headerSearchField"_s);
    m_field->setPlaceholderText(u"Search"_s);
    m_field->setFixedWidth(210);
    setThemedStyleSheet(m_field,
        u"QLineEdit{border:none;border-bottom:1px solid @borderBase;border-radius:0;"
        "background:transparent;padding:2px 4px;font-size:14px;}"_s);
    // The field starts hidden; isOpen is defined by its visibility.
    m_field->hide();
    // The filter on the field catches its FocusOut.
    m_field->installEventFilter(this);
    row->addWidget(m_icon);
    row->addWidget(m_field);

    m_model = new QStandardItemModel(this);
    m_completer = new QCompleter(m_model, this);
    m_completer->setWidget(m_field);
    // UnfilteredPopupCompletion lists every row of the model as given, so the matching done in
    // search decides the list, not the completer's own prefix filter.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setMaxVisibleItems(10);
    m_completer->popup()->setObjectName(u"headerSearchResults"_s);
    setThemedStyleSheet(m_completer->popup(),
        u"QListView{border:1px solid @borderLight;background:@surface;font-size:14px;"
        "padding:4px 0;}"
        "QListView::item{padding:6px 12px;color:@textRegular;}"
        "QListView::item:selected{background:@fillLight;color:@primary;}"_s);
    // The activated row maps straight into m_results, because search fills the model in the same
    // order.
    connect(m_completer, qOverload<const QModelIndex &>(&QCompleter::activated), this,
        [this](const QModelIndex &index) { choose(index.row()); });
    // textEdited fires only on user typing, so the clear() in close starts no search.
    connect(m_field, &QLineEdit::textEdited, this, &HeaderSearch::search);
}

void HeaderSearch::setRoutes(const QList<RouteRecord> &routes)
{
    m_entries = headerSearchEntries(routes);
}

void HeaderSearch::open()
{
    m_field->show();
    // Focus first, so typing goes into the field at once.
    m_field->setFocus(Qt::OtherFocusReason);
    // A press anywhere else closes the field, also on widgets that never take
    // the focus (labels, the page background).
    qApp->installEventFilter(this);
}

void HeaderSearch::close()
{
    // The application-wide filter is removed first, so no later press reaches eventFilter.
    // Clearing results and model leaves no stale row that could be chosen.
    qApp->removeEventFilter(this);
    m_field->clear();
    m_results.clear();
    m_model->clear();
    m_completer->popup()->hide();
    m_field->hide();
}

QWidget *HeaderSearch::resultsList() const
{
    return m_completer->popup();
}

bool HeaderSearch::isOpen() const
{
    return m_field->isVisible();
}

void HeaderSearch::search(const QString &query)
{
    // Rows are appended in the order of m_results, which choose relies on.
    m_results = headerSearch(m_entries, query);
    m_model->clear();
    for (const auto &r : std::as_const(m_results))
        m_model->appendRow(new QStandardItem(r.label()));
    if (m_results.isEmpty())
        m_completer->popup()->hide();
    else
        m_completer->complete(QRect(0, m_field->height(), 320, 0));
}

void HeaderSearch::choose(int index)
{
    // Rows outside the current results are ignored.
    if (index < 0 || index >= m_results.size())
        return;
    // The path is copied before close, which clears m_results.
    const QString path = m_results[index].path;
    close();
    Q_EMIT navigate(path);
}

bool HeaderSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && isOpen() && watched->isWidgetType()) {
        // Judged by where the press lands, not by who receives it: while the
        // results are showing, Qt hands every press to their pop-up, and the
        // pop-up would only hide itself and leave the field open.
        const QPoint at = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
        // Tests the press against each widget's global rectangle, and counts only visible widgets,
        // so the hidden pop-up never counts.
        auto under = [&at](const QWidget *w) {
            return w->isVisible() && QRect(w->mapToGlobal(QPoint(0, 0)), w->size()).contains(at);
        };
        // The icon's own click toggles the field.
        if (!under(m_field) && !under(m_icon) && !under(m_completer->popup()))
            close();
    }
    // The field closes on losing focus unless the focus went to the pop-up or the results are
    // still showing.
    if (watched == m_field && event->type() == QEvent::FocusOut) {
        // Losing the focus to the results list is still searching.
        if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason && !m_completer->popup()->isVisible())
            close();
    }
    // The filter never consumes an event; it only watches.
    return QWidget::eventFilter(watched, event);
}

// ---- ErrorLogDialog ----------------------------------------------------------------

ErrorLogDialog::ErrorLogDialog(const QList<ErrorLogEntry> &logs, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(u"errorLogDialog"_s);
    setWindowTitle(u"Error Log"_s);
    auto *col = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *heading = new QLabel(u"Error Log"_s, this);
    setThemedStyleSheet(heading, u"font-size:18px;color:@textPrimary;"_s);
    auto *clear = new QPushButton(u"Clear All"_s, this);
    clear->setObjectName(u"clearAll"_s);
    WidgetKit::setButtonType(clear, u"primary"_s);
    connect(clear, &QPushButton::clicked, this, &ErrorLogDialog::clearRequested);
    top->addWidget(heading);
    top->addSpacing(16);
    top->addWidget(clear);
    top->addStretch();
    col->addLayout(top);

    // One row per log entry and two columns. The message column can be resized by dragging and the
    // stack column takes the rest.
    m_table = new QTableWidget(int(logs.size()), 2, this);
    m_table->setHorizontalHeaderLabels({u"Message"_s, u"Stack"_s});
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(0, 360);
    m_table->verticalHeader()->hide();
    // The table is read-only.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setWordWrap(true);
    for (int i = 0; i < logs.size(); ++i) {
        m_table->setItem(i, 0, new QTableWidgetItem(messageText(logs[i])));
        m_table->setItem(i, 1, new QTableWidgetItem(logs[i].stack));
    }
    // Rows are sized after every item is set, so wrapped text fits.
    m_table->resizeRowsToContents();
    col->addWidget(m_table, 1);
    // The dialog takes 80% of the width and 60% of the height of the parent's window: 1200 by 800
    // gives 960 by 480.
    if (parent && parent->window())
        resize(int(parent->window()->width() * 0.8), int(parent->window()->height() * 0.6));
}

QString ErrorLogDialog::messageText(const ErrorLogEntry &e)
{
    // Three lines: "Msg:" with the message, "Info:" with "<component> error in <info>", and "Url:"
    // with the address.
    return u"Msg: "_s + e.message + u"\nInfo: "_s + e.component + u" error in "_s + e.info + u"\nUrl: "_s + e.url;
}

// ---- Navbar ----------------------------------------------------------------

Navbar::Navbar(AppContext &ctx, QWidget *parent)
    : QFrame(parent)
    , m_ctx(ctx)
{
    setObjectName(u"navbar"_s);
    setFixedHeight(barHeight);
    setThemedStyleSheet(this, u"#navbar{background:@surface;border:none;border-bottom:1px solid @borderLight;}"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_hamburger = new QToolButton(this);
    m_hamburger->setObjectName(u"hamburger"_s);
    m_hamburger->setFixedSize(50, barHeight);
    m_hamburger->setIconSize(QSize(20, 20));
    m_hamburger->setCursor(Qt::PointingHandCursor);
    setThemedStyleSheet(m_hamburger, buttonStyle);
    // The click only changes the store; the icon follows through sidebarChanged and
    // updateSidebarState.
    connect(m_hamburger, &QToolButton::clicked, this, [this] { m_ctx.store->app().toggleSidebar(); });
    row->addWidget(m_hamburger);

    m_breadcrumb = new Breadcrumb(this);
    connect(m_breadcrumb, &Breadcrumb::linkActivated, this, [this](const QString &path) { m_ctx.router->push(path); });
    row->addWidget(m_breadcrumb, 1);

    m_right = new QWidget(this);
    auto *right = new QHBoxLayout(m_right);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);

    m_company = rightButton(u"companySwitcher"_s, u"el-icon-office-building"_s, u"切换主体"_s);
    m_company->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // InstantPopup opens the menu on any press of the button, with no separate click action.
    m_company->setPopupMode(QToolButton::InstantPopup);
    m_companyMenu = new QMenu(m_company);
    m_companyMenu->setObjectName(u"companyMenu"_s);
    setThemedStyleSheet(m_companyMenu, menuStyle);
    m_company->setMenu(m_companyMenu);
    // aboutToShow runs loadCompanies before every showing.
    connect(m_companyMenu, &QMenu::aboutToShow, this, &Navbar::loadCompanies);
    right->addWidget(m_company);

    m_search = new HeaderSearch(m_right);
    connect(m_search, &HeaderSearch::navigate, this, [this](const QString &path) { m_ctx.router->push(path); });
    right->addWidget(m_search);

    m_errorLog = new QToolButton(m_right);
    m_errorLog->setObjectName(u"errorLogButton"_s);
    m_errorLog->setFixedSize(30, 24);
    m_errorLog->setIcon(layoutIcon(u"bug"_s, Palette::current().color(ColorRole::Danger), 14));
    m_errorLog->setCursor(Qt::PointingHandCursor);
    setThemedStyleSheet(m_errorLog,
        u"QToolButton{background:@dangerLighter;border:1px solid @dangerSoft;border-radius:3px;}"
        "QToolButton:hover{background:@danger;}"_s);
    auto *dot = new QLabel(m_errorLog);
    dot->setFixedSize(8, 8);
    // Placed over the button's top-right corner as a badge.
    dot->move(24, -1);
    setThemedStyleSheet(dot, u"background:@danger;border:1px solid @surface;border-radius:4px;"_s);
    connect(m_errorLog, &QToolButton::clicked, this, [this] { openErrorLog(); });
    right->addSpacing(6);
    right->addWidget(m_errorLog);
    right->addSpacing(6);

    m_screen = rightButton(u"screenfull"_s, u"fullscreen"_s, u"全屏展示"_s);
    connect(m_screen, &QToolButton::clicked, this, &Navbar::toggleFullScreen);
    right->addWidget(m_screen);

    m_size = rightButton(u"sizeSelect"_s, u"size"_s, u"字体大小"_s);
    m_size->setPopupMode(QToolButton::InstantPopup);
    m_sizeMenu = new QMenu(m_size);
    m_sizeMenu->setObjectName(u"sizeMenu"_s);
    setThemedStyleSheet(m_sizeMenu, menuStyle);
    m_size->setMenu(m_sizeMenu);
    right->addWidget(m_size);
    row->addWidget(m_right);

    m_user = new QToolButton(this);
    m_user->setObjectName(u"avatarButton"_s);
    m_user->setFixedHeight(barHeight);
    m_user->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_user->setIconSize(QSize(30, 30));
    m_user->setPopupMode(QToolButton::InstantPopup);
    m_user->setCursor(Qt::PointingHandCursor);
    setThemedStyleSheet(m_user, buttonStyle);
    m_userMenu = new QMenu(m_user);
    m_userMenu->setObjectName(u"userMenu"_s);
    setThemedStyleSheet(m_userMenu, menuStyle);
    auto *home = m_userMenu->addAction(u"回到主页"_s);
    home->setObjectName(u"goHome"_s);
    connect(home, &QAction::triggered, this, [this] { m_ctx.router->push(u"/"_s); });
    m_userMenu->addSeparator();
    auto *logout = m_userMenu->addAction(u"退出登录"_s);
    logout->setObjectName(u"logout"_s);
    connect(logout, &QAction::triggered, this, [this] {
        if (m_ctx.session)
            m_ctx.session->logout(m_ctx.router->currentRoute().fullPath);
    });
    m_user->setMenu(m_userMenu);
    row->addWidget(m_user);
    row->addSpacing(8);

    auto *store = m_ctx.store;
    connect(&store->app(), &AppStore::deviceChanged, this, &Navbar::updateDevice);
    connect(&store->app(), &AppStore::sidebarChanged, this, &Navbar::updateSidebarState);
    connect(&store->app(), &AppStore::sizeChanged, this, &Navbar::fillSizeMenu);
    connect(&store->errorLog(), &ErrorLogStore::changed, this, &Navbar::updateErrorLog);
    connect(&store->user(), &UserStore::changed, this, &Navbar::updateUser);

    // The constructor calls the handlers of the signals above once, so the bar starts matching the
    // store.
    setRoutes(store->permissionRoutes());
    updateDevice();
    updateSidebarState();
    updateScreenIcon();
    updateUser();
    fillSizeMenu();
}

QToolButton *Navbar::rightButton(const QString &objectName, const QString &icon, const QString &tip)
{
    // Parented to m_right, so all the right-side buttons hide together on mobile.
    auto *b = new QToolButton(m_right);
    b->setObjectName(objectName);
    b->setToolTip(tip);
    b->setIcon(layoutIcon(icon, iconGrey(), 18));
    b->setIconSize(QSize(18, 18));
    b->setFixedHeight(barHeight);
    b->setCursor(Qt::PointingHandCursor);
    setThemedStyleSheet(b, buttonStyle);
    return b;
}

void Navbar::setRoutes(const QList<RouteRecord> &routes)
{
    m_search->setRoutes(routes);
}

void Navbar::routeChanged(const RouteMatch &route)
{
    // A refresh passes through "/redirect/…"; the breadcrumb stays meanwhile.
    if (route.path.startsWith(u"/redirect/"))
        return;
    // The breadcrumb is rebuilt from scratch on every navigation.
    m_breadcrumb->setItems(breadcrumbFor(route));
}

void Navbar::updateDevice()
{
    // On mobile the whole right-hand group is hidden. The error-log button's own visibility is
    // then reapplied from the store.
    m_right->setVisible(m_ctx.store->device() != u"mobile");
    updateErrorLog();
}

void Navbar::updateSidebarState()
{
    const bool opened = m_ctx.store->sidebar().opened;
    // Folds the menu while it is open, unfolds it while it is closed.
    m_hamburger->setIcon(icon(opened ? u"fold"_s : u"expand"_s, ColorRole::TextPrimary, 20));
}

void Navbar::updateErrorLog()
{
    // Visible only while the store holds error logs.
    m_errorLog->setVisible(!m_ctx.store->errorLogs().isEmpty());
}

void Navbar::updateUser()
{
    const QString name = m_ctx.store->name();
    // The name followed by a down arrow as the menu hint.
    m_user->setText(name + u"  ▾"_s);
    QPixmap avatar;
    const QString url = m_ctx.store->avatar();
    // Only a non-empty path without "://" is loaded. A failed load leaves the pixmap null.
    if (!url.isEmpty() && !url.contains(u"://"_s))
        avatar.load(url);
    // Without a picture of their own the user is shown with the client's logo.
    if (avatar.isNull())
        avatar.load(u":/mercavo/logo.png"_s);
    // Fallbacks in order: the user's own picture, then the logo resource, then the drawn letter
    // badge when even the logo fails to load.
    m_user->setIcon(avatar.isNull() ? QIcon(avatarPixmap(name, 30)) : QIcon(avatar));
    const QString company = m_ctx.store->companyInfo().value(u"name"_s).toString();
    m_company->setText(company);
    m_company->setVisible(true);
}

void Navbar::fillSizeMenu()
{
    // Each menu label is paired with the size name stored in the app store and sent to chooseSize.
    static const QList<std::pair<QString, QString>> sizes = {{u"默认字体"_s, u"default"_s},
        {u"最大字号"_s, u"medium"_s}, {u"较小字号"_s, u"small"_s}, {u"小体字号"_s, u"mini"_s}};
    m_sizeMenu->clear();
    for (const auto &[label, size] : sizes) {
        auto *a = m_sizeMenu->addAction(label);
        a->setObjectName(u"size-"_s + size);
        // The entry for the size now in use is disabled. sizeChanged refills the menu, so this
        // stays current.
        a->setEnabled(size != m_ctx.store->size());
        const QString chosen = size;
        connect(a, &QAction::triggered, this, [this, chosen] { chooseSize(chosen); });
    }
}

void Navbar::chooseSize(const QString &size)
{
    // An unknown size is ignored before anything changes.
    if (!AppStore::isKnownSize(size))
        return;
    // Order of steps: restyle, store the size, drop the kept-alive pages, then replace the route
    // with "/redirect" plus the full path, so the current page is built again at the new size;
    // "/orders?t=1" becomes "/redirect/orders?t=1".
    applyKitStyle(m_ctx.store->settings().theme(), size);
    m_ctx.store->app().setSize(size);
    m_ctx.store->tagsView().delAllCachedViews();
    m_ctx.router->replace(u"/redirect"_s + m_ctx.router->currentRoute().fullPath);
    Toast::success(window(), u"Switch Size Success"_s);
}

ErrorLogDialog *Navbar::openErrorLog()
{
    // The dialog takes a snapshot of the logs when it opens, and deletes itself when closed.
    auto *dialog = new ErrorLogDialog(m_ctx.store->errorLogs(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &ErrorLogDialog::clearRequested, this, [this, dialog] {
        // Clearing empties the store's log, which also hides the button through
        // ErrorLogStore::changed, and then closes the dialog.
        m_ctx.store->errorLog().clearErrorLog();
        dialog->close();
    });
    // open() shows the dialog window-modal and returns at once, so the caller gets the dialog
    // back.
    dialog->open();
    return dialog;
}

void Navbar::toggleFullScreen()
{
    QWidget *w = window();
    // When the bar is itself the top-level widget, or has no window, a warning toast is shown
    // instead.
    if (!w || w == this) {
        Toast::warning(this, u"you browser can not work"_s);
        return;
    }
    if (w->isFullScreen())
        w->showNormal();
    else
        w->showFullScreen();
    // The icon is updated at once; the filter on WindowStateChange also catches state changes made
    // elsewhere.
    updateScreenIcon();
}

void Navbar::updateScreenIcon()
{
    const QWidget *w = window();
    const bool full = w && w->isFullScreen();
    m_screen->setIcon(layoutIcon(full ? u"exit-fullscreen"_s : u"fullscreen"_s, iconGrey(), 18));
}

void Navbar::showEvent(QShowEvent *event)
{
    // Follow the window's state whoever changes it.
    if (window() != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    updateScreenIcon();
    QFrame::showEvent(event);
}

bool Navbar::eventFilter(QObject *watched, QEvent *event)
{
    // Any window state change, from any source, refreshes the full-screen icon.
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        updateScreenIcon();
    return QFrame::eventFilter(watched, event);
}

void Navbar::loadCompanies()
{
    // Until the first success, every opening shows a disabled loading line. After a success, the
    // filled menu stays as it is.
    if (!m_companiesLoaded) {
        m_companyMenu->clear();
        auto *wait = m_companyMenu->addAction(u"数据加载中..."_s);
        wait->setEnabled(false);
    }
    // Only one request at a time. m_companiesRequested stays true after a success, so the list is
    // fetched once per Navbar. Without a gateway nothing is fetched and the loading line stays.
    if (m_companiesRequested || !m_ctx.gateway)
        return;
    m_companiesRequested = true;
    m_ctx.gateway->dorvi(u"mine/listMyCompanys"_s, {}, this, [this](const CallResult &result) {
        if (!result.ok) {
            m_companiesRequested = false; // the gateway has shown why; the next opening tries again
            return;
        }
        // The list is cached for later openings of the menu.
        m_companies = result.dataArray();
        m_companiesLoaded = true;
        fillCompanyMenu();
    });
}

void Navbar::fillCompanyMenu()
{
    m_companyMenu->clear();
    // The store's company id marks the current company.
    const QString current = m_ctx.store->companyId();
    for (const auto &v : std::as_const(m_companies)) {
        const QJsonObject c = v.toObject();
        const QString id = c.value(u"_id"_s).toString();
        auto *action = new QWidgetAction(m_companyMenu);
        auto *entry = new CompanyEntry(
            c.value(u"name"_s).toString(), c.value(u"role_name"_s).toString(), id == current, m_companyMenu);
        entry->setObjectName(u"companyEntry"_s);
        entry->setProperty("companyId", id);
        // The menu is closed first; the session then switches to the chosen company and reloads.
        entry->onClick = [this, id] {
            m_companyMenu->close();
            if (m_ctx.session)
                m_ctx.session->switchCompanyAndReload(id);
        };
        action->setDefaultWidget(entry);
        // The action is disabled too, so the current company cannot be triggered from the keyboard
        // either.
        action->setEnabled(id != current);
        m_companyMenu->addAction(action);
    }
}

} // namespace mercavo
