/*
 * Builds the customer edit page on EditPage: three cards of fields (basic, price and contact), the
 * defaults, and the load and save actions, then calls start(). fillForms and savePayload adapt the
 * record between the back end and the form. The area's name and id live outside the form, in
 * m_areaName and m_areaId. They are set when a record loads and again on each change of the area
 * picker. The credit limit is stored in cents and edited in yuan. Four extra contact fields stay
 * hidden until the divider's button calls showMore.
 */
#include "client/pages/partners/storecreate.h"

#include "client/base/codetables.h"
#include "client/base/formatting.h"
#include "client/kit/amountfilter.h"
#include "client/kit/choicebox.h"
#include "client/kit/form.h"
#include "client/kit/formrules.h"
#include "client/pagekit/card.h"
#include "client/pickers/auxpickerarea.h"
#include "client/pickers/auxselectmember.h"
#include "common/validation.h"

#include <QLineEdit>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

// Object names are "store_" plus the field key; a maxLength of 0 or less leaves the length
// unlimited.
QLineEdit *input(const QString &key, const QString &placeholder, int maxLength = 0)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(u"store_"_s + key);
    edit->setPlaceholderText(placeholder);
    edit->setClearButtonEnabled(true);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

// Contact fields hidden at construction and shown only by showMore.
const QStringList MoreKeys{u"qq"_s, u"weixin"_s, u"email"_s, u"postal"_s};

} // namespace

StoreCreate::StoreCreate(AppContext &ctx, const RouteMatch &route, QWidget *parent)
    : EditPage(ctx, route, parent)
{
    setObjectName(u"StoreCreate"_s);
    Form *base = addCard(u"基础信息"_s, 2);
    QPushButton *reset = addHeaderButton(base, u"重置"_s);
    reset->setObjectName(u"storeReset"_s);
    QPushButton *save = addHeaderButton(base, u"保存信息"_s, u"primary"_s);
    save->setObjectName(u"storeSave"_s);
    // Both buttons call the shared EditPage handlers; the page adds only its own field handling.
    connect(reset, &QPushButton::clicked, this, &EditPage::reset);
    connect(save, &QPushButton::clicked, this, &EditPage::save);
    // Lengths count the trimmed text, as the back end checks them.
    base->addField(u"name"_s, u"客户名称"_s, input(u"name"_s, u"请填写客户名称"_s, 64),
        {formrules::required(u"请填写客户名称"_s),
            formrules::fromText([](const QString &v) { return rules::nameBetween(v, 2, 32, u"请填写客户名称"_s); })});
    base->addField(u"code"_s, u"客户编码"_s, input(u"code"_s, u"请填写客户编码"_s));
    m_area = new AuxPickerArea(ctx);
    base->addField(u"area_ids"_s, u"所属区域"_s, m_area);
    // Joins the chosen areas' names with " / " and takes the last id of the picker's path as the
    // area id, so path [a, b] gives id b; an empty path clears the id.
    connect(m_area, &AuxPickerArea::change, this, [this](const QJsonArray &areas) {
        QStringList names;
        for (const QJsonValue &a : areas)
            names.append(a.toObject().value(u"name"_s).toString());
        m_areaName = names.join(u" / "_s);
        m_areaId = m_area->value().isEmpty() ? QString() : m_area->value().last();
    });
    auto *member = new AuxSelectMember(ctx);
    member->setPlaceholderText(u"默认关联业务员"_s);
    base->addField(u"sale_mid"_s, u"关联业务员"_s, member);
    // Offers the values 1 and 2; the defaults preselect 1.
    auto *state = new ChoiceBox({{u"启用"_s, 1}, {u"停用"_s, 2}}, u"请选择启用状态"_s);
    state->setObjectName(u"store_state"_s);
    base->addField(u"state"_s, u"启用状态"_s, state);
    base->addField(u"remark"_s, u"备注信息"_s, input(u"remark"_s, u"请填写备注信息"_s, 100));

    Form *price = addCard(u"售价信息"_s, 2);
    QList<Choice> grades;
    // The grade choices come from the sale grade code table, each shown by its name and stored as
    // its value.
    for (const codes::CodeEntry &e : codes::saleGradeList())
        grades.append({e.value(u"name"_s).toString(), e.value(u"value"_s)});
    auto *grade = new ChoiceBox(grades, u"请选择售价等级"_s);
    grade->setObjectName(u"store_sale_grade"_s);
    price->addField(u"sale_grade"_s, u"售价等级"_s, grade);
    QLineEdit *debt = input(u"max_debt_amount"_s, u"请填写信用额度"_s);
    keepAmount(debt);
    price->addField(u"max_debt_amount"_s, u"信用额度"_s, debt);

    m_contact = addCard(u"联系信息"_s, 2);
    m_contact->addField(u"contact"_s, u"联系人"_s, input(u"contact"_s, u"请填写联系人"_s, 16),
        {formrules::fromText([](const QString &v) -> rules::Verdict {
            return v.trimmed().isEmpty() ? std::nullopt : rules::nameBetween(v, 2, 16, {});
        })});
    m_contact->addField(u"telephone"_s, u"联系电话"_s, input(u"telephone"_s, u"请填写联系电话"_s, 16));
    m_contact->addField(u"address"_s, u"详细地址"_s, input(u"address"_s, u"请填写详细地址"_s, 128));
    QWidget *divider = Card::divider(u"更多设置"_s);
    // The divider's button is found by its generic object name and renamed so the page can be told
    // apart from others.
    auto *more = divider->findChild<QPushButton *>(u"dividerText"_s);
    more->setObjectName(u"storeMore"_s);
    m_contact->addRow(divider);
    connect(more, &QPushButton::clicked, this, &StoreCreate::showMore);
    m_contact->addField(u"qq"_s, u"QQ号"_s, input(u"qq"_s, u"请填写QQ号"_s, 12));
    m_contact->addField(u"weixin"_s, u"微信号"_s, input(u"weixin"_s, u"请填写微信号"_s, 32));
    m_contact->addField(u"email"_s, u"邮箱"_s, input(u"email"_s, u"请填写邮箱"_s, 32));
    m_contact->addField(u"postal"_s, u"邮编"_s, input(u"postal"_s, u"请填写邮编"_s, 8));
    for (const QString &key : MoreKeys)
        m_contact->setFieldVisible(key, false);

    // Includes keys with no field of their own (area_id, area_name, location), which savePayload
    // overwrites.
    setDefaults({{u"name"_s, u""_s}, {u"code"_s, u""_s}, {u"area_id"_s, u""_s}, {u"area_ids"_s, QJsonArray()},
        {u"area_name"_s, u""_s}, {u"sale_mid"_s, u""_s}, {u"state"_s, 1}, {u"remark"_s, u""_s}, {u"sale_grade"_s, 0},
        {u"max_debt_amount"_s, u""_s}, {u"contact"_s, u""_s}, {u"telephone"_s, u""_s}, {u"address"_s, u""_s},
        {u"location"_s, u""_s}, {u"qq"_s, u""_s}, {u"weixin"_s, u""_s}, {u"email"_s, u""_s}, {u"postal"_s, u""_s}});
    // Loads the record through store/getStore, keyed by storeId.
    setLoadAction(u"store/getStore"_s, u"storeId"_s);
    setSaveAction(u"store/saveStore"_s);
    setCloseDelay(300);
    start();
}

void StoreCreate::fillForms(const QJsonObject &record)
{
    // The copy gets the converted limit; record itself is only read for the area fields.
    QJsonObject shown = record;
    // Older records carry the area path's names as a list only.
    QString areaName = record.value(u"area_name"_s).toString();
    if (areaName.isEmpty()) {
        QStringList names;
        for (const QJsonValue &v : record.value(u"area_names"_s).toArray())
            names.append(v.toString());
        areaName = names.join(u" / "_s);
    }
    m_areaName = areaName;
    m_areaId = record.value(u"area_id"_s).toString();
    // The limit is kept in cents and typed in yuan.
    const QJsonValue debt = record.value(u"max_debt_amount"_s);
    // Converts only numeric limits: 150050 cents becomes "1500.50", and 0 becomes "0". A limit of
    // any other type reaches the form as it is.
    if (debt.isDouble())
        shown.insert(u"max_debt_amount"_s,
            debt.toDouble() == 0 ? u"0"_s : (Decimal::fromDouble(debt.toDouble()) / Decimal(100)).toFixed(2));
    EditPage::fillForms(shown);
}

QJsonObject StoreCreate::savePayload() const
{
    QJsonObject out = record();
    const QStringList path = m_area->value();
    out.insert(u"area_ids"_s, QJsonArray::fromStringList(path));
    // With no area chosen, both the id and the name are empty. Otherwise the id is the tracked
    // m_areaId, or the path's last element when that is empty.
    out.insert(u"area_id"_s, path.isEmpty() ? QString() : m_areaId.isEmpty() ? path.last() : m_areaId);
    out.insert(u"area_name"_s, path.isEmpty() ? QString() : m_areaName);
    // Only the joined area_name is sent back, not the list form that fillForms may have read.
    out.remove(u"area_names"_s);
    // Turns the typed yuan back into cents; when the conversion gives NaN, the limit is sent as 0.
    const Decimal cents = yuan2cent(out.value(u"max_debt_amount"_s).toString());
    out.insert(u"max_debt_amount"_s, cents.isNaN() ? 0.0 : cents.toDouble());
    out.insert(u"location"_s, u""_s);
    return out;
}

void StoreCreate::showMore()
{
    // Nothing on this page hides the fields again; the flag records that they were shown.
    m_moreShown = true;
    for (const QString &key : MoreKeys)
        m_contact->setFieldVisible(key, true);
}

} // namespace mercavo
