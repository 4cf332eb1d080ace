/*
 * Shows the company record in two Form cards: a basic card with reset and save buttons, and an
 * account card whose company code and registration date are read-only. The constructor first fills
 * both forms with empty defaults. load then fetches company/getCompany, and fill writes the result
 * into both forms, turning a numeric create_time into text. save validates both forms and sends
 * savePayload to company/saveCompany. After a success it reloads, so the forms show what the back
 * end stored, and m_busy blocks a second save while one is pending.
 */
#include "client/pages/admin/companyinfo.h"

#include "client/base/codetables.h"
#include "client/base/formatting.h"
#include "client/kit/palette.h"
#include "client/kit/choicebox.h"
#include "client/kit/form.h"
#include "client/kit/formrules.h"
#include "client/kit/toast.h"
#include "client/kit/widgetkit.h"
#include "client/nav/appcontext.h"
#include "client/nav/gateway.h"
#include "client/pagekit/card.h"
#include "client/pagekit/formbinding.h"
#include "common/validation.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

constexpr int LabelWidth = 110;

// A zero maxLength or width leaves the Qt default. Object names get the "company_" prefix.
QLineEdit *input(const QString &key, const QString &placeholder, int maxLength = 0, int width = 0)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(u"company_"_s + key);
    edit->setPlaceholderText(placeholder);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    if (width > 0)
        edit->setFixedWidth(width);
    return edit;
}

// What the form holds before the record arrives, and after "重置".
QJsonObject emptyCompany()
{
    // Holds every key bound in the two forms, so a fill with it overwrites all fields, including
    // the read-only ones.
    return {{u"name"_s, u""_s}, {u"trade"_s, 10}, {u"contact"_s, u""_s}, {u"telephone"_s, u""_s}, {u"address"_s, u""_s},
        {u"_id"_s, u""_s}, {u"admin_name"_s, u""_s}, {u"create_time"_s, u""_s}};
}

// Puts a new Form in the new card's body and appends the card to the column. The card is also
// passed back through the out-parameter, so the caller can add header buttons to it.
Form *cardForm(QVBoxLayout *column, QWidget *parent, const QString &title, Card **card)
{
    *card = new Card(title, parent);
    auto *form = new Form(*card);
    form->setLabelWidth(LabelWidth);
    (*card)->bodyLayout()->addWidget(form);
    column->addWidget(*card);
    return form;
}

} // namespace

CompanyInfo::CompanyInfo(AppContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
{
    setObjectName(u"CompanyInfo"_s);
    setThemedStyleSheet(this, pagekit::pageStyleSheet());
    auto *column = new QVBoxLayout(this);
    Card *basicCard = nullptr;
    m_basic = cardForm(column, this, u"基本信息"_s, &basicCard);
    auto *resetButton = new QPushButton(u"重置"_s, basicCard);
    resetButton->setObjectName(u"companyReset"_s);
    m_saveButton = new QPushButton(u"保存信息"_s, basicCard);
    m_saveButton->setObjectName(u"companySave"_s);
    WidgetKit::setButtonType(m_saveButton, u"primary"_s);
    basicCard->headerLayout()->addWidget(resetButton);
    basicCard->headerLayout()->addWidget(m_saveButton);
    connect(resetButton, &QPushButton::clicked, this, &CompanyInfo::reset);
    connect(m_saveButton, &QPushButton::clicked, this, &CompanyInfo::save);

    // The back end's rule for the name (2 to 64 characters once trimmed).
    m_basic->addField(u"name"_s, u"公司名称"_s, input(u"name"_s, u"填写完整的公司或商户名称"_s, 64, 360),
        {formrules::required(u"请填写完整的公司或商户名称"_s), formrules::fromText(rules::companyName)});
    QList<Choice> trades;
    // Each industry entry gives its name as the shown text and its value as the choice value.
    for (const codes::CodeEntry &e : codes::industryTypes())
        trades.append({e.value(u"name"_s).toString(), e.value(u"value"_s)});
    auto *trade = new ChoiceBox(trades, u"请选择所属行业"_s);
    trade->setObjectName(u"company_trade"_s);
    trade->setClearable(true);
    trade->setFixedWidth(360);
    m_basic->addField(u"trade"_s, u"所属行业"_s, trade, {formrules::required(u"请选择所属行业"_s)});
    m_basic->addField(u"contact"_s, u"联系人"_s, input(u"contact"_s, u"填写主体负责人名称"_s, 64, 360));
    m_basic->addField(u"telephone"_s, u"联系电话"_s, input(u"telephone"_s, u"请填写主体联系方式"_s, 32, 360));
    m_basic->addField(u"address"_s, u"联系地址"_s, input(u"address"_s, u"请填写"_s, 300, 500));

    Card *accountCard = nullptr;
    m_account = cardForm(column, this, u"账户信息"_s, &accountCard);
    QLineEdit *code = input(u"_id"_s, {}, 0, 360);
    code->setReadOnly(true);
    m_account->addField(u"_id"_s, u"企业代码"_s, code);
    m_account->addField(u"admin_name"_s, u"管理员姓名"_s, input(u"admin_name"_s, u"请填写管理员姓名"_s, 64, 360),
        {formrules::required(u"请填写管理员姓名"_s)});
    QLineEdit *created = input(u"create_time"_s, {}, 0, 360);
    created->setReadOnly(true);
    m_account->addField(u"create_time"_s, u"注册日期"_s, created);
    column->addStretch(1);

    // The forms hold the empty values while the request is pending, and they keep them if it
    // fails.
    fill(emptyCompany());
    load();
}

void CompanyInfo::fill(const QJsonObject &company)
{
    QJsonObject shown = company;
    const QJsonValue time = company.value(u"create_time"_s);
    // Only a numeric timestamp is formatted. A value that is already text passes through
    // unchanged.
    if (time.isDouble())
        shown.insert(u"create_time"_s, format(time.toVariant()));
    formbinding::fill(*m_basic, shown);
    formbinding::fill(*m_account, shown);
}

void CompanyInfo::load()
{
    // Without a gateway nothing is requested, and loaded is not emitted.
    if (!m_ctx.gateway)
        return;
    m_ctx.gateway->dorvi(u"company/getCompany"_s, {}, this, [this](const CallResult &r) {
        // loaded is emitted on failure too. The forms then keep whatever they held before.
        if (r.ok)
            fill(r.dataObject());
        Q_EMIT loaded(r.ok);
    });
}

void CompanyInfo::reset()
{
    fill(emptyCompany());
    // clearValidate removes any old error marks from the fields that were just reset.
    m_basic->clearValidate();
    m_account->clearValidate();
}

QJsonObject CompanyInfo::savePayload() const
{
    // The _id comes from the read-only account field. create_time is never sent back.
    QJsonObject out{
        {u"_id"_s, m_account->value(u"_id"_s).toString()},
        {u"name"_s, m_basic->value(u"name"_s).toString()},
        {u"contact"_s, m_basic->value(u"contact"_s).toString()},
        {u"telephone"_s, m_basic->value(u"telephone"_s).toString()},
        {u"address"_s, m_basic->value(u"address"_s).toString()},
        {u"admin_name"_s, m_account->value(u"admin_name"_s).toString()},
    };
    // The industry is required on the form, so it is sent too: the back end
    // keeps the stored one when it is absent.
    const QVariant trade = m_basic->value(u"trade"_s);
    if (!trade.isNull())
        out.insert(u"trade"_s, QJsonValue::fromVariant(trade));
    return out;
}

void CompanyInfo::save()
{
    // Both forms are validated before the early return, so both show their errors in the same
    // pass.
    const bool basicOk = m_basic->validate();
    const bool accountOk = m_account->validate();
    if (m_busy || !basicOk || !accountOk || !m_ctx.gateway)
        return;
    m_busy = true;
    m_saveButton->setEnabled(false);
    QPointer<CompanyInfo> self(this);
    m_ctx.gateway->dorvi(u"company/saveCompany"_s, savePayload(), this, [self](const CallResult &r) {
        // The busy flag and the button are restored before the outcome is checked, so a failed
        // save can be retried.
        self->m_busy = false;
        self->m_saveButton->setEnabled(true);
        Q_EMIT self->saved(r.ok);
        if (!r.ok)
            return;
        Toast::success(self->m_ctx.window, u"保存成功"_s);
        // The reload runs 300 ms after the success toast.
        QTimer::singleShot(300, self, [self] { self->load(); });
    });
}

} // namespace mercavo
