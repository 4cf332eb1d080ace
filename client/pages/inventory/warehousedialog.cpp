/*
 * Builds the add and edit form for one warehouse on FormDialog and names "stock/saveWarehouse" as
 * its save action. The form has a required name field, also checked by rules::nameBetween, and an
 * optional description field. formRecord turns a stored warehouse into the form's id, name and
 * remark keys.
 */
#include "client/pages/inventory/warehousedialog.h"

#include "client/kit/form.h"
#include "client/kit/formrules.h"
#include "common/validation.h"

#include <QLineEdit>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

WarehouseDialog::WarehouseDialog(AppContext &ctx, QWidget *parent)
    : FormDialog(ctx, u"新增仓库"_s, 460, parent)
{
    setObjectName(u"WarehouseDialog"_s);
    setSaveAction(u"stock/saveWarehouse"_s);
    Form *f = form();
    f->setLabelWidth(100);
    auto *name = new QLineEdit;
    name->setObjectName(u"warehouseName"_s);
    name->setPlaceholderText(u"请填写仓库名称"_s);
    name->setClearButtonEnabled(true);
    // The same rule the back end applies: 2 to 16 characters once trimmed.
    f->addField(u"name"_s, u"仓库名称"_s, name,
                {formrules::required(u"请填写仓库名称"_s), formrules::fromText([](const QString &v) {
                     return rules::nameBetween(v, 2, 16, u"请填写仓库名称"_s);
                 })});
    auto *remark = new QLineEdit;
    remark->setObjectName(u"warehouseRemark"_s);
    remark->setPlaceholderText(u"请填写仓库描述"_s);
    remark->setClearButtonEnabled(true);
    f->addField(u"remark"_s, u"仓库描述"_s, remark);
}

// Each value goes through QJsonValue::toString, so a missing key or one holding a number or a bool
// becomes empty text.
QJsonObject WarehouseDialog::formRecord(const QJsonObject &warehouse) const
{
    return {{u"id"_s, warehouse.value(u"_id"_s).toString()},
            {u"name"_s, warehouse.value(u"name"_s).toString()},
            {u"remark"_s, warehouse.value(u"remark"_s).toString()}};
}

} // namespace mercavo
