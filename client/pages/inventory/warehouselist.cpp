/*
 * Builds the warehouse list page on ListPage. It sets a state choice filter and a keyword search,
 * four columns with a checkable first row, and edit and delete row actions gated by permission
 * codes. Rows load through "stock/listWarehouse". One WarehouseDialog serves both adding and
 * editing, and its changed signal reloads the list. Because reload runs last, the first load
 * already uses the list action and page size.
 */
#include "client/pages/inventory/warehouselist.h"

#include "client/kit/pagination.h"
#include "client/pages/inventory/warehousedialog.h"

#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

WarehouseList::WarehouseList(AppContext &ctx, QWidget *parent) : ListPage(ctx, parent)
{
    setObjectName(u"WarehouseList"_s);
    m_dialog = new WarehouseDialog(ctx, this);
    // A save in the dialog refreshes the list, so a new or edited warehouse shows without user
    // action.
    connect(m_dialog, &WarehouseDialog::changed, this, &ListPage::reload);

    const QStringList createCodes{u"stock-warehouse-create"_s};
    // When addButton returns no button, the header shows a page title in its place.
    if (QPushButton *add = addButton(u"新增仓库"_s, createCodes)) {
        add->setObjectName(u"addWarehouse"_s);
        connect(add, &QPushButton::clicked, this, [this] { m_dialog->openWith(); });
    } else {
        setTitle(u"仓库管理"_s);
    }
    addChoiceFilter(u"state"_s, {{u"全部"_s, u""_s}, {u"启用"_s, 1}, {u"禁用"_s, 2}}, 100, u"请选择"_s);
    addSearchFilter(u"keyword"_s, 320, u"请输入仓库名称/电话搜索"_s);

    JsonColumn state = JsonColumn::text(u"state"_s, u"状态"_s, 90);
    state.format = [](const QJsonObject &) { return u"正常"_s; };
    JsonColumn actions = JsonColumn::text(u"actions"_s, u"操作"_s, 260);
    actions.widgets = true;
    setCheckable(true);
    setColumns({JsonColumn::text(u"name"_s, u"仓库名称"_s, 160), JsonColumn::text(u"remark"_s, u"仓库描述"_s), state,
                actions});
    // Editing is gated by the same create code as adding. The row is passed whole and formRecord
    // picks its fields.
    addRowAction(u"编辑"_s, createCodes, [this](const QJsonObject &row) { m_dialog->openWith(row); });
    addRowAction(
        u"删除"_s, {u"stock-warehouse-delete"_s},
        [this](const QJsonObject &row) {
            BoxOptions box;
            box.title = u"警告提示"_s;
            // The delete call sends the row's _id as text under warehouseId, and only after the
            // user confirms.
            confirmAndCall(u"确定要删除该仓库？"_s, box, u"stock/deleteWarehouse"_s,
                           {{u"warehouseId"_s, row.value(u"_id"_s).toString()}}, u"删除成功!"_s);
        },
        u"text"_s);

    setListAction(u"stock/listWarehouse"_s);
    pagination()->setParts({Pagination::Part::Total, Pagination::Part::Prev, Pagination::Part::Pager,
                            Pagination::Part::Next});
    pagination()->setPageSizes({15, 20, 50});
    setPageSize(12);
    // This is called after the list action and pagination are set, so the first request carries
    // them.
    reload();
}

} // namespace mercavo
