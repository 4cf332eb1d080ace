/*
 * Sets up the role form dialog and saves it through "member/saveRole". The dialog has a required
 * name, checked for 2 to 16 characters, and an optional description. formRecord turns a role row
 * into the form's record.
 */
#include "client/pages/admin/roledialog.h"

#include "client/kit/form.h"
#include "client/kit/formrules.h"
#include "common/validation.h"

#include <QLineEdit>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

RoleDialog::RoleDialog(AppContext &ctx, QWidget *parent)
    : FormDialog(ctx, u"新增角色"_s, 460, parent)
{
    setObjectName(u"RoleDialog"_s);
    setSaveAction(u"member/saveRole"_s);
    Form *f = form();
    f->setLabelWidth(100);
    auto *name = new QLineEdit;
    name->setObjectName(u"roleName"_s);
    name->setPlaceholderText(u"请填写角色名称"_s);
    name->setClearButtonEnabled(true);
    // The back end's rule: 2 to 16 characters once trimmed.
    f->addField(u"role_name"_s, u"角色名称"_s, name,
        {formrules::required(u"请填写角色名称"_s),
            formrules::fromText([](const QString &v) { return rules::nameBetween(v, 2, 16, u"请填写角色名称"_s); })});
    auto *remark = new QLineEdit;
    remark->setObjectName(u"roleRemark"_s);
    remark->setClearButtonEnabled(true);
    // The description's 100-character cap is enforced by the input itself, with no validation
    // rule.
    remark->setMaxLength(100);
    f->addField(u"remark"_s, u"角色描述"_s, remark);
}

QJsonObject RoleDialog::formRecord(const QJsonObject &role) const
{
    // Only these three fields reach the form; other fields of the role row are left out. Missing
    // values become empty strings.
    return {{u"_id"_s, role.value(u"_id"_s).toString()}, {u"role_name"_s, role.value(u"role_name"_s).toString()},
        {u"remark"_s, role.value(u"remark"_s).toString()}};
}

} // namespace mercavo
