/*
 * Holds the fixed permission catalogue as three static tables and looks entries up in them.
 * Modules list menu ids, menus list function codes under a title, and functions give each code its
 * label; menusOf and findMenu join modules to menus, findFunction joins codes to labels. Every
 * table is a function-local static built on first use and never changed afterwards, so the
 * references and pointers handed out stay valid until the program ends. Lookups scan linearly and
 * compare whole strings.
 */
#include "client/base/permissioncatalogue.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::catalogue {

// Each module is a display name, a key and its menu ids, in the order menusOf returns the menus;
// sales yields five menus, goods five, purchase four, stock six, customers two, finance all seven
// and function one.
const QList<PermissionModule> &modules()
{
    // Some ids below name no menu (the list pages reached through their
    // module's menu); menusOf() skips them.
    static const QList<PermissionModule> list{
        {u"销售"_s, u"sales"_s,
         {u"m-sales-index"_s, u"m-sales-orders-list"_s, u"m-sales-orders-create"_s, u"m-sales-orders-refund"_s,
          u"m-sales-stats"_s, u"m-sales-report"_s}},
        {u"商品"_s, u"goods"_s,
         {u"m-basic-index"_s, u"m-goods-list"_s, u"m-goods-edit"_s, u"m-goods-category"_s, u"m-goods-brand"_s,
          u"m-goods-units"_s}},
        {u"进货"_s, u"purchase"_s,
         {u"m-purchase-index"_s, u"m-purchase-orders-list"_s, u"m-purchase-orders-create"_s,
          u"m-purchase-refund"_s, u"m-supplier-list"_s}},
        {u"库存"_s, u"stock"_s,
         {u"m-stock-index"_s, u"m-stock-goods"_s, u"m-stock-into"_s, u"m-stock-out"_s, u"m-stock-transfer"_s,
          u"m-stock-warehouse"_s, u"m-stock-invetak"_s}},
        {u"客户"_s, u"store"_s, {u"m-store-index"_s, u"m-store-list"_s, u"m-store-edit"_s}},
        {u"财务"_s, u"accounting"_s,
         {u"m-accounting-index"_s, u"m-account-index"_s, u"m-settle-index"_s, u"m-receipt-orders-create"_s,
          u"m-payment-orders-create"_s, u"m-payment-expenses-create"_s, u"m-recpay-index"_s}},
        {u"功能"_s, u"function"_s, {u"m-xcode-index"_s}},
    };
    // Returns the static itself, built once on the first call; C++ makes that first initialisation
    // happen once even when two threads call at the same moment.
    return list;
}

// Each menu pairs an id with its title and the function codes a role can hold in it; a module id
// absent from this table makes findMenu return nullptr.
const QList<PermissionMenu> &menus()
{
    // Menu ids are unique here, so findMenu's first-match rule hides no entry. Titles are compared
    // as written: "供 应 商" keeps its inner spaces, and m-sales-index holds the single code
    // sales-manage.
    static const QList<PermissionMenu> list{
        {u"m-sales-index"_s, u"销售管理"_s, {u"sales-manage"_s}},
        {u"m-sales-orders-create"_s, u"销售开单"_s,
         {u"sales-orders-query"_s, u"sales-orders-create"_s, u"sales-orders-delete"_s, u"sales-orders-export"_s,
          u"sales-orders-print"_s, u"sales-orders-approve"_s, u"sales-orders-deliver"_s,
          u"sales-orders-complete"_s, u"sales-orders-share"_s, u"sales-orders-outstock"_s,
          u"sales-orders-cancel"_s}},
        {u"m-sales-orders-refund"_s, u"销售退货"_s,
         {u"sales-refund-query"_s, u"sales-refund-query-all"_s, u"sales-refund-create"_s,
          u"sales-refund-delete"_s, u"sales-refund-intostock"_s, u"sales-refund-cancel"_s}},
        {u"m-sales-stats"_s, u"销售统计"_s, {u"sales-stats"_s, u"sales-stats-all"_s, u"sales-store-stats"_s}},
        {u"m-sales-report"_s, u"销售报表"_s,
         {u"sales-report"_s, u"sales-report-all"_s, u"sales-store-report"_s, u"sales-goods-report"_s,
          u"sales-category-report"_s, u"sales-brand-report"_s, u"sales-member-report"_s,
          u"sales-profit-report"_s, u"sales-purchase-report"_s}},
        {u"m-basic-index"_s, u"基础档案"_s, {u"basic-manage"_s}},
        {u"m-goods-list"_s, u"商品信息"_s, {u"goods-query"_s, u"goods-edit"_s, u"goods-delete"_s}},
        {u"m-goods-category"_s, u"商品分类"_s,
         {u"goods-category-query"_s, u"goods-category-edit"_s, u"goods-category-delete"_s}},
        {u"m-goods-brand"_s, u"商品品牌"_s,
         {u"goods-brand-query"_s, u"goods-brand-edit"_s, u"goods-brand-delete"_s}},
        {u"m-goods-units"_s, u"单位设置"_s,
         {u"goods-units-query"_s, u"goods-units-edit"_s, u"goods-units-delete"_s}},
        {u"m-purchase-index"_s, u"采购管理"_s, {u"purchase-manage"_s}},
        {u"m-purchase-orders-create"_s, u"采购开单"_s,
         {u"purchase-orders-query"_s, u"purchase-orders-create"_s, u"purchase-orders-approve"_s,
          u"purchase-orders-delete"_s, u"purchase-orders-complete"_s, u"purchase-orders-intostock"_s,
          u"purchase-orders-cancel"_s}},
        {u"m-purchase-refund"_s, u"采购退货"_s,
         {u"purchase-refund-query"_s, u"purchase-refund-query-all"_s, u"purchase-refund-create"_s,
          u"purchase-refund-delete"_s, u"purchase-refund-outstock"_s, u"purchase-refund-cancel"_s}},
        {u"m-supplier-list"_s, u"供 应 商"_s, {u"supplier-query"_s, u"supplier-create"_s, u"supplier-delete"_s}},
        {u"m-stock-index"_s, u"库存管理"_s,
         {u"stock-manage"_s, u"stock-query"_s, u"stock-stream"_s, u"stock-edit-count"_s, u"stock-edit-cost"_s,
          u"stock-delete-goods"_s}},
        {u"m-stock-into"_s, u"商品入库"_s, {u"stock-into"_s}},
        {u"m-stock-out"_s, u"商品出库"_s, {u"stock-out"_s}},
        {u"m-stock-transfer"_s, u"库存调拨"_s,
         {u"stock-transfer"_s, u"stock-transfer-query"_s, u"stock-transfer-create"_s, u"stock-transfer-cancel"_s,
          u"stock-transfer-delete"_s}},
        {u"m-stock-warehouse"_s, u"库存仓库"_s,
         {u"stock-warehouse"_s, u"stock-warehouse-query"_s, u"stock-warehouse-create"_s,
          u"stock-warehouse-delete"_s}},
        {u"m-stock-invetak"_s, u"库存盘点"_s,
         {u"stock-invetak"_s, u"stock-invetak-query"_s, u"stock-invetak-create"_s, u"stock-invetak-delete"_s}},
        {u"m-store-index"_s, u"客户管理"_s,
         {u"store-manage"_s, u"store-query"_s, u"store-edit"_s, u"store-delete"_s, u"store-export"_s,
          u"store-query-all"_s}},
        {u"m-store-edit"_s, u"客户设置"_s, {u"store-setting"_s}},
        {u"m-accounting-index"_s, u"财务分析"_s, {u"account-manage"_s}},
        {u"m-account-index"_s, u"账户管理"_s,
         {u"account-query"_s, u"account-create"_s, u"account-delete"_s, u"account-stats"_s}},
        {u"m-settle-index"_s, u"欠款统计"_s,
         {u"settle-manage"_s, u"settle-stats"_s, u"settle-store-stats"_s, u"settle-supplier-stats"_s,
          u"settle-member-stats"_s}},
        {u"m-receipt-orders-create"_s, u"收款单"_s,
         {u"receipt-orders-query"_s, u"receipt-orders-create"_s, u"receipt-orders-approve"_s,
          u"receipt-orders-delete"_s}},
        {u"m-payment-orders-create"_s, u"付款单"_s,
         {u"payment-orders-query"_s, u"payment-orders-create"_s, u"payment-orders-approve"_s,
          u"payment-orders-delete"_s}},
        {u"m-payment-expenses-create"_s, u"费用支出"_s,
         {u"payment-expenses-query"_s, u"payment-expenses-create"_s, u"payment-expenses-delete"_s}},
        {u"m-recpay-index"_s, u"收付统计"_s,
         {u"receipt-orders-stats"_s, u"payment-orders-stats"_s, u"payment-expenses-stats"_s}},
        {u"m-xcode-index"_s, u"商码管理"_s, {u"xcode-query"_s}},
    };
    // The same object on every call; nothing in this file modifies it.
    return list;
}

// Labels such as 查询 or 新增 recur across many menus, so only the code tells entries apart; of the
// six codes of m-sales-orders-refund, five get a label because sales-refund-query-all has none
// here.
const QList<PermissionFunction> &functions()
{
    // The "-query-all" codes have no label: they count for their menu's
    // select-all box only.
    static const QList<PermissionFunction> list{
        {u"sales-manage"_s, u"销售管理"_s},
        {u"sales-orders-query"_s, u"查询"_s},
        {u"sales-orders-create"_s, u"新增"_s},
        {u"sales-orders-delete"_s, u"作废"_s},
        {u"sales-orders-export"_s, u"导出"_s},
        {u"sales-orders-print"_s, u"打印"_s},
        {u"sales-orders-approve"_s, u"审核"_s},
        {u"sales-orders-deliver"_s, u"发货"_s},
        {u"sales-orders-complete"_s, u"完成"_s},
        {u"sales-orders-share"_s, u"分享"_s},
        {u"sales-orders-outstock"_s, u"出库"_s},
        {u"sales-orders-cancel"_s, u"撤销"_s},
        {u"sales-refund-query"_s, u"查询"_s},
        {u"sales-refund-create"_s, u"新增"_s},
        {u"sales-refund-delete"_s, u"作废"_s},
        {u"sales-refund-intostock"_s, u"入库"_s},
        {u"sales-refund-cancel"_s, u"撤销"_s},
        {u"sales-stats"_s, u"销售统计"_s},
        {u"sales-stats-all"_s, u"全部成员统计"_s},
        {u"sales-store-stats"_s, u"客户销售统计"_s},
        {u"sales-report"_s, u"销售报表"_s},
        {u"sales-report-all"_s, u"全部成员报表"_s},
        {u"sales-store-report"_s, u"客户报表"_s},
        {u"sales-goods-report"_s, u"商品报表"_s},
        {u"sales-category-report"_s, u"类目报表"_s},
        {u"sales-brand-report"_s, u"品牌报表"_s},
        {u"sales-member-report"_s, u"员工报表"_s},
        {u"sales-profit-report"_s, u"利润报表"_s},
        {u"sales-purchase-report"_s, u"销进报表"_s},
        {u"basic-manage"_s, u"档案管理"_s},
        {u"goods-query"_s, u"查询"_s},
        {u"goods-edit"_s, u"新增/编辑"_s},
        {u"goods-delete"_s, u"删除"_s},
        {u"goods-category-query"_s, u"查询"_s},
        {u"goods-category-edit"_s, u"新增/编辑"_s},
        {u"goods-category-delete"_s, u"删除"_s},
        {u"goods-brand-query"_s, u"查询"_s},
        {u"goods-brand-edit"_s, u"新增/编辑"_s},
        {u"goods-brand-delete"_s, u"删除"_s},
        {u"goods-units-query"_s, u"查询"_s},
        {u"goods-units-edit"_s, u"新增/编辑"_s},
        {u"goods-units-delete"_s, u"删除"_s},
        {u"purchase-manage"_s, u"采购管理"_s},
        {u"purchase-orders-query"_s, u"查询"_s},
        {u"purchase-orders-create"_s, u"新增"_s},
        {u"purchase-orders-approve"_s, u"审核"_s},
        {u"purchase-orders-delete"_s, u"作废"_s},
        {u"purchase-orders-complete"_s, u"完成"_s},
        {u"purchase-orders-intostock"_s, u"入库"_s},
        {u"purchase-orders-cancel"_s, u"撤销"_s},
        {u"purchase-orders-export"_s, u"导出"_s},
        {u"purchase-refund-query"_s, u"查询"_s},
        {u"purchase-refund-create"_s, u"新增"_s},
        {u"purchase-refund-delete"_s, u"作废"_s},
        {u"purchase-refund-outstock"_s, u"出库"_s},
        {u"purchase-refund-cancel"_s, u"撤销"_s},
        {u"supplier-query"_s, u"查询"_s},
        {u"supplier-create"_s, u"新增"_s},
        {u"supplier-delete"_s, u"删除"_s},
        {u"stock-manage"_s, u"管理"_s},
        {u"stock-query"_s, u"查询库存"_s},
        {u"stock-stream"_s, u"变动明细"_s},
        {u"stock-edit-count"_s, u"修改库存量"_s},
        {u"stock-edit-cost"_s, u"调整成本价"_s},
        {u"stock-delete-goods"_s, u"清除库存"_s},
        {u"stock-into"_s, u"入库操作"_s},
        {u"stock-into-query"_s, u"查询"_s},
        {u"stock-out"_s, u"出库操作"_s},
        {u"stock-transfer"_s, u"管理"_s},
        {u"stock-transfer-query"_s, u"查询"_s},
        {u"stock-transfer-create"_s, u"新增"_s},
        {u"stock-transfer-cancel"_s, u"撤销"_s},
        {u"stock-transfer-delete"_s, u"作废"_s},
        {u"stock-transfer-approve"_s, u"审核"_s},
        {u"stock-warehouse"_s, u"管理"_s},
        {u"stock-warehouse-query"_s, u"查询"_s},
        {u"stock-warehouse-create"_s, u"新增/编辑"_s},
        {u"stock-warehouse-delete"_s, u"删除"_s},
        {u"stock-invetak"_s, u"管理"_s},
        {u"stock-invetak-query"_s, u"查询"_s},
        {u"stock-invetak-create"_s, u"新增/编辑"_s},
        {u"stock-invetak-delete"_s, u"作废"_s},
        {u"stock-invetak-approve"_s, u"审核"_s},
        {u"store-manage"_s, u"管理"_s},
        {u"store-query"_s, u"查询"_s},
        {u"store-edit"_s, u"新增/修改"_s},
        {u"store-delete"_s, u"删除"_s},
        {u"store-export"_s, u"导出"_s},
        {u"store-setting"_s, u"设置"_s},
        {u"account-manage"_s, u"财务管理"_s},
        {u"account-query"_s, u"查询"_s},
        {u"account-create"_s, u"新增"_s},
        {u"account-delete"_s, u"作废"_s},
        {u"account-stats"_s, u"统计"_s},
        {u"settle-manage"_s, u"欠款管理"_s},
        {u"settle-stats"_s, u"欠款合计"_s},
        {u"settle-store-stats"_s, u"客户欠款"_s},
        {u"settle-supplier-stats"_s, u"供应商欠款"_s},
        {u"settle-member-stats"_s, u"员工欠款"_s},
        {u"receipt-orders-query"_s, u"查询"_s},
        {u"receipt-orders-create"_s, u"新增"_s},
        {u"receipt-orders-approve"_s, u"审核"_s},
        {u"receipt-orders-delete"_s, u"作废"_s},
        {u"payment-orders-query"_s, u"查询"_s},
        {u"payment-orders-create"_s, u"新增"_s},
        {u"payment-orders-approve"_s, u"审核"_s},
        {u"payment-orders-delete"_s, u"作废"_s},
        {u"payment-expenses-query"_s, u"查询"_s},
        {u"payment-expenses-create"_s, u"新增"_s},
        {u"payment-expenses-delete"_s, u"作废"_s},
        {u"receipt-orders-stats"_s, u"收款统计"_s},
        {u"payment-orders-stats"_s, u"付款统计"_s},
        {u"payment-expenses-stats"_s, u"费用统计"_s},
        {u"xcode-query"_s, u"商码追踪"_s},
    };
    // Built once like the other tables and returned by reference.
    return list;
}

// Gives the first menu whose id equals menuId; the pointer points into the static table, so it may
// be kept and compared by address.
const PermissionMenu *findMenu(const QString &menuId)
{
    // Linear scan of the thirty menus; menusOf calls this once per module child.
    for (const PermissionMenu &m : menus())
        if (m.menuId == menuId)
            return &m;
    // Also reached for the list-page ids the modules carry, so callers must check for nullptr
    // before use.
    return nullptr;
}

// Same rule for codes: the first entry with this code, or nullptr for unknown codes and for the
// unlabelled "-query-all" codes.
const PermissionFunction *findFunction(const QString &code)
{
    // Scans the whole function table in order; the matching is exact and case-sensitive.
    for (const PermissionFunction &f : functions())
        if (f.code == code)
            return &f;
    // nullptr means the code has no label to show.
    return nullptr;
}

// Resolves a module's ids in the module's own order and drops those with no menu: the sales
// module's six ids give five menus, m-sales-orders-list being left out.
QList<const PermissionMenu *> menusOf(const PermissionModule &module)
{
    QList<const PermissionMenu *> out;
    // Each id costs one findMenu scan, so the whole call is a few hundred string comparisons at
    // most.
    for (const QString &id : module.children)
        if (const PermissionMenu *m = findMenu(id))
            out.append(m);
    // The list holds pointers into the static menu table, not copies; it is empty only when none
    // of the module's ids names a menu.
    return out;
}

} // namespace mercavo::catalogue
