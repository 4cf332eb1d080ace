/*
 * Builds the supplier editor from two form cards. The basic card holds name, code, remark and
 * state, with reset and save buttons in its header. The contact card holds contact details, and
 * its last four fields stay hidden until the "更多设置" divider is clicked. Defaults, the load action
 * with its "supplierId" key, the save action and a 500 ms close delay are all set before start()
 * is called.
 */
#include "client/pages/partners/suppliercreate.h"

#include "client/kit/choicebox.h"
#include "client/kit/form.h"
#include "client/kit/formrules.h"
#include "client/pagekit/card.h"
#include "common/validation.h"

#include <QLineEdit>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

// Each box's object name is "supplier_" plus its field key. A maxLength of 0 or less leaves
// QLineEdit's default limit.
QLineEdit *input(const QString &key, const QString &placeholder, int maxLength = 0)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(u"supplier_"_s + key);
    edit->setPlaceholderText(placeholder);
    edit->setClearButtonEnabled(true);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

// These keys must match the field keys added below: the constructor hides these fields and
// showMore shows them again.
const QStringList MoreKeys{u"qq"_s, u"weixin"_s, u"email"_s, u"postal"_s};

} // namespace

SupplierCreate::SupplierCreate(AppContext &ctx, const RouteMatch &route, QWidget *parent)
    : EditPage(ctx, route, parent)
{
    setObjectName(u"SupplierCreate"_s);
    Form *base = addCard(u"基础信息"_s, 2);
    QPushButton *reset = addHeaderButton(base, u"重置"_s);
    reset->setObjectName(u"supplierReset"_s);
    QPushButton *save = addHeaderButton(base, u"保存信息"_s, u"primary"_s);
    save->setObjectName(u"supplierSave"_s);
    connect(reset, &QPushButton::clicked, this, &EditPage::reset);
    connect(save, &QPushButton::clicked, this, &EditPage::save);
    // The same rules the back end applies: lengths count the trimmed text.
    base->addField(u"name"_s, u"供应商名称"_s, input(u"name"_s, u"请填写供应商名称"_s, 64),
                   {formrules::required(u"请填写供应商名称"_s), formrules::fromText([](const QString &v) {
                        // The box accepts up to 64 characters, while this rule requires 2 to 32
                        // characters and reuses the required message when it fails.
                        return rules::nameBetween(v, 2, 32, u"请填写供应商名称"_s);
                    })});
    // The code has no length limit and no rule, so any text, including empty, is accepted.
    base->addField(u"code"_s, u"供应商编码"_s, input(u"code"_s, u"请填写供应商编码"_s));
    base->addField(u"remark"_s, u"备注信息"_s, input(u"remark"_s, u"请填写备注信息"_s, 100));
    // State offers 1 for enabled and 2 for disabled; the defaults start it at 1.
    auto *state = new ChoiceBox({{u"启用"_s, 1}, {u"停用"_s, 2}}, u"请选择启用状态"_s);
    state->setObjectName(u"supplier_state"_s);
    base->addField(u"state"_s, u"启用状态"_s, state);

    m_contact = addCard(u"联系信息"_s, 2);
    m_contact->addField(u"contact"_s, u"联系人"_s, input(u"contact"_s, u"请填写联系人"_s),
                        {formrules::fromText([](const QString &v) -> rules::Verdict {
                            // The contact is optional: an empty or all-blank value passes.
                            // Otherwise it must be 2 to 16 characters, reported with an empty
                            // message.
                            return v.trimmed().isEmpty() ? std::nullopt : rules::nameBetween(v, 2, 16, {});
                        })});
    m_contact->addField(u"telephone"_s, u"联系电话"_s, input(u"telephone"_s, u"请填写联系电话"_s, 16));
    m_contact->addField(u"address"_s, u"详细地址"_s, input(u"address"_s, u"请填写详细地址"_s, 128));
    m_contact->addField(u"location"_s, u"地址定位"_s, input(u"location"_s, u"请填写地址定位"_s));
    QWidget *divider = Card::divider(u"更多设置"_s);
    // The divider's clickable text is found by the object name "dividerText" and renamed, so it
    // can be found as "supplierMore".
    auto *more = divider->findChild<QPushButton *>(u"dividerText"_s);
    more->setObjectName(u"supplierMore"_s);
    m_contact->addRow(divider);
    connect(more, &QPushButton::clicked, this, &SupplierCreate::showMore);
    m_contact->addField(u"qq"_s, u"QQ号"_s, input(u"qq"_s, u"请填写QQ号"_s, 12));
    m_contact->addField(u"weixin"_s, u"微信号"_s, input(u"weixin"_s, u"请填写微信号"_s, 32));
    m_contact->addField(u"email"_s, u"邮箱"_s, input(u"email"_s, u"请填写邮箱"_s, 32));
    m_contact->addField(u"postal"_s, u"邮编"_s, input(u"postal"_s, u"请填写邮编"_s, 8));
    // The extra fields start hidden. They are still part of the form and keep their default empty
    // values.
    for (const QString &key : MoreKeys)
        m_contact->setFieldVisible(key, false);

    // Every field key has a default, so a new supplier starts with state 1 and empty text
    // everywhere else.
    setDefaults({{u"name"_s, u""_s},
                 {u"code"_s, u""_s},
                 {u"remark"_s, u""_s},
                 {u"state"_s, 1},
                 {u"contact"_s, u""_s},
                 {u"telephone"_s, u""_s},
                 {u"address"_s, u""_s},
                 {u"location"_s, u""_s},
                 {u"qq"_s, u""_s},
                 {u"weixin"_s, u""_s},
                 {u"email"_s, u""_s},
                 {u"postal"_s, u""_s}});
    // An edited supplier's id is sent under the key "supplierId" when it is loaded.
    setLoadAction(u"supplier/getSupplier"_s, u"supplierId"_s);
    setSaveAction(u"supplier/saveSupplier"_s);
    // After a save, the tab closes once this 500 ms delay has passed.
    setCloseDelay(500);
    start();
}

void SupplierCreate::showMore()
{
    // Nothing sets this flag back, so the extra fields stay visible for the life of the page.
    m_moreShown = true;
    for (const QString &key : MoreKeys)
        m_contact->setFieldVisible(key, true);
}

} // namespace mercavo
