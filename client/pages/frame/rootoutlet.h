#pragma once
// The root of the interface: shows the page of the current route. Top-level
// pages (sign-in, error pages) fill the window; routes whose top-level
// component is "Layout" are shown inside the main layout, which hosts their
// pages itself. A thin progress bar runs along the top while a navigation is
// under way, and the first-run page can be laid over everything.
#include "client/nav/appcontext.h"
#include "client/nav/router.h"

#include "client/pages/frame/setuppage.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QStackedLayout;

namespace mercavo {



// A thin bar along the top edge that moves while a navigation runs.
class ProgressBar : public QWidget {
    Q_OBJECT
public:
    explicit ProgressBar(QWidget *parent = nullptr);
    void start();
    void finish();
    bool isRunning() const { return m_running; }

protected:
    void paintEvent(QPaintEvent *) override;
    void timerEvent(QTimerEvent *) override;

private:
    bool m_running = false;
    double m_value = 0;
    int m_timer = 0;
};

using LayoutFactory = std::function<QWidget *(AppContext &, QWidget *parent)>;

class RootOutlet : public QWidget {
    Q_OBJECT
public:
    explicit RootOutlet(AppContext &ctx, QWidget *parent = nullptr);

    // Builds the main layout (the default builds `Layout`).
    void setLayoutFactory(LayoutFactory factory) { m_layoutFactory = std::move(factory); }

    // The widget shown now: a top-level page or the layout.
    QWidget *currentWidget() const { return m_current; }
    QWidget *layoutWidget() const { return m_layout; }
    ProgressBar *progressBar() const { return m_progress; }

    // Lays the first-run page over the interface until an account exists.
    void showSetup();
    SetupPage *setupPage() const { return m_setup; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onRouteChanged(const RouteMatch &to);
    void show(QWidget *w);

    AppContext &m_ctx;
    QStackedLayout *m_stack;
    LayoutFactory m_layoutFactory;
    QPointer<QWidget> m_current;
    QPointer<QWidget> m_layout; // kept while routes stay inside it
    QPointer<SetupPage> m_setup;
    ProgressBar *m_progress;
};


} // namespace mercavo
