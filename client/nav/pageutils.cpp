#include "client/nav/pageutils.h"

#include "client/nav/appcontext.h"
#include "client/nav/router.h"
#include "client/state/store.h"
#include "client/state/tagsview.h"

#include <QUrl>
#include <QUrlQuery>

namespace mercavo {

void closePage(AppContext &ctx)
{
    const RouteMatch &current = ctx.router->currentRoute();
    TagsViewStore &tags = ctx.store->tagsView();
    if (const View *tab = tags.findVisited(current.path))
        tags.delVisitedView(*tab);
    ctx.router->back();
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
        q.removeAllQueryItems(it.key());
        q.addQueryItem(it.key(), it.value().toString());
    }
    const QString text = q.toString(QUrl::FullyEncoded);
    ctx.router->push(text.isEmpty() ? bare : bare + u'?' + text);
}

} // namespace mercavo
