/*
 * Builds, once per process, the list of every callable action with its access rule, then lets each
 * action module attach its handler to that list, and looks entries up by their function and name.
 * The entries are written out in full here with empty handlers. The module register functions then
 * fill handlers in by action name through setHandler, which stops the process if a name is not in
 * the list. The finished list is held as a function-local static constant, and findAction keeps a
 * hash of pointers into it, keyed by "function|name". Handlers therefore have to be attached
 * inside buildTable, before the list becomes the constant that actionTable and findAction read.
 */
#include "server/actions/registry.h"

#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

// The action index. Codes are the union of what the pages that call an action
// check; finer rules (the creator of a document, read scope) live in the
// handlers. Every action the client may call is listed, built or not.
QList<ActionSpec> buildTable()
{
    // Each entry is {function, name, access, codes, handler}, and every handler is left empty here
    // for the modules to fill. In these rows a code list appears only with Access::Codes, and
    // every Codes row lists at least one code. An action that no module registers keeps its empty
    // handler, and it still appears in the table and in findAction.
    QList<ActionSpec> table = {
        {u"dorvi"_s, u"area/listAreaAll"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"company/getCompany"_s, Access::Settings, {}, {}},
        {u"dorvi"_s, u"company/saveCompany"_s, Access::Settings, {}, {}},
        {u"dorvi"_s, u"dashboard/getHomeStatsData"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"goods/deleteGoods"_s, Access::Codes, {u"goods-delete"_s}, {}},
        {u"dorvi"_s, u"goods/deleteGoodsBrand"_s, Access::Codes, {u"goods-brand-delete"_s}, {}},
        {u"dorvi"_s, u"goods/deleteGoodsCategory"_s, Access::Codes, {u"goods-category-delete"_s}, {}},
        {u"dorvi"_s, u"goods/deleteGoodsProps"_s, Access::Codes, {u"goods-units-delete"_s}, {}},
        {u"dorvi"_s, u"goods/deleteGoodsUnit"_s, Access::Codes, {u"goods-units-delete"_s}, {}},
        {u"dorvi"_s, u"goods/dragSortBrand"_s, Access::Codes, {u"goods-brand-edit"_s}, {}},
        {u"dorvi"_s, u"goods/dragSortCategory"_s, Access::Codes, {u"goods-category-edit"_s}, {}},
        {u"dorvi"_s, u"goods/dragSortUnit"_s, Access::Codes, {u"goods-units-edit"_s}, {}},
        {u"dorvi"_s, u"goods/getGoodsByCode"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"goods/getInfo"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"goods/list"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"goods/listCategoryAll"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"goods/listGoodsBrand"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"goods/listGoodsCategory"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"goods/listGoodsProps"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"goods/listGoodsUnit"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"goods/saveGoods"_s, Access::Codes, {u"goods-edit"_s}, {}},
        {u"dorvi"_s, u"goods/saveGoodsBrand"_s, Access::Codes, {u"goods-brand-edit"_s}, {}},
        {u"dorvi"_s, u"goods/saveGoodsCategory"_s, Access::Codes, {u"goods-category-edit"_s}, {}},
        {u"dorvi"_s, u"goods/saveGoodsProps"_s, Access::Codes, {u"goods-units-edit"_s}, {}},
        {u"dorvi"_s, u"goods/saveGoodsUnit"_s, Access::Codes, {u"goods-units-edit"_s}, {}},
        {u"durudor"_s, u"login/checkScanWxAppQrCode"_s, Access::Public, {}, {}},
        {u"durudor"_s, u"login/createWxAppLoginQrCode"_s, Access::Public, {}, {}},
        {u"dorvi"_s, u"member/deleteMember"_s, Access::Settings, {}, {}},
        {u"dorvi"_s, u"member/deleteRole"_s, Access::Settings, {}, {}},
        {u"dorvi"_s, u"member/getMember"_s, Access::Settings, {}, {}},
        {u"dorvi"_s, u"member/getRole"_s, Access::Settings, {}, {}},
        {u"dorvi"_s, u"member/listMember"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"member/listRole"_s, Access::Settings, {}, {}},
        {u"dorvi"_s, u"member/saveMember"_s, Access::Settings, {}, {}},
        {u"dorvi"_s, u"member/saveRole"_s, Access::Settings, {}, {}},
        {u"dorvi"_s, u"member/saveRolePermission"_s, Access::Settings, {}, {}},
        {u"dorvi"_s, u"mine/getMyCompany"_s, Access::Signed, {}, {}},
        {u"dorvi"_s, u"mine/listMyCompanys"_s, Access::Signed, {}, {}},
        {u"dorvi"_s, u"orders/approvedOrders"_s, Access::Codes, {u"sales-orders-approve"_s, u"approve-orders-all"_s}, {}},
        {u"dorvi"_s, u"orders/cancelOrders"_s, Access::Codes, {u"sales-orders-cancel"_s}, {}},
        {u"dorvi"_s, u"orders/cancelRefundOrders"_s, Access::Codes, {u"sales-refund-cancel"_s}, {}},
        {u"dorvi"_s, u"orders/completeOrders"_s, Access::Codes, {u"sales-orders-complete"_s}, {}},
        {u"dorvi"_s, u"orders/completeRefundOrders"_s, Access::Codes, {u"sales-orders-complete"_s}, {}},
        {u"dorvi"_s, u"orders/createRefundOrders"_s, Access::Codes, {u"sales-refund-create"_s}, {}},
        {u"dorvi"_s, u"orders/deleteOrders"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"orders/deleteRefundOrders"_s, Access::Codes, {u"sales-refund-delete"_s}, {}},
        {u"dorvi"_s, u"orders/deliverOrders"_s, Access::Codes, {u"sales-orders-deliver"_s}, {}},
        {u"dorvi"_s, u"orders/exportOrders"_s, Access::Codes, {u"sales-orders-export"_s}, {}},
        {u"dorvi"_s, u"orders/getOrders"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"orders/getOrdersView"_s, Access::Codes, {u"sales-orders-print"_s}, {}},
        {u"dorvi"_s, u"orders/getRefundOrders"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"orders/getRefundOrdersView"_s, Access::Codes, {u"sales-refund-query"_s}, {}},
        {u"dorvi"_s, u"orders/intoStockRefundOrders"_s, Access::Codes, {u"sales-refund-intostock"_s}, {}},
        {u"dorvi"_s, u"orders/listOrders"_s, Access::Codes, {u"sales-orders-query"_s, u"receipt-orders-create"_s, u"sales-refund-create"_s, u"sales-orders-refund-create"_s}, {}},
        {u"dorvi"_s, u"orders/listRefundOrders"_s, Access::Codes, {u"sales-refund-query"_s, u"payment-orders-create"_s}, {}},
        {u"dorvi"_s, u"orders/outStock"_s, Access::Codes, {u"sales-orders-outstock"_s}, {}},
        {u"dorvi"_s, u"orders/saveOrders"_s, Access::Codes, {u"sales-orders-create"_s, u"sales-orders-approve"_s, u"approve-orders-all"_s}, {}},
        {u"dorvi"_s, u"prepare/approvedOrders"_s, Access::Codes, {u"sales-prepare-approve"_s}, {}},
        {u"dorvi"_s, u"prepare/completeOrders"_s, Access::Codes, {u"sales-orders-complete"_s}, {}},
        {u"dorvi"_s, u"prepare/deleteOrders"_s, Access::Codes, {u"sales-prepare-delete"_s}, {}},
        {u"dorvi"_s, u"prepare/getOrders"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"prepare/listOrders"_s, Access::Codes, {u"sales-prepare-query"_s}, {}},
        {u"dorvi"_s, u"prepare/listSalesOrders"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"prepare/saveOrders"_s, Access::Codes, {u"sales-prepare-create"_s, u"sales-prepare-orders-create"_s}, {}},
        {u"dorvi"_s, u"printer/deletePrinter"_s, Access::Settings, {}, {}},
        {u"dorvi"_s, u"printer/listPrinter"_s, Access::Codes, {u"sales-orders-print"_s}, {}},
        {u"dorvi"_s, u"printer/listTemplate"_s, Access::Codes, {u"sales-orders-print"_s}, {}},
        {u"dorvi"_s, u"printer/savePrinter"_s, Access::Settings, {}, {}},
        {u"dorvi"_s, u"printer/saveTemplate"_s, Access::Admin, {}, {}},
        {u"dorvi"_s, u"purchase/approvedOrders"_s, Access::Codes, {u"purchase-orders-approve"_s}, {}},
        {u"dorvi"_s, u"purchase/cancelOrders"_s, Access::Codes, {u"purchase-intostock-cancel"_s}, {}},
        {u"dorvi"_s, u"purchase/cancelRefundOrders"_s, Access::Codes, {u"purchase-refund-cancel"_s}, {}},
        {u"dorvi"_s, u"purchase/completeOrders"_s, Access::Codes, {u"purchase-orders-complete"_s}, {}},
        {u"dorvi"_s, u"purchase/completeRefundOrders"_s, Access::Codes, {u"purchase-orders-complete"_s}, {}},
        {u"dorvi"_s, u"purchase/createRefundOrders"_s, Access::Codes, {u"purchase-refund-create"_s, u"purchase-orders-refund-create"_s}, {}},
        {u"dorvi"_s, u"purchase/deleteOrders"_s, Access::Codes, {u"purchase-orders-delete"_s}, {}},
        {u"dorvi"_s, u"purchase/deleteRefundOrders"_s, Access::Codes, {u"purchase-refund-delete"_s}, {}},
        {u"dorvi"_s, u"purchase/exportOrders"_s, Access::Codes, {u"purchase-orders-export"_s}, {}},
        {u"dorvi"_s, u"purchase/getOrders"_s, Access::Codes, {u"purchase-orders-query"_s, u"payment-orders-create"_s}, {}},
        {u"dorvi"_s, u"purchase/getOrdersView"_s, Access::Codes, {u"purchase-orders-query"_s, u"purchase-refund-query"_s}, {}},
        {u"dorvi"_s, u"purchase/getRefundOrders"_s, Access::Codes, {u"purchase-refund-query"_s, u"purchase-orders-refund-query"_s, u"receipt-orders-create"_s}, {}},
        {u"dorvi"_s, u"purchase/getRefundOrdersView"_s, Access::Codes, {u"purchase-refund-query"_s, u"purchase-orders-refund-query"_s}, {}},
        {u"dorvi"_s, u"purchase/intoStock"_s, Access::Codes, {u"purchase-orders-intostock"_s}, {}},
        {u"dorvi"_s, u"purchase/listOrders"_s, Access::Codes, {u"purchase-orders-query"_s, u"payment-orders-create"_s, u"purchase-refund-create"_s, u"purchase-orders-refund-create"_s}, {}},
        {u"dorvi"_s, u"purchase/listRefundOrders"_s, Access::Codes, {u"purchase-refund-query"_s, u"purchase-orders-refund-query"_s, u"receipt-orders-create"_s}, {}},
        {u"dorvi"_s, u"purchase/outStockRefundOrders"_s, Access::Codes, {u"purchase-refund-outstock"_s}, {}},
        {u"dorvi"_s, u"purchase/saveOrders"_s, Access::Codes, {u"purchase-orders-create"_s}, {}},
        {u"durudor"_s, u"report/sales/getReportData"_s, Access::Codes, {u"sales-report-all"_s, u"sales-report"_s}, {}},
        {u"dorvi"_s, u"sales/groupSalesStatsByDate"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"settle/approvedPaymentOrders"_s, Access::Codes, {u"payment-orders-approve"_s}, {}},
        {u"dorvi"_s, u"settle/approvedReceiptOrders"_s, Access::Codes, {u"receipt-orders-approve"_s}, {}},
        {u"dorvi"_s, u"settle/createPaymentOrders"_s, Access::Codes, {u"payment-orders-create"_s}, {}},
        {u"dorvi"_s, u"settle/createReceiptOrders"_s, Access::Codes, {u"receipt-orders-create"_s}, {}},
        {u"dorvi"_s, u"settle/deletePaymentOrders"_s, Access::Codes, {u"payment-orders-delete"_s}, {}},
        {u"dorvi"_s, u"settle/deleteReceiptOrders"_s, Access::Codes, {u"receipt-orders-delete"_s}, {}},
        {u"dorvi"_s, u"settle/exportPaymentOrders"_s, Access::Codes, {u"payment-orders-export"_s}, {}},
        {u"dorvi"_s, u"settle/exportReceiptOrders"_s, Access::Codes, {u"receipt-orders-export"_s}, {}},
        {u"dorvi"_s, u"settle/getPaymentOrdersDetail"_s, Access::Codes, {u"payment-orders-query"_s}, {}},
        {u"dorvi"_s, u"settle/getReceiptOrdersDetail"_s, Access::Codes, {u"receipt-orders-query"_s}, {}},
        {u"dorvi"_s, u"settle/listPaymentOrders"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"settle/listReceiptOrders"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"settle/listStoreSettleStats"_s, Access::Codes, {u"settle-store-stats"_s}, {}},
        {u"dorvi"_s, u"settle/listSupplierSettleStats"_s, Access::Codes, {u"settle-supplier-stats"_s}, {}},
        {u"dorvi"_s, u"stock/deleteOrders"_s, Access::Codes, {u"stock-into"_s, u"stock-manage"_s}, {}},
        {u"dorvi"_s, u"stock/deleteWarehouse"_s, Access::Codes, {u"stock-warehouse-delete"_s}, {}},
        {u"dorvi"_s, u"stock/getStockOrders"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"stock/intoOrders"_s, Access::Codes, {u"stock-into"_s}, {}},
        {u"dorvi"_s, u"stock/listGoods"_s, Access::Codes, {u"stock-query"_s}, {}},
        {u"dorvi"_s, u"stock/listGoodsSkuData"_s, Access::Codes, {u"stock-query"_s}, {}},
        {u"dorvi"_s, u"stock/listStockStream"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"stock/listWarehouse"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"stock/saveWarehouse"_s, Access::Codes, {u"stock-warehouse-create"_s}, {}},
        {u"dorvi"_s, u"store/deleteStore"_s, Access::Codes, {u"store-delete"_s}, {}},
        {u"dorvi"_s, u"store/exportStore"_s, Access::Codes, {u"store-export"_s}, {}},
        {u"dorvi"_s, u"store/getStore"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"store/listStore"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"store/saveStore"_s, Access::Codes, {u"store-edit"_s}, {}},
        {u"dorvi"_s, u"supplier/deleteSupplier"_s, Access::Codes, {u"supplier-delete"_s}, {}},
        {u"dorvi"_s, u"supplier/getSupplier"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"supplier/listSupplier"_s, Access::Member, {}, {}},
        {u"dorvi"_s, u"supplier/saveSupplier"_s, Access::Codes, {u"supplier-create"_s}, {}},
    };
    // Each module looks up its own action names in the table being built and sets their handlers.
    // setHandler overwrites any handler already there, so if two modules set the same name, the
    // one called later in this sequence wins. These calls must run here, while the table is still
    // mutable, because the table becomes const once it is returned into actionTable's static.
    registerMineActions(table);
    registerCompanyActions(table);
    registerLoginActions(table);
    registerWarehouseActions(table);
    registerSupplierActions(table);
    registerDictionaryActions(table);
    registerGoodsActions(table);
    registerStoreActions(table);
    registerAreaActions(table);
    registerOrdersActions(table);
    registerPurchaseActions(table);
    registerStockRecordActions(table);
    registerSettleActions(table);
    registerMemberActions(table);
    // The table is returned by value into actionTable's static, so from then on it is read only
    // and never changes.
    return table;
}

} // namespace

// Gives every caller one shared table in index order. The table is built on the first call to
// actionTable or findAction, whichever comes first.
const QList<ActionSpec> &actionTable()
{
    // C++ runs this initializer once; concurrent first callers wait for it, and later calls return
    // the same list without rebuilding it.
    static const QList<ActionSpec> table = buildTable();
    return table;
}

// Resolves a call's function and action name to its entry, or returns nullptr when the pair is not
// indexed. Both parts must match. For example, "purchase/saveOrders" under "durudor" finds
// nothing, because its entry is under "dorvi".
const ActionSpec *findAction(const QString &function, const QString &name)
{
    // The index is built lazily on the first lookup, after actionTable has finished building the
    // table. That ordering is required, because the index stores addresses of the table's
    // elements.
    static const QHash<QString, const ActionSpec *> index = [] {
        QHash<QString, const ActionSpec *> h;
        // The loop iterates by reference over the static, never-modified table, so each stored &a
        // stays valid for the life of the program. Iterating over a copy instead would leave the
        // stored pointers dangling.
        for (const ActionSpec &a : actionTable())
            h.insert(a.function + u'|' + a.name, &a);
        return h;
    }();
    // The key joins the two parts with '|', for example "dorvi|goods/list". If two entries ever
    // shared a key, QHash::insert would have kept only the later one.
    return index.value(function + u'|' + name, nullptr);
}

// Sets the handler of an action already in the index.
void setHandler(QList<ActionSpec> &table, const QString &name, Handler handler)
{
    // Matching uses the name alone, not the function, and stops at the first entry with that name.
    // The search is linear, which is acceptable because it runs only while the table is being
    // built.
    for (ActionSpec &a : table) {
        if (a.name == name) {
            // Replaces whatever handler the entry had, whether that is the empty default or one
            // set by an earlier module.
            a.handler = std::move(handler);
            return;
        }
    }
    // An action name absent from the list ends the process the first time the table is built, so a
    // misspelled or unlisted action cannot end up with a handler that the dispatcher would never
    // find.
    qFatal("handler for an action missing from the index");
}

} // namespace mercavo::server
