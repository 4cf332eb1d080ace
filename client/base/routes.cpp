/*
 * Builds the client's route tables as RouteRecord trees. constantRoutes returns the fixed routes,
 * and asyncRoutes assembles the menu groups from three local helpers: page fills a child record,
 * group wraps children under a "Layout" record, and plusLink makes a page's quick-action link.
 * Each record's access list is an optional list of codes, and the code keeps three cases apart:
 * absent (NoCodes), present but empty (`empty`), and a filled list. Child paths stay relative;
 * joinRoutePath gives the rule for joining them to their parent's path.
 */
#include "client/base/routes.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

using Codes = std::optional<QStringList>;
// The absent case. A page built with it carries no code list at all, which is a different value
// from the present but empty `empty` list in asyncRoutes.
const Codes NoCodes = std::nullopt;

// The link carries its own code list, separate from the page it sits on. The sales orders list,
// for example, needs "sales-orders-query", while its link needs "sales-orders-create".
RouteLink plusLink(const QString &title, const QString &url, const Codes &permissions)
{
    return RouteLink{title, u"el-icon-plus"_s, url, permissions};
}

// A page inside a group. `path` is relative to the group.
RouteRecord page(const QString &path, const QString &name, const QString &component, const QString &title,
                 const Codes &permissions, bool hidden, std::optional<RouteLink> link = std::nullopt,
                 bool noCache = false)
{
    // Only the fields passed in are set. `hidden` keeps a page out of the menu, and `noCache` is
    // false unless NeverKept is passed. The optional link is moved into extLink.
    RouteRecord r;
    r.path = path;
    r.name = name;
    r.component = component;
    r.hidden = hidden;
    r.meta.title = title;
    r.meta.permissions = permissions;
    r.meta.noCache = noCache;
    r.extLink = std::move(link);
    return r;
}

// Every group gets the "Layout" component. `name` and `redirect` may be empty strings, as in the
// goods and store groups (no name) and the report group (no redirect).
RouteRecord group(const QString &path, const QString &name, const QString &title, const QString &icon,
                  const Codes &permissions, const QString &redirect, QList<RouteRecord> children)
{
    RouteRecord r;
    r.path = path;
    r.name = name;
    r.component = u"Layout"_s;
    r.redirect = redirect;
    r.meta.title = title;
    r.meta.icon = icon;
    r.meta.permissions = permissions;
    r.children = std::move(children);
    return r;
}

// These names give page()'s bool arguments a meaning at the call sites. Shown and Hidden fill
// `hidden`, and NeverKept fills `noCache`.
constexpr bool Shown = false;
constexpr bool Hidden = true;
constexpr bool NeverKept = true;

} // namespace

// The checks run in order. With ("/sales", "orders/orders-list") the result is
// "/sales/orders/orders-list". With ("/", "dashboard") the trailing slash on the parent avoids a
// double slash and gives "/dashboard". A child beginning with '/' is returned unchanged, and an
// empty child yields the parent.
QString joinRoutePath(const QString &parent, const QString &child)
{
    if (child.startsWith(u'/'))
        return child;
    if (child.isEmpty())
        return parent;
    if (parent.endsWith(u'/'))
        return parent + child;
    return parent + u'/' + child;
}

QList<RouteRecord> constantRoutes()
{
    // The routes are appended in order: redirect, login, auth-redirect, 404, 401, then home.
    QList<RouteRecord> routes;

    RouteRecord redirect;
    redirect.path = u"/redirect"_s;
    redirect.component = u"Layout"_s;
    redirect.hidden = true;
    RouteRecord redirectPage;
    // The pattern segment lets "/redirect/" be followed by any remaining path, which is then
    // handled by the Redirect component.
    redirectPage.path = u":path(.*)"_s;
    redirectPage.component = u"Redirect"_s;
    redirect.children = {redirectPage};
    routes.append(redirect);

    // Every one of these routes is hidden. `noCache` is set only when a title is given, so /404
    // and /401 get it while /login and /auth-redirect do not.
    auto plain = [](const QString &path, const QString &name, const QString &component, const QString &title) {
        RouteRecord r;
        r.path = path;
        r.name = name;
        r.component = component;
        r.hidden = true;
        r.meta.title = title;
        r.meta.noCache = !title.isEmpty();
        return r;
    };
    routes.append(plain(u"/login"_s, QString(), u"Login"_s, QString()));
    routes.append(plain(u"/auth-redirect"_s, QString(), u"AuthRedirect"_s, QString()));
    routes.append(plain(u"/404"_s, u"Page404"_s, u"Page404"_s, u"404"_s));
    routes.append(plain(u"/401"_s, u"Page401"_s, u"Page401"_s, u"401"_s));

    RouteRecord home;
    home.path = u"/"_s;
    home.component = u"Layout"_s;
    // "/" itself has only the layout, so it forwards to its single child. "dashboard" joins to
    // "/dashboard" through the trailing-slash branch of joinRoutePath.
    home.redirect = u"/dashboard"_s;
    RouteRecord dashboard;
    dashboard.path = u"dashboard"_s;
    dashboard.name = u"主页"_s;
    dashboard.component = u"Dashboard"_s;
    dashboard.meta.title = u"主页"_s;
    dashboard.meta.icon = u"el-icon-discover"_s;
    // affix is set on the dashboard only, among every route built in this file.
    dashboard.meta.affix = true;
    home.children = {dashboard};
    routes.append(home);
    return routes;
}

QList<RouteRecord> asyncRoutes(qint64 builtAtMs)
{
    const QStringList empty; // a present but empty list: open to everyone
    QList<RouteRecord> routes;

    // In the sales group the detail pages pass NoCodes and NeverKept. The orders list's quick link
    // appends "?t=" and builtAtMs, so with builtAtMs = 12345 it reads
    // "/sales/orders/orders-create?t=12345". The group's own code list names the orders and refund
    // query codes.
    routes.append(group(
        u"/sales"_s, u"销售"_s, u"销售"_s, u"el-icon-document"_s,
        QStringList{u"sales-orders-query"_s, u"sales-refund-query"_s}, u"/sales/orders/orders-list"_s,
        {page(u"orders/orders-list"_s, u"SalesOrdersList"_s, u"SalesOrdersList"_s, u"销售订单"_s,
              QStringList{u"sales-orders-query"_s}, Shown,
              plusLink(u"销售开单"_s, u"/sales/orders/orders-create?t="_s + QString::number(builtAtMs),
                       QStringList{u"sales-orders-create"_s})),
         page(u"orders/orders-create"_s, u"SalesOrdersCreate"_s, u"SalesOrdersCreate"_s, u"销售开单"_s,
              QStringList{u"sales-orders-create"_s}, Hidden),
         page(u"orders/orders-detail/:ordersId"_s, u"SalesOrdersDetail"_s, u"SalesOrdersDetail"_s,
              u"销售单详情"_s, NoCodes, Hidden, std::nullopt, NeverKept),
         page(u"orders/refund-list"_s, u"SalesRefundList"_s, u"SalesRefundList"_s, u"销售退单"_s,
              QStringList{u"sales-refund-query"_s}, Shown,
              plusLink(u"退单创建"_s, u"/sales/orders/refund-create"_s, QStringList{u"sales-refund-create"_s})),
         page(u"orders/refund-create"_s, u"SalesRefundCreate"_s, u"SalesRefundCreate"_s, u"销售退单创建"_s,
              QStringList{u"sales-refund-create"_s}, Hidden),
         page(u"orders/refund-detail/:ordersId"_s, u"SalesRefundDetail"_s, u"SalesRefundDetail"_s,
              u"销售退单详情"_s, NoCodes, Hidden, std::nullopt, NeverKept),
         page(u"orders/prepare-list"_s, u"SalesPrepareList"_s, u"SalesPrepareList"_s, u"销售预订"_s,
              QStringList{u"sales-prepare-query"_s}, Shown,
              plusLink(u"新增预订单"_s, u"/sales/orders/prepare-create"_s,
                       QStringList{u"sales-prepare-create"_s})),
         page(u"orders/prepare-create"_s, u"SalesPrepareCreate"_s, u"SalesPrepareCreate"_s, u"销售预订单"_s,
              QStringList{u"sales-prepare-create"_s}, Hidden),
         page(u"orders/prepare-detail/:ordersId"_s, u"SalesPrepareDetail"_s, u"SalesPrepareDetail"_s,
              u"销售预订单详情"_s, NoCodes, Hidden, std::nullopt, NeverKept)}));

    // This group has an empty name. Its create page and the list's quick link both require
    // "goods-edit".
    routes.append(group(
        u"/goods"_s, QString(), u"商品"_s, u"el-icon-goods"_s, QStringList{u"goods-query"_s},
        u"/goods/goods-list"_s,
        {page(u"goods-list"_s, u"GoodsList"_s, u"GoodsList"_s, u"商品列表"_s, QStringList{u"goods-query"_s},
              Shown, plusLink(u"新增商品"_s, u"/goods/goods-create"_s, QStringList{u"goods-edit"_s})),
         page(u"goods-create"_s, u"GoodsCreate"_s, u"GoodsCreate"_s, u"新增商品"_s, QStringList{u"goods-edit"_s},
              Hidden),
         page(u"goods-category"_s, u"GoodsCategory"_s, u"GoodsCategory"_s, u"商品分类"_s,
              QStringList{u"goods-category-query"_s}, Shown),
         page(u"goods-brand"_s, u"GoodsBrand"_s, u"GoodsBrand"_s, u"商品品牌"_s,
              QStringList{u"goods-brand-query"_s}, Shown),
         page(u"goods-units"_s, u"GoodsUnits"_s, u"GoodsUnits"_s, u"单位设置"_s,
              QStringList{u"goods-units-query"_s}, Shown),
         page(u"goods-props"_s, u"GoodsProps"_s, u"GoodsProps"_s, u"属性设置"_s,
              QStringList{u"goods-props-query"_s}, Shown)}));

    // Unlike the sales group, the purchase detail pages carry the matching query code. Only the
    // orders detail is NeverKept. The supplier list's quick link passes NoCodes, while the page it
    // opens requires "supplier-create".
    routes.append(group(
        u"/purchase"_s, u"进货"_s, u"进货"_s, u"el-icon-shopping-cart-1"_s,
        QStringList{u"purchase-orders-query"_s, u"purchase-orders-refund-query"_s, u"supplier-query"_s},
        u"/purchase/orders/orders-list"_s,
        {page(u"orders/orders-list"_s, u"PurchaseOrdersList"_s, u"PurchaseOrdersList"_s, u"进货订单"_s,
              QStringList{u"purchase-orders-query"_s}, Shown,
              plusLink(u"进货开单"_s, u"/purchase/orders/orders-create"_s,
                       QStringList{u"purchase-orders-create"_s})),
         page(u"orders/orders-create"_s, u"PurchaseOrdersCreate"_s, u"PurchaseOrdersCreate"_s, u"进货开单"_s,
              QStringList{u"purchase-orders-create"_s}, Hidden),
         page(u"orders/orders-detail/:ordersId"_s, u"PurchaseOrdersDetail"_s, u"PurchaseOrdersDetail"_s,
              u"进货单详情"_s, QStringList{u"purchase-orders-query"_s}, Hidden, std::nullopt, NeverKept),
         page(u"orders/refund-list"_s, u"PurchaseRefundList"_s, u"PurchaseRefundList"_s, u"进货退单"_s,
              QStringList{u"purchase-orders-refund-query"_s}, Shown,
              plusLink(u"进货退单"_s, u"/purchase/orders/refund-create"_s,
                       QStringList{u"purchase-orders-refund-create"_s})),
         page(u"orders/refund-create"_s, u"PurchaseRefundCreate"_s, u"PurchaseRefundCreate"_s, u"进货退单"_s,
              QStringList{u"purchase-orders-refund-create"_s}, Hidden),
         page(u"orders/refund-detail/:ordersId"_s, u"PurchaseRefundDetail"_s, u"PurchaseRefundDetail"_s,
              u"进货退单详情"_s, QStringList{u"purchase-orders-refund-query"_s}, Hidden),
         page(u"supplier/supplier-list"_s, u"SupplierList"_s, u"SupplierList"_s, u"供应商"_s,
              QStringList{u"supplier-query"_s}, Shown,
              plusLink(u"新增供应商"_s, u"/purchase/supplier/supplier-create"_s, NoCodes)),
         page(u"supplier/supplier-create"_s, u"SupplierCreate"_s, u"SupplierCreate"_s, u"新增供应商"_s,
              QStringList{u"supplier-create"_s}, Hidden)}));

    // Here the route names are Chinese labels, not component names. The stock-order detail page
    // gets the present but empty `empty` list rather than NoCodes.
    routes.append(group(
        u"/stock"_s, u"库存"_s, u"库存"_s, u"el-icon-coin"_s,
        QStringList{u"stock-query"_s, u"stock-warehouse"_s, u"stock-warehouse-query"_s}, u"/stock/stock-goods"_s,
        {page(u"stock-goods"_s, u"库存查询"_s, u"StockGoods"_s, u"库存商品"_s, QStringList{u"stock-query"_s}, Shown,
              plusLink(u"商品入库"_s, u"/stock/stock-orders-into"_s, QStringList{u"stock-into"_s})),
         page(u"stock-goodsDetail-query"_s, u"库存明细"_s, u"StockGoodsDetail"_s, u"库存明细"_s,
              QStringList{u"stock-query"_s}, Shown),
         page(u"stock-stream"_s, u"库存变动"_s, u"StockStream"_s, u"库存变动"_s, QStringList{u"stock-stream"_s},
              Shown),
         page(u"warehouse-list"_s, u"仓库管理"_s, u"WarehouseList"_s, u"仓库管理"_s,
              QStringList{u"stock-warehouse"_s, u"stock-warehouse-query"_s}, Shown),
         page(u"stock-orders-into"_s, u"商品入库"_s, u"StockOrdersInto"_s, u"商品入库"_s,
              QStringList{u"stock-into"_s}, Hidden),
         page(u"stock-orders-detail/:ordersId"_s, u"库存单详细"_s, u"StockOrdersDetail"_s, u"库存单详细"_s, empty,
              Hidden)}));

    // The store create page is Shown, unlike the other create pages, so it appears as a menu entry
    // beside its list.
    routes.append(group(
        u"/store"_s, QString(), u"客户"_s, u"el-icon-user"_s, QStringList{u"store-query"_s}, u"/store/store-list"_s,
        {page(u"store-list"_s, u"StoreList"_s, u"StoreList"_s, u"客户列表"_s, QStringList{u"store-query"_s}, Shown,
              plusLink(u"新增客户"_s, u"/store/store-create"_s, NoCodes)),
         page(u"store-create"_s, u"StoreCreate"_s, u"StoreCreate"_s, u"新增客户"_s, QStringList{u"store-edit"_s},
              Shown)}));

    // The accounting detail paths take ":id", where the sales and purchase groups take
    // ":ordersId".
    routes.append(group(
        u"/accounting"_s, u"财务"_s, u"财务"_s, u"el-icon-money"_s,
        QStringList{u"receipt-orders-query"_s, u"payment-orders-query"_s}, u"/accounting/receipt/orders-list"_s,
        {page(u"receipt/orders-list"_s, u"收款单"_s, u"ReceiptOrdersList"_s, u"收款单"_s,
              QStringList{u"receipt-orders-query"_s}, Shown,
              plusLink(u"新增收款单"_s, u"/accounting/receipt/orders-create"_s,
                       QStringList{u"receipt-orders-create"_s})),
         page(u"receipt/orders-create"_s, u"新增收款"_s, u"ReceiptOrdersCreate"_s, u"新增收款"_s,
              QStringList{u"receipt-orders-create"_s}, Hidden),
         page(u"receipt/orders-detail/:id"_s, u"收款单详情"_s, u"ReceiptOrdersDetail"_s, u"收款单详情"_s,
              QStringList{u"receipt-orders-query"_s}, Hidden),
         page(u"payment/orders-list"_s, u"付款单"_s, u"PaymentOrdersList"_s, u"付款单"_s,
              QStringList{u"payment-orders-query"_s}, Shown,
              plusLink(u"新增付款"_s, u"/accounting/payment/orders-create"_s,
                       QStringList{u"payment-orders-create"_s})),
         page(u"payment/orders-create"_s, u"新增付款"_s, u"PaymentOrdersCreate"_s, u"新增付款"_s,
              QStringList{u"payment-orders-create"_s}, Hidden),
         page(u"payment/orders-detail/:id"_s, u"付款单详情"_s, u"PaymentOrdersDetail"_s, u"付款单详情"_s,
              QStringList{u"payment-orders-query"_s}, Hidden),
         page(u"settle/settle-store"_s, u"客户欠款"_s, u"SettleStore"_s, u"客户欠款"_s,
              QStringList{u"settle-store-stats"_s}, Shown),
         page(u"settle/settle-supplier"_s, u"供应商欠款"_s, u"SettleSupplier"_s, u"供应商欠款"_s,
              QStringList{u"settle-supplier-stats"_s}, Shown)}));

    // The group gets `empty` as its code list and no redirect. Its single page lists two report
    // codes.
    routes.append(group(u"/report"_s, u"报表"_s, u"报表"_s, u"el-icon-data-analysis"_s, empty, QString(),
                        {page(u"sales/report-index"_s, u"报表"_s, u"SalesReport"_s, u"报表"_s,
                              QStringList{u"sales-report"_s, u"sales-report-all"_s}, Shown)}));

    // The lambda changes only the record it is given, not that record's children. That is why it
    // is applied to the group and to each child separately. Each record it touches loses its code
    // list, which becomes absent, and gains the single role "creator".
    auto byRole = [](RouteRecord r) {
        r.meta.permissions.reset();
        r.meta.roles = QStringList{u"creator"_s};
        return r;
    };
    RouteRecord basic = byRole(group(
        u"/basic"_s, u"设置"_s, u"设置"_s, u"el-icon-setting"_s, NoCodes, u"/basic/member/member-list"_s,
        {byRole(page(u"member/member-list"_s, u"员工管理"_s, u"MemberList"_s, u"员工管理"_s, NoCodes, Shown)),
         byRole(page(u"member/member-create"_s, u"新增员工"_s, u"MemberCreate"_s, u"新增员工"_s, NoCodes, Hidden)),
         byRole(page(u"member/role-list"_s, u"角色权限"_s, u"RoleList"_s, u"角色权限"_s, NoCodes, Shown)),
         byRole(page(u"member/role-detail/:roleId"_s, u"角色权限配置"_s, u"RoleDetail"_s, u"角色权限配置"_s, NoCodes,
                     Hidden)),
         byRole(page(u"company/companyInfo"_s, u"公司信息"_s, u"CompanyInfo"_s, u"公司信息"_s, NoCodes, Shown)),
         byRole(page(u"printer/printer-list"_s, u"打印设置"_s, u"PrinterList"_s, u"打印设置"_s, NoCodes, Shown))}));
    routes.append(basic);

    // The catch-all is appended last, after every group. It is hidden and sends any unmatched path
    // to "/404".
    RouteRecord catchAll;
    catchAll.path = u"*"_s;
    catchAll.redirect = u"/404"_s;
    catchAll.hidden = true;
    routes.append(catchAll);
    return routes;
}

} // namespace mercavo
