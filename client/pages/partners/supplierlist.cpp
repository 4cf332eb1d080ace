/*
 * Builds the supplier list page with a state filter, a keyword search and an add button at the
 * trailing position that requires "supplier-create". It shows seven columns and gives each row
 * edit and delete actions that have no permission codes. The page loads fifteen rows a page from
 * "supplier/listSupplier", with no page size picker.
 */
#include "client/pages/partners/supplierlist.h"

#include "client/kit/pagination.h"
#include "client/nav/pageutils.h"
#include "client/nav/router.h"

#include <QDateTime>
#include <QPushButton>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
const QString EditorPath = u"/purchase/supplier/supplier-create"_s;
}

QString SupplierList::stateText(const QJsonObject &supplier)
{
    const QJsonValue state = supplier.value(u"state"_s);
    // A string state is parsed, so "2" gives 2 and "abc" gives 0. A missing or null state falls
    // back to 1. Both 0 and 1 show "正常".
    const int s = state.isString() ? state.toString().toInt() : state.toInt(1);
    return s == 1 || s == 0 ? u"正常"_s : u"停用"_s;
}

SupplierList::SupplierList(AppContext &ctx, QWidget *parent) : ListPage(ctx, parent)
{
    setObjectName(u"SupplierList"_s);
    setTitle(u"供应商列表"_s);
    // "全部" sends an empty string and leaves the state open; the other choices send the numbers 1
    // and 2.
    addChoiceFilter(u"state"_s, {{u"全部"_s, u""_s}, {u"启用"_s, 1}, {u"禁用"_s, 2}}, 100, u"请选择"_s);
    addSearchFilter(u"keyword"_s, 320, u"请输入供应商名称/联系人/电话搜索"_s);
    // The button is only named and wired when addTrailingButton returns one.
    if (QPushButton *add = addTrailingButton(u"添加供应商"_s, {u"supplier-create"_s})) {
        add->setObjectName(u"addSupplier"_s);
        connect(add, &QPushButton::clicked, this, [this] { toPage(context(), EditorPath); });
    }

    JsonColumn remark = JsonColumn::text(u"remark"_s, u"备注"_s);
    remark.tooltip = true;
    JsonColumn state = JsonColumn::text(u"state"_s, u"状态"_s, 120);
    state.format = &SupplierList::stateText;
    JsonColumn actions = JsonColumn::text(u"actions"_s, u"操作"_s, 150);
    actions.widgets = true;
    setCheckable(true);
    setColumns({JsonColumn::text(u"name"_s, u"供应商名称"_s, 220), JsonColumn::text(u"contact"_s, u"联系人"_s, 160),
                JsonColumn::text(u"telephone"_s, u"联系电话"_s, 160), JsonColumn::text(u"address"_s, u"联系地址"_s),
                remark, state, actions});
    // The row buttons check no code here: the back end refuses an edit
    // without supplier-create and a deletion without supplier-delete.
    addRowAction(u"编辑"_s, {}, [this](const QJsonObject &row) {
        // The id is percent-encoded so characters such as "&" cannot break the query. `t` adds the
        // current milliseconds, so each opening carries a different query.
        const QString id = QString::fromUtf8(QUrl::toPercentEncoding(row.value(u"_id"_s).toString()));
        toPage(context(), EditorPath + u"?type=edit&id="_s + id + u"&t="_s
                              + QString::number(QDateTime::currentMSecsSinceEpoch()));
    });
    addRowAction(u"删除"_s, {}, [this](const QJsonObject &row) {
        // The delete call sends the row's `_id` as `supplierId`.
        confirmAndCall(u"确定要删除该供应商？"_s, BoxOptions{}, u"supplier/deleteSupplier"_s,
                       {{u"supplierId"_s, row.value(u"_id"_s).toString()}}, u"删除成功!"_s);
    });

    setListAction(u"supplier/listSupplier"_s);
    // The pager has no Sizes part, so the page size of 15 cannot be changed from the page.
    pagination()->setParts({Pagination::Part::Total, Pagination::Part::Prev, Pagination::Part::Pager,
                            Pagination::Part::Next});
    setPageSize(15);
    reload();
}

} // namespace mercavo
