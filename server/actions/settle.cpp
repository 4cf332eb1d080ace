// settle: receipts and payments against orders.
#include "server/actions/payload.h"
#include "server/actions/registry.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

// "settle/listReceiptOrders" {receiptId: [id]} (an order's receipts tab) or
// the list page's filter (receipt-orders-query) -> data, totalCount. No
// receipt can be entered yet, so the answer is an empty list.
Reply listReceiptOrders(CallContext &ctx)
{
    Payload in(ctx.data);
    const bool byIds = in.has(u"receiptId"_s);
    in.texts(u"receiptId"_s, u"收款单"_s, 200, 24);
    in.paging(20);
    if (!in.ok())
        return in.refusal();
    if (!byIds && !ctx.holds({u"receipt-orders-query"_s}))
        return forbidden();
    return Reply::list({}, 0);
}

} // namespace

void registerSettleActions(QList<ActionSpec> &table)
{
    setHandler(table, u"settle/listReceiptOrders"_s, listReceiptOrders);
}

} // namespace mercavo::server
