/*
 * Builds the customer list page. The add and export buttons are tied to the permission codes
 * "store-edit" and "store-export". A state choice and a keyword search filter the rows, and nine
 * columns show them, with grade, date and state formatted. Each row has edit and delete actions,
 * and the page loads ten rows a page from "store/listStore". The export dialog is made on first
 * use and then reused. Its busy state drives the export button, and its exported signal is passed
 * on as this page's own.
 */
#include "client/pages/partners/storelist.h"

#include "client/base/formatting.h"
#include "client/kit/pagination.h"
#include "client/nav/appcontext.h"
#include "client/nav/gateway.h"
#include "client/nav/pageutils.h"
#include "client/pagekit/exportdialog.h"

#include <QDateTime>
#include <QPushButton>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
const QString EditorPath = u"/store/store-create"_s;

// A string is parsed with toInt, so "2" gives 2 and a non-numeric string gives 0, not the
// fallback. The fallback only covers values that are not integral numbers, such as a missing key
// or null.
int intOf(const QJsonValue &v, int fallback)
{
    return v.isString() ? v.toString().toInt() : v.toInt(fallback);
}
} // namespace

QString StoreList::stateText(const QJsonObject &customer)
{
    // A missing state falls back to 1 and shows "正常". A state of "" parses to 0 and also shows
    // "正常".
    const int s = intOf(customer.value(u"state"_s), 1);
    return s == 1 || s == 0 ? u"正常"_s : u"停用"_s;
}

QString StoreList::gradeText(const QJsonObject &customer)
{
    // A missing grade, 0, or any value other than 1 or 2 shows "标准".
    switch (intOf(customer.value(u"sale_grade"_s), 0)) {
    case 1:
        return u"一级"_s;
    case 2:
        return u"二级"_s;
    default:
        return u"标准"_s;
    }
}

StoreList::StoreList(AppContext &ctx, QWidget *parent)
    : ListPage(ctx, parent)
{
    setObjectName(u"StoreList"_s);
    // The button is only named and wired when addButton returns one.
    if (QPushButton *add = addButton(u"添加客户"_s, {u"store-edit"_s})) {
        add->setObjectName(u"addStore"_s);
        connect(add, &QPushButton::clicked, this, [this] { toPage(context(), EditorPath); });
    }
    m_exportButton = addButton(u"导出数据"_s, {u"store-export"_s}, u"success"_s);
    if (m_exportButton) {
        m_exportButton->setObjectName(u"exportStore"_s);
        connect(m_exportButton, &QPushButton::clicked, this, &StoreList::openExport);
    }
    // "全部" sends an empty string, so the state filter is left open; the other two choices send the
    // numbers 1 and 2.
    addChoiceFilter(u"state"_s, {{u"全部"_s, u""_s}, {u"启用"_s, 1}, {u"禁用"_s, 2}}, 100, u"请选择"_s);
    addSearchFilter(u"keyword"_s, 320, u"请输入客户名称/联系人/电话搜索"_s);

    JsonColumn name = JsonColumn::text(u"name"_s, u"客户名称"_s, 220);
    JsonColumn area = JsonColumn::text(u"area_name"_s, u"所属区域"_s, 200);
    area.tooltip = true;
    JsonColumn grade = JsonColumn::text(u"sale_grade"_s, u"价格等级"_s, 90);
    grade.alignment = Qt::AlignCenter;
    grade.format = &StoreList::gradeText;
    JsonColumn created = JsonColumn::text(u"create_time"_s, u"添加日期"_s, 200);
    created.format = [](const QJsonObject &row) {
        return formatDate(row.value(u"create_time"_s).toVariant(), u"YYYY-MM-DD HH:mm:ss"_s);
    };
    JsonColumn remark = JsonColumn::text(u"remark"_s, u"备注"_s);
    remark.tooltip = true;
    JsonColumn state = JsonColumn::text(u"state"_s, u"状态"_s, 90);
    state.format = &StoreList::stateText;
    JsonColumn actions = JsonColumn::text(u"actions"_s, u"操作"_s, 150);
    actions.widgets = true;
    setCheckable(true);
    setColumns({name, JsonColumn::text(u"contact"_s, u"联系人"_s, 160),
        JsonColumn::text(u"telephone"_s, u"联系电话"_s, 160), area, grade, created, remark, state, actions});
    addRowAction(u"编辑"_s, {u"store-edit"_s}, [this](const QJsonObject &row) {
        // The id is percent-encoded so an id holding "&" or "=" cannot break the query. The
        // current time in milliseconds is added as `t`, so each opening carries a different query.
        const QString id = QString::fromUtf8(QUrl::toPercentEncoding(row.value(u"_id"_s).toString()));
        toPage(context(),
            EditorPath + u"?type=edit&id="_s + id + u"&t="_s + QString::number(QDateTime::currentMSecsSinceEpoch()));
    });
    addRowAction(u"删除"_s, {u"store-delete"_s}, [this](const QJsonObject &row) {
        // The delete call sends the row's `_id` as `storeId` and shows "删除成功!" when it succeeds.
        confirmAndCall(u"确定要删除该客户？"_s, BoxOptions{}, u"store/deleteStore"_s,
            {{u"storeId"_s, row.value(u"_id"_s).toString()}}, u"删除成功!"_s);
    });

    setListAction(u"store/listStore"_s);
    // Unlike the supplier list, the pager here includes Sizes, so the user can change the page
    // size of 10.
    pagination()->setParts({Pagination::Part::Total, Pagination::Part::Prev, Pagination::Part::Pager,
        Pagination::Part::Next, Pagination::Part::Sizes});
    setPageSize(10);
    reload();
}

void StoreList::openExport()
{
    // The dialog is created once and kept as a child of this page, so later calls reuse it and its
    // last export path.
    if (!m_exportDialog) {
        m_exportDialog = new ExportDialog(
            context(), u"即将导出客户数据，请确认。"_s, u"store/exportStore"_s, [this] { return query(); }, this);
        connect(m_exportDialog, &ExportDialog::exported, this, &StoreList::exported);
        // Without an export button there is nothing to show the busy state on, so this connection
        // is skipped.
        if (m_exportButton)
            connect(m_exportDialog, &ExportDialog::busyChanged, this, [this](bool busy) {
                m_exportButton->setEnabled(!busy);
                m_exportButton->setText(busy ? u"导出中…"_s : u"导出数据"_s);
            });
    }
    m_exportDialog->openDialog();
}

void StoreList::runExport()
{
    // When no dialog exists yet, openExport creates it and also opens it before the export runs.
    if (!m_exportDialog)
        openExport();
    m_exportDialog->run();
}

bool StoreList::isExporting() const
{
    // Before the first export request there is no dialog, so this returns false.
    return m_exportDialog && m_exportDialog->isExporting();
}

QString StoreList::lastExportPath() const
{
    // Before any dialog exists this returns an empty path.
    return m_exportDialog ? m_exportDialog->lastExportPath() : QString();
}

} // namespace mercavo
