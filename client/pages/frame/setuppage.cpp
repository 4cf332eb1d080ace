/*
 * Builds the first-run form as a centred card with four fields: company name, administrator
 * username, password and confirmation. Each field is checked by a Form rule; the first three come
 * from shared validation functions, and the last compares against the password field. submit()
 * posts the trimmed company and username, with the password unchanged, to /v1/setup. On success it
 * shows a toast and emits created with the username, which RootOutlet uses to close this overlay.
 */
#include "client/pages/frame/setuppage.h"

#include "client/kit/form.h"
#include "client/kit/palette.h"
#include "client/kit/toast.h"
#include "client/kit/widgetkit.h"
#include "client/nav/gateway.h"
#include "common/validation.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

SetupPage::SetupPage(AppContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
{
    setObjectName(u"SetupPage"_s);
    // WA_StyledBackground lets the style sheet fill the page and card backgrounds on plain
    // QWidgets, so the overlay hides what lies beneath it.
    setAttribute(Qt::WA_StyledBackground);
    setThemedStyleSheet(
        this, u"#SetupPage { background:@backgroundPage; } #setupCard { background:@surface; border-radius:8px; }"_s);
    auto *outer = new QVBoxLayout(this);
    outer->addStretch();
    auto *card = new QWidget(this);
    card->setObjectName(u"setupCard"_s);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setFixedWidth(460);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(36, 32, 36, 32);
    col->setSpacing(14);
    auto *title = new QLabel(u"创建企业账户"_s, card);
    title->setObjectName(u"setupTitle"_s);
    setThemedStyleSheet(title, u"font-size:22px; font-weight:bold; color:@textPrimary;"_s);
    col->addWidget(title);
    auto *hint = new QLabel(u"这是一个新的数据库。请创建您的企业和管理员账号，之后用它登录。"_s, card);
    hint->setWordWrap(true);
    setThemedStyleSheet(hint, u"color:@textSecondary;"_s);
    col->addWidget(hint);

    // With secret set, the input uses password echo; the two password inputs use it.
    auto make = [](const QString &name, const QString &placeholder, bool secret) {
        auto *e = new QLineEdit;
        e->setObjectName(name);
        e->setPlaceholderText(placeholder);
        e->setMinimumHeight(38);
        if (secret)
            e->setEchoMode(QLineEdit::Password);
        return e;
    };
    // The same rules the server applies to a first-run request.
    auto rule = [](rules::Verdict (*check)(const QString &)) { return formrules::fromText(check); };
    m_form = new Form(card);
    m_form->setObjectName(u"setupForm"_s);
    m_form->setLabelWidth(72);
    m_company = make(u"setupCompany"_s, u"请输入企业名称"_s, false);
    m_username = make(u"setupUsername"_s, u"请输入管理员用户名"_s, false);
    m_password = make(u"setupPassword"_s, u"至少8位"_s, true);
    m_confirm = make(u"setupConfirm"_s, u"再次输入密码"_s, true);
    m_form->addField(u"company"_s, u"企业名称"_s, m_company, {rule(rules::companyName)});
    m_form->addField(u"username"_s, u"管理员"_s, m_username, {rule(rules::username)});
    m_form->addField(u"password"_s, u"密码"_s, m_password, {rule(rules::newPassword)});
    m_form->addField(
        u"confirm"_s, u"确认密码"_s, m_confirm, {formrules::fromText([this](const QString &confirm) -> rules::Verdict {
            if (confirm == m_password->text())
                return std::nullopt;
            return u"两次输入的密码不一致"_s;
        })});
    col->addWidget(m_form);
    m_submit = new QPushButton(u"创建"_s, card);
    m_submit->setObjectName(u"setupSubmit"_s);
    m_submit->setMinimumHeight(40);
    WidgetKit::setButtonType(m_submit, u"primary"_s);
    col->addWidget(m_submit);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(card);
    row->addStretch();
    outer->addLayout(row);
    outer->addStretch();

    connect(m_submit, &QPushButton::clicked, this, &SetupPage::submit);
    // Enter submits only from the confirmation field, the last input.
    connect(m_confirm, &QLineEdit::returnPressed, this, &SetupPage::submit);
}

void SetupPage::submit()
{
    // The disabled button doubles as the in-flight flag: while a request is pending, a press of
    // Enter in the confirmation field returns here.
    if (!m_form->validate() || !m_submit->isEnabled())
        return;
    m_submit->setEnabled(false);
    // The name is trimmed once and captured, so the name emitted by created matches what was sent;
    // the password is not trimmed, so spaces around it count.
    const QString username = m_username->text().trimmed();
    const QJsonObject body{
        {u"company"_s, m_company->text().trimmed()}, {u"username"_s, username}, {u"password"_s, m_password->text()}};
    const QPointer<SetupPage> self(this);
    m_ctx.gateway->post(u"/v1/setup"_s, body, this, [self, username](const CallResult &r) {
        // The button is re-enabled on both outcomes, so a failed request can be tried again.
        self->m_submit->setEnabled(true);
        if (!r.ok)
            return; // the gateway has shown why
        Toast::success(self->window(), u"创建成功"_s);
        Q_EMIT self->created(username);
    });
}

} // namespace mercavo
