/*
 * Looks up page factories by component name: create uses the registered factory, else the
 * fallback, else returns nullptr. Adding a name that is already registered replaces its factory.
 */
#include "client/nav/pageregistry.h"

namespace mercavo {

void PageRegistry::add(const QString &component, PageFactory factory)
{
    m_factories.insert(component, std::move(factory));
}

QWidget *PageRegistry::create(const QString &component, AppContext &ctx, const RouteMatch &route,
                              QWidget *parent) const
{
    const auto it = m_factories.constFind(component);
    if (it != m_factories.constEnd())
        return (*it)(ctx, route, parent);
    return m_fallback ? m_fallback(ctx, route, parent) : nullptr;
}

} // namespace mercavo
