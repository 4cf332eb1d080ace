/*
 * Builds the greeting page as one card at the top of a padded column, and registers it with the
 * page registry under "Dashboard".
 */
#include "client/layout/dashboard.h"

#include "client/kit/palette.h"
#include "client/nav/pageregistry.h"
#include "client/state/store.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

Dashboard::Dashboard(AppContext &ctx, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"Dashboard"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(20, 20, 20, 20);
    auto *card = new QFrame(this);
    card->setObjectName(u"dashboardCard"_s);
    setThemedStyleSheet(card, u"#dashboardCard{background:@surface;border-radius:4px;}"_s);
    auto *inner = new QVBoxLayout(card);
    inner->setContentsMargins(24, 20, 24, 20);
    // Each store read is guarded, so with no store the card shows the default greeting and an
    // empty company line.
    const QString name = ctx.store ? ctx.store->name() : QString();
    const QString intro
        = ctx.store && !ctx.store->introduction().isEmpty() ? ctx.store->introduction() : u"您好，欢迎回来。"_s;
    // With a name, the greeting is the name, a full-width comma and the introduction. Without a
    // name it is the introduction alone.
    auto *hello = new QLabel(name.isEmpty() ? intro : name + u"，"_s + intro, card);
    setThemedStyleSheet(hello, u"font-size:18px;color:@textPrimary;"_s);
    const QString company = ctx.store ? ctx.store->companyInfo().value(u"name"_s).toString() : QString();
    auto *sub = new QLabel(company, card);
    setThemedStyleSheet(sub, u"font-size:14px;color:@textSecondary;"_s);
    inner->addWidget(hello);
    inner->addWidget(sub);
    col->addWidget(card);
    col->addStretch();
}

void registerLayoutPages(PageRegistry &registry)
{
    // An earlier registration under the same name wins and is left in place.
    if (!registry.contains(u"Dashboard"_s))
        registry.add(u"Dashboard"_s, [](AppContext &ctx, const RouteMatch &, QWidget *parent) -> QWidget * {
            return new Dashboard(ctx, parent);
        });
}

} // namespace mercavo
