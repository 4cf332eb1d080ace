#pragma once
// Page components by name. A route names its page component; the page host
// asks the registry to build it. Subsystems register their pages at start.
#include "client/nav/router.h"

#include <QHash>
#include <QString>
#include <functional>

class QWidget;

namespace mercavo {

struct AppContext;

using PageFactory = std::function<QWidget *(AppContext &, const RouteMatch &, QWidget *parent)>;

class PageRegistry {
public:
    void add(const QString &component, PageFactory factory);
    bool contains(const QString &component) const { return m_factories.contains(component); }
    QStringList components() const { return m_factories.keys(); }
    // Used for components nobody registered (a "page under construction").
    void setFallback(PageFactory factory) { m_fallback = std::move(factory); }

    // Builds the page of `component`; the fallback when unknown; nullptr when
    // there is neither.
    QWidget *create(const QString &component, AppContext &ctx, const RouteMatch &route, QWidget *parent) const;

private:
    QHash<QString, PageFactory> m_factories;
    PageFactory m_fallback;
};

} // namespace mercavo
