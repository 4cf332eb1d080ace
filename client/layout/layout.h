#pragma once
// The frame of every page but sign-in and the error pages: the menu on the
// left, the top bar and working tabs, the page area and the settings panel.
// It follows the router: every route change updates menu, breadcrumb, tabs
// and page, in that order. Below 992 pixels of width the device is "mobile":
// the menu closes and, when opened, lies over the page above a backdrop.
#include "client/nav/appcontext.h"
#include "client/nav/router.h"

#include <QWidget>

class QVBoxLayout;

namespace mercavo {

class AppMain;
class Navbar;
class RightPanel;
class Settings;
class Sidebar;
class TagsView;

class Layout : public QWidget {
    Q_OBJECT
public:
    explicit Layout(AppContext &ctx, QWidget *parent = nullptr);

    Sidebar *sidebar() const { return m_sidebar; }
    Navbar *navbar() const { return m_navbar; }
    TagsView *tagsView() const { return m_tagsView; }
    AppMain *appMain() const { return m_appMain; }
    RightPanel *rightPanel() const { return m_rightPanel; }
    Settings *settings() const { return m_settings; }
    QWidget *backdrop() const { return m_backdrop; }

    static constexpr int mobileBreakpoint = 992;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onRouteChanged(const RouteMatch &route);
    void rebuildMenu();
    void applySettings();
    void updateDevice();
    void relayout();
    void openLink(const QString &target);

    AppContext &m_ctx;
    Sidebar *m_sidebar;
    QWidget *m_main;
    QVBoxLayout *m_mainLayout;
    QWidget *m_header;
    Navbar *m_navbar;
    TagsView *m_tagsView;
    AppMain *m_appMain;
    QWidget *m_backdrop;
    RightPanel *m_rightPanel = nullptr;
    Settings *m_settings = nullptr;
    bool m_headerFixed = true;
};

} // namespace mercavo
