/*
 * A list page of stock per SKU and warehouse, with a warehouse picker that reloads on change and a
 * keyword search. The columns are the shared goods and figure columns plus the SKU text, the
 * warehouse name and the unit.
 */
#include "client/pages/inventory/stockgoodsdetail.h"

#include "client/pages/inventory/stockcolumns.h"
#include "client/pickers/auxselectwarehouse.h"

#include <QJsonArray>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

QString StockGoodsDetail::specText(const QJsonObject &row)
{
    const QJsonValue sku = row.value(u"skuInfo"_s);
    // A row whose skuInfo is an object shows the SKU's name, otherwise the spec text. For example,
    // skuInfo {name: "Red/L"} gives "Red/L", and a row without skuInfo shows its spec.
    return sku.isObject() ? sku[u"name"_s].toString() : row.value(u"spec"_s).toString();
}

StockGoodsDetail::StockGoodsDetail(AppContext &ctx, QWidget *parent)
    : ListPage(ctx, parent)
{
    setObjectName(u"StockGoodsDetail"_s);
    setTitle(u"库存商品明细"_s);
    m_warehouse = new AuxSelectWarehouse(ctx);
    addFilterWidget(u"warehouseId"_s, m_warehouse, 160);
    connect(m_warehouse, &AuxSelectWarehouse::change, this, &ListPage::reload);
    addSearchFilter(u"keyword"_s, 300, u"请输入商品名称/编号/规格属性搜索"_s);
    setFixedQuery(u"cid"_s, QString());

    JsonColumn spec = JsonColumn::text(u"skuInfo"_s, u"规格/属性"_s, 160);
    spec.alignment = Qt::AlignCenter;
    spec.format = &StockGoodsDetail::specText;
    // The properties a SKU is made of, for a goods that has them.
    spec.tooltip = true;
    JsonColumn warehouse = JsonColumn::text(u"warehouseInfo"_s, u"所属仓库"_s, 160);
    // A missing or non-object warehouseInfo gives an empty cell rather than an error, since
    // indexing a non-object QJsonValue yields undefined.
    warehouse.format = [](const QJsonObject &r) { return r.value(u"warehouseInfo"_s)[u"name"_s].toString(); };
    QList<JsonColumn> columns{stockcolumns::goods(280), spec, warehouse, JsonColumn::text(u"unit"_s, u"单位"_s, 100)};
    columns += stockcolumns::figures(120, 120);
    setCheckable(true);
    setColumns(columns);
    setListAction(u"stock/listGoodsSkuData"_s);
    setPageSize(10);
    reload();
}

} // namespace mercavo
