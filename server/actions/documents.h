#pragma once
// Reading what the document pages send (order headers, lines, list filters)
// and the lifecycle actions that take only an order id: shared by the sales
// and purchase modules, so each document kind reads its payload one way.
#include "server/actions/payload.h"
#include "server/actions/registry.h"
#include "server/domain/orderdocs.h"

#include <optional>

namespace mercavo::server::documents {

// The most lines one document may carry.
constexpr int kMaxLines = 1000;

// The `data` record of a save, or the refusal when it is missing.
std::optional<QJsonObject> saveData(CallContext &ctx, Payload &top, Reply *refusal);
// The header's figures; `withOriginal`: the sales kinds' original money.
docs::Totals readTotals(Payload &in, bool withOriginal);
// The lines under "orders_goods"; `withOriginal`: original price and rate.
QList<docs::Line> readLines(Payload &in, bool withOriginal);

// A document list's filter: state, settleState (a list or "unsettle"),
// dateRange with startDay/endDay, ordersNo and the party id under `partyKey`
// matched against `partyColumn`.
docs::ListFilter readListFilter(Payload &in, const QString &partyKey, const QString &partyColumn);
// The further keys of the sales lists: goodsId, userIds (members),
// warehouseIds and areaIds (an area path; its deepest area counts).
void readSalesFilter(Payload &in, docs::ListFilter &f);

// The order id of a lifecycle action's payload.
std::optional<QString> orderId(CallContext &ctx, Reply *refusal);

template <Reply (*Action)(Database &, const Membership &, const QString &)> Reply byOrderId(CallContext &ctx)
{
    Reply refusal;
    auto id = orderId(ctx, &refusal);
    if (!id)
        return refusal;
    return Action(ctx.db(), *ctx.member, *id);
}

} // namespace mercavo::server::documents
