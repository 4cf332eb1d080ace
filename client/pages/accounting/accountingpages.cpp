/*
 * Registers the accounting page factories with the page registry. For each of the two directions
 * it adds a list, a create and a detail page, named from the direction's prefix. It also adds two
 * statistics pages that differ only in the party they show.
 */
#include "client/pages/accounting/accountingpages.h"

#include "client/nav/pageregistry.h"
#include "client/pages/accounting/settleorderscreate.h"
#include "client/pages/accounting/settleordersdetail.h"
#include "client/pages/accounting/settleorderslist.h"
#include "client/pages/accounting/settlestats.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

void registerAccountingPages(PageRegistry &registry)
{
    using settle::Direction;
    // Each pair expands to three names. For example "Receipt" gives ReceiptOrdersList,
    // ReceiptOrdersCreate and ReceiptOrdersDetail.
    for (const auto &[prefix, direction] :
        {std::pair{u"Receipt"_s, Direction::Receipt}, std::pair{u"Payment"_s, Direction::Payment}}) {
        // The direction is copied into a plain local that each lambda captures by value, so every
        // factory keeps its own direction after the loop's temporary list is gone.
        const Direction d = direction;
        // The list page ignores the route match, while the create and detail pages take it to read
        // their route.
        registry.add(prefix + u"OrdersList"_s,
            [d](AppContext &c, const RouteMatch &, QWidget *p) { return new SettleOrdersList(c, d, p); });
        registry.add(prefix + u"OrdersCreate"_s,
            [d](AppContext &c, const RouteMatch &r, QWidget *p) { return new SettleOrdersCreate(c, r, d, p); });
        registry.add(prefix + u"OrdersDetail"_s,
            [d](AppContext &c, const RouteMatch &r, QWidget *p) { return new SettleOrdersDetail(c, r, d, p); });
    }
    registry.add(u"SettleStore"_s,
        [](AppContext &c, const RouteMatch &, QWidget *p) { return new SettleStats(c, SettleStats::Party::Store, p); });
    registry.add(u"SettleSupplier"_s, [](AppContext &c, const RouteMatch &, QWidget *p) {
        return new SettleStats(c, SettleStats::Party::Supplier, p);
    });
}

} // namespace mercavo
