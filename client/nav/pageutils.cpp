/*
 * Page navigation helpers built on the router and the tag store. Closing a tab removes it from the
 * visited tags and, for the tab in view, steps back in history. loadRecord reads through dorvi and
 * closes the page's own tab when the back end refuses. toPage merges query keys into a path before
 * pushing it.
 */
#include "client/nav/pageutils.h"

#include "client/nav/appcontext.h"
#include "client/nav/gateway.h"
#include "client/nav/router.h"
#include "client/state/store.h"
#include "client/state/tagsview.h"

#include <QPointer>
#include <QUrl>
#include <QUrlQuery>

namespace mercavo {

void closePage(AppContext &ctx)
{
    const RouteMatch &current = ctx.router->currentRoute();
    TagsViewStore &tags = ctx.store->tagsView();
    // A page opened without a visited tab still goes back.
    if (const View *tab = tags.findVisited(current.path))
        tags.delVisitedView(*tab);
    ctx.router->back();
}

void closeTabAt(AppContext &ctx, const QString &path)
{
    if (ctx.router->currentRoute().path == path) {
        closePage(ctx);
        return;
    }
    TagsViewStore &tags = ctx.store->tagsView();
    if (const View *tab = tags.findVisited(path))
        tags.delVisitedView(*tab);
}

void loadRecord(AppContext &ctx, QObject *page, const QString &action, const QJsonObject &params,
                std::function<void(const CallResult &)> done)
{
    if (!ctx.gateway)
        return;
    // The page's own address, taken now: by the time the answer comes the user
    // may be looking at another tab, which must not be the one that closes.
    const QString path = ctx.router ? ctx.router->currentRoute().path : QString();
    const QPointer<QObject> alive(page);
    AppContext *context = &ctx;
    ctx.gateway->dorvi(action, params, page, [alive, context, path, done = std::move(done)](const CallResult &r) {
        if (!alive)
            return;
        done(r);
        // A refusal closes the tab only after done has run; a transport error, or an empty path
        // because there was no router, leaves it open.
        if (!r.ok && !r.transportError && alive && context->router && !path.isEmpty())
            closeTabAt(*context, path);
    });
}

void toPage(AppContext &ctx, const QString &path, const QVariantMap &query)
{
    if (query.isEmpty()) {
        ctx.router->push(path);
        return;
    }
    const qsizetype mark = path.indexOf(u'?');
    const QString bare = mark < 0 ? path : path.left(mark);
    QUrlQuery q(mark < 0 ? QString() : path.mid(mark + 1));
    for (auto it = query.cbegin(); it != query.cend(); ++it) {
        // Existing keys are removed first so the given value replaces them: "/goods/edit?id=3"
        // with {id: 5, mode: copy} becomes "/goods/edit?id=5&mode=copy".
        q.removeAllQueryItems(it.key());
        q.addQueryItem(it.key(), it.value().toString());
    }
    const QString text = q.toString(QUrl::FullyEncoded);
    ctx.router->push(text.isEmpty() ? bare : bare + u'?' + text);
}

} // namespace mercavo
