/*
 * Provides list helpers for the role permission page, with no widgets. Each takes the held codes
 * by value and returns a new list. moduleCodes flattens a module's menus into one list with no
 * repeats. stateOf measures a group against the held list. toggleGroup and setCode give the list
 * after a click. presets holds fixed lists that are built once.
 */
#include "client/pages/admin/rolepermissions.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::rolepermissions {

QStringList moduleCodes(const catalogue::PermissionModule &module)
{
    QStringList out;
    for (const catalogue::PermissionMenu *menu : catalogue::menusOf(module)) {
        for (const QString &c : menu->permission) {
            // A code shared by two menus appears once, at its first menu's position.
            if (!out.contains(c))
                out.append(c);
        }
    }
    return out;
}

GroupState stateOf(const QStringList &group, const QStringList &held)
{
    qsizetype n = 0;
    for (const QString &c : group) {
        if (held.contains(c))
            ++n;
    }
    // An empty group never raises n, so it reports None.
    if (n == 0)
        return GroupState::None;
    // For example, with group {a,b,c}: held {b} gives n 1 and so Partial, and held {a,b,c,x} gives
    // All.
    return n == group.size() ? GroupState::All : GroupState::Partial;
}

QStringList toggleGroup(const QStringList &group, QStringList held)
{
    // An empty group skips removal and reaches the append loop, which adds nothing, so held comes
    // back unchanged.
    if (!group.isEmpty() && stateOf(group, held) == GroupState::All) {
        for (const QString &c : group)
            held.removeAll(c);
        return held;
    }
    // For example, group {a,b} with held {b,x} is Partial, and the result is {b,x,a}.
    for (const QString &c : group) {
        if (!held.contains(c))
            held.append(c);
    }
    return held;
}

QStringList setCode(const QString &code, bool on, QStringList held)
{
    // Turning on a code already held leaves the list unchanged, so no duplicates arise. Turning
    // off removes every copy.
    if (on && !held.contains(code))
        held.append(code);
    else if (!on)
        held.removeAll(code);
    return held;
}

const QList<Preset> &presets()
{
    // A function-local static, built once on first use. The returned reference stays valid for the
    // life of the program. A code may appear in more than one preset.
    static const QList<Preset> all{
        {u"销售权限"_s,
            {u"store-manage"_s, u"store-query"_s, u"sales-manage"_s, u"sales-orders-create"_s, u"sales-orders-delete"_s,
                u"sales-orders-query"_s, u"sales-orders-refund-create"_s, u"sales-orders-refund-query"_s,
                u"sales-orders-refund-delete"_s, u"sales-report"_s, u"sales-store-report"_s, u"stock-query"_s,
                u"goods-query"_s, u"xcode-query"_s}},
        {u"采购权限"_s,
            {u"purchase-manage"_s, u"purchase-orders-create"_s, u"purchase-orders-delete"_s, u"purchase-orders-query"_s,
                u"purchase-orders-query-all"_s, u"payment-orders-query"_s, u"settle-supplier-stats"_s, u"goods-query"_s,
                u"supplier-create"_s, u"supplier-delete"_s, u"supplier-query"_s}},
        {u"仓管权限"_s,
            {u"sales-orders-query"_s, u"sales-orders-query-all"_s, u"sales-orders-outstock"_s,
                u"sales-orders-refund-query"_s, u"sales-orders-refund-query-all"_s, u"sales-orders-refund-intostock"_s,
                u"sales-orders-refund-intostock-cancel"_s, u"purchase-manage"_s, u"purchase-orders-query"_s,
                u"purchase-orders-intostock"_s, u"purchase-orders-intostock-cancel"_s, u"stock-manage"_s,
                u"stock-query"_s, u"stock-into"_s, u"stock-stream"_s, u"stock-warehouse"_s, u"stock-inventory"_s,
                u"stock-transfer-orders"_s, u"stock-transfer-orders-cancel"_s, u"stock-transfer-orders-delete"_s,
                u"xcode-query"_s}},
        {u"财务权限"_s,
            {u"store-manage"_s, u"store-query"_s, u"store-query-all"_s, u"sales-manage"_s, u"sales-orders-query"_s,
                u"sales-orders-query-all"_s, u"sales-stats"_s, u"sales-stats-all"_s, u"sales-store-stats"_s,
                u"sales-report"_s, u"sales-report-all"_s, u"sales-store-report"_s, u"sales-goods-report"_s,
                u"sales-category-report"_s, u"sales-brand-report"_s, u"sales-member-report"_s, u"purchase-manage"_s,
                u"purchase-orders-query"_s, u"stock-query"_s, u"account-manage"_s, u"account-stats"_s,
                u"receipt-orders-create"_s, u"receipt-orders-delete"_s, u"receipt-orders-query"_s,
                u"receipt-orders-stats"_s, u"payment-orders-create"_s, u"payment-orders-delete"_s,
                u"payment-orders-query"_s, u"payment-orders-stats"_s, u"payment-expenses-create"_s,
                u"payment-expenses-delete"_s, u"payment-expenses-query"_s, u"payment-expenses-stats"_s,
                u"settle-manage"_s, u"settle-stats"_s, u"settle-store-stats"_s, u"settle-supplier-stats"_s,
                u"goods-query"_s, u"xcode-query"_s}},
    };
    return all;
}

} // namespace mercavo::rolepermissions
