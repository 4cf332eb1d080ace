#pragma once
// The top bar: menu toggle and breadcrumb on the left; company switcher,
// header search, error log, full screen and size choice on the right (not on
// a narrow window); the user menu last.
#include "client/base/fuzzysearch.h"
#include "client/layout/menuentries.h"
#include "client/nav/appcontext.h"
#include "client/state/errorlog.h"

#include <QDialog>
#include <QFrame>
#include <QJsonArray>
#include <QPointer>
#include <QToolButton>

class QCompleter;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QStandardItemModel;
class QTableWidget;

namespace mercavo {

// The titled routes of the address, separated by "/"; links report where
// they lead.
class Breadcrumb : public QWidget {
    Q_OBJECT
public:
    explicit Breadcrumb(QWidget *parent = nullptr);
    void setItems(const QList<BreadcrumbItem> &items);
    QList<BreadcrumbItem> items() const { return m_items; }

Q_SIGNALS:
    void linkActivated(const QString &path);

private:
    QList<BreadcrumbItem> m_items;
    QHBoxLayout *m_row;
};

// The search icon that opens a field over the menu routes.
class HeaderSearch : public QWidget {
    Q_OBJECT
public:
    explicit HeaderSearch(QWidget *parent = nullptr);

    void setRoutes(const QList<RouteRecord> &routes);
    // Shows the field and focuses it.
    void open();
    // Hides the field and clears query and results.
    void close();
    bool isOpen() const;
    QLineEdit *field() const { return m_field; }
    QList<HeaderSearchEntry> results() const { return m_results; }
    // The pop-up list that shows the results.
    QWidget *resultsList() const;
    // Goes to a result and clears the field.
    void choose(int index);

Q_SIGNALS:
    void navigate(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void search(const QString &query);

    QToolButton *m_icon;
    QLineEdit *m_field;
    QCompleter *m_completer;
    QStandardItemModel *m_model;
    QList<HeaderSearchEntry> m_entries;
    QList<HeaderSearchEntry> m_results;
};

// The errors collected from pages, with "Clear All".
class ErrorLogDialog : public QDialog {
    Q_OBJECT
public:
    ErrorLogDialog(const QList<ErrorLogEntry> &logs, QWidget *parent = nullptr);
    QTableWidget *table() const { return m_table; }
    // The three lines of an entry's "Message" cell.
    static QString messageText(const ErrorLogEntry &entry);

Q_SIGNALS:
    void clearRequested();

private:
    QTableWidget *m_table;
};

class Navbar : public QFrame {
    Q_OBJECT
public:
    Navbar(AppContext &ctx, QWidget *parent = nullptr);

    void routeChanged(const RouteMatch &route);
    // Reads the menu routes again for the header search.
    void setRoutes(const QList<RouteRecord> &routes);

    Breadcrumb *breadcrumb() const { return m_breadcrumb; }
    HeaderSearch *headerSearch() const { return m_search; }
    QToolButton *errorLogButton() const { return m_errorLog; }
    QMenu *companyMenu() const { return m_companyMenu; }
    QMenu *sizeMenu() const { return m_sizeMenu; }
    QMenu *userMenu() const { return m_userMenu; }

    // The size choice: kit size, stored size, every kept page dropped and
    // the current page rebuilt.
    void chooseSize(const QString &size);
    // Opens the error log dialog.
    ErrorLogDialog *openErrorLog();
    void toggleFullScreen();

    static constexpr int barHeight = 50;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QToolButton *rightButton(const QString &objectName, const QString &icon, const QString &tip);
    void updateDevice();
    void updateSidebarState();
    void updateErrorLog();
    void updateScreenIcon();
    void updateUser();
    void fillSizeMenu();
    void loadCompanies();
    void fillCompanyMenu();

    AppContext &m_ctx;
    QToolButton *m_hamburger;
    Breadcrumb *m_breadcrumb;
    QWidget *m_right;
    QToolButton *m_company;
    QMenu *m_companyMenu;
    HeaderSearch *m_search;
    QToolButton *m_errorLog;
    QToolButton *m_screen;
    QToolButton *m_size;
    QMenu *m_sizeMenu;
    QToolButton *m_user;
    QMenu *m_userMenu;
    QPointer<QWidget> m_watchedWindow;
    bool m_companiesRequested = false;
    bool m_companiesLoaded = false;
    QJsonArray m_companies;
};

} // namespace mercavo
