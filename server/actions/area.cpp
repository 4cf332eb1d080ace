// area: the national province / city / district list, the same for every
// company (loaded by a migration; see tools/make-areas.sh).
#include "server/actions/registry.h"
#include "server/domain/records.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

// "area/listAreaAll" {} -> data [{_id, name, parent_id}], parents before
// their children, siblings in the list's order.
Reply listAreaAll(CallContext &ctx)
{
    const auto rows = ctx.db().select(u"SELECT "_s + records::area().selectList() + u" FROM areas t ORDER BY t.sort"_s);
    return Reply::ok(records::area().records(rows));
}

} // namespace

void registerAreaActions(QList<ActionSpec> &table)
{
    setHandler(table, u"area/listAreaAll"_s, listAreaAll);
}

} // namespace mercavo::server
