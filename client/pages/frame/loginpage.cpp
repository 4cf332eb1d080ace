/*
 * Builds the sign-in page as a brand panel beside a card that holds a tab bar over a stack with
 * the WeChat QR panel and the password form. The QR flow asks a cloud function for a code, then
 * polls its scan state with a single-shot timer that each answer rearms until the code expires,
 * reports success or returns a token. m_qrRequest tags every code request so that answers about a
 * replaced code are dropped. The password form validates, calls Session::login and turns on a
 * captcha field when the back end asks for one. Both paths end in finishSignIn, which stops
 * polling and pushes the redirect target.
 */
#include "client/pages/frame/loginpage.h"

#include "client/kit/form.h"
#include "client/kit/icons.h"
#include "client/kit/palette.h"
#include "client/kit/widgetkit.h"
#include "client/nav/gateway.h"
#include "client/nav/session.h"
#include "client/pages/frame/simplepages.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
// Shown in the brand header and, with a suffix, as the large heading.
const QString SiteTitle = u"Mercavo进销存"_s;
// The pause between a scan-state answer and the next poll; because the timer is single-shot and
// restarted from each answer, the pause counts from the answer rather than from the request.
constexpr int PollMs = 1000;

// Accepts either a data URL or bare base64: with a "data:" prefix and a comma, only the text after
// the first comma is decoded, so "data:image/png;base64,XYZ" decodes "XYZ"; any other string is
// decoded whole.
QPixmap pixmapFromDataUrl(const QString &url)
{
    QString text = url;
    const int comma = text.indexOf(u',');
    if (text.startsWith(u"data:") && comma > 0)
        text = text.mid(comma + 1);
    QPixmap pm;
    // Base64 text is plain ASCII, so the Latin-1 conversion loses nothing; data that does not
    // decode to an image leaves the returned pixmap null.
    pm.loadFromData(QByteArray::fromBase64(text.toLatin1()));
    return pm;
}

// The grey of the icons inside the sign-in inputs.
QIcon inputIcon(const QString &name)
{
    return icon(name, ColorRole::TextPlaceholder, 16);
}

// Builds one sign-in input; with an empty icon name no leading icon is added, which is how the
// captcha input is made.
QLineEdit *field(const QString &placeholder, const QString &objectName, const QString &icon, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setPlaceholderText(placeholder);
    e->setMinimumHeight(44);
    if (!icon.isEmpty())
        e->addAction(inputIcon(icon), QLineEdit::LeadingPosition);
    return e;
}
} // namespace

LoginPage::LoginPage(AppContext &ctx, const RouteMatch &route, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_route(route)
    , m_pollTimer(new QTimer(this))
{
    setObjectName(u"Login"_s);
    // Single-shot so that pollQr decides after every answer whether another poll is needed.
    m_pollTimer->setSingleShot(true);
    m_pollTimer->setInterval(PollMs);
    connect(m_pollTimer, &QTimer::timeout, this, &LoginPage::pollQr);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The brand panel and the right column both have stretch 1, so they split the width equally.
    row->addWidget(buildBrand(), 1);

    auto *right = new QWidget(this);
    right->setObjectName(u"loginRight"_s);
    setThemedStyleSheet(right, u"#loginRight { background:@surface; }"_s);
    auto *rcol = new QVBoxLayout(right);
    // Stretch 2 above and 3 below put the card a little above the vertical centre.
    rcol->addStretch(2);
    auto *card = new QWidget(right);
    card->setFixedWidth(380);
    auto *ccol = new QVBoxLayout(card);
    ccol->setSpacing(16);
    m_tabs = new QTabBar(card);
    m_tabs->setObjectName(u"loginTabs"_s);
    m_tabs->addTab(u"微信登录"_s);
    // The tab order matches the Tab enum and the order in which the stack pages are added below,
    // so onTabChanged can use the tab index as the stack index.
    m_tabs->addTab(u"密码登录"_s);
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    setThemedStyleSheet(m_tabs,
        u"QTabBar::tab { font-size:18px; padding:10px 24px; color:@textRegular; border:none;"
        " border-bottom:2px solid @borderLight; }"
        " QTabBar::tab:selected { color:@primary; border-bottom:2px solid @primary; }"_s);
    ccol->addWidget(m_tabs);
    m_stack = new QStackedWidget(card);
    m_stack->addWidget(buildWechat());
    m_stack->addWidget(buildPasswordForm());
    ccol->addWidget(m_stack);
    auto *cardRow = new QHBoxLayout;
    cardRow->addStretch();
    cardRow->addWidget(card);
    cardRow->addStretch();
    rcol->addLayout(cardRow);
    rcol->addStretch(3);
    row->addWidget(right, 1);

    // Connected only after the tabs exist, so adding the first tab does not trigger onTabChanged;
    // the first QR code is requested from showEvent instead.
    connect(m_tabs, &QTabBar::currentChanged, this, &LoginPage::onTabChanged);
}

QWidget *LoginPage::buildBrand()
{
    auto *brand = new QWidget(this);
    brand->setObjectName(u"loginBrand"_s);
    // WA_StyledBackground lets the style sheet's gradient paint a plain QWidget.
    brand->setAttribute(Qt::WA_StyledBackground);
    setThemedStyleSheet(brand,
        u"#loginBrand { background: qlineargradient(x1:0, y1:0, x2:1, y2:1,"
        " stop:0 @primary, stop:1 @primaryDeep); }"
        " QLabel { color:@textOnColor; background:transparent; }"_s);
    auto *col = new QVBoxLayout(brand);
    col->setContentsMargins(48, 36, 48, 48);
    auto *head = new QHBoxLayout;
    auto *logo = new QLabel(brand);
    logo->setPixmap(QIcon(u":/mercavo/logo.png"_s).pixmap(40, 40));
    head->addWidget(logo);
    auto *title = new QLabel(SiteTitle, brand);
    title->setObjectName(u"siteTitle"_s);
    title->setStyleSheet(u"font-size:22px; font-weight:bold;"_s);
    head->addWidget(title);
    head->addStretch();
    col->addLayout(head);
    col->addStretch(1);
    // Stretch 4 against the two stretches of 1 gives the illustration most of the spare height.
    col->addWidget(new Illustration(u"login"_s, brand), 4);
    auto *heading = new QLabel(SiteTitle + u" - 管理系统"_s, brand);
    heading->setStyleSheet(u"font-size:28px; font-weight:bold;"_s);
    heading->setAlignment(Qt::AlignCenter);
    col->addWidget(heading);
    auto *line = new QLabel(u"输入您的账号密码登录后开始使用！"_s, brand);
    line->setStyleSheet(u"font-size:15px;"_s);
    line->setAlignment(Qt::AlignCenter);
    col->addWidget(line);
    col->addStretch(1);
    return brand;
}

QWidget *LoginPage::buildPasswordForm()
{
    auto *box = new QWidget(this);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 12, 0, 0);
    col->setSpacing(14);
    // Fields without labels: the placeholders and icons say what goes in.
    m_form = new Form(box);
    m_form->setObjectName(u"loginForm"_s);
    m_form->setLabelWidth(0);
    m_username = field(u"登录用户名"_s, u"loginUsername"_s, u"user"_s, nullptr);
    m_form->addField(u"username"_s, QString(), m_username);

    m_password = field(u"登录密码"_s, u"loginPassword"_s, u"lock"_s, nullptr);
    m_password->setEchoMode(QLineEdit::Password);
    QAction *eye = m_password->addAction(inputIcon(u"hide"_s), QLineEdit::TrailingPosition);
    eye->setObjectName(u"passwordEye"_s);
    connect(eye, &QAction::triggered, this, [this, eye] {
        const bool hidden = m_password->echoMode() == QLineEdit::Password;
        m_password->setEchoMode(hidden ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(inputIcon(hidden ? u"view"_s : u"hide"_s));
        m_password->setFocus();
    });
    connect(m_password, &QLineEdit::returnPressed, this, &LoginPage::submit);
    // The rule passes at six characters or more; an empty or five-character password shows the
    // message instead.
    m_form->addField(
        u"password"_s, QString(), m_password, {formrules::fromText([](const QString &text) -> std::optional<QString> {
            if (text.size() >= 6)
                return std::nullopt;
            return u"请输入正确的用户密码！"_s;
        })});

    // The captcha row is hidden by setFieldVisible below and shown only by showCaptcha.
    m_captchaRow = new QWidget;
    m_captchaRow->setObjectName(u"loginCaptchaRow"_s);
    auto *crow = new QHBoxLayout(m_captchaRow);
    crow->setContentsMargins(0, 0, 0, 0);
    m_captcha = field(u"验证码"_s, u"loginCaptcha"_s, {}, m_captchaRow);
    connect(m_captcha, &QLineEdit::returnPressed, this, &LoginPage::submit);
    crow->addWidget(m_captcha, 1);
    m_captchaImage = new QLabel(m_captchaRow);
    m_captchaImage->setObjectName(u"loginCaptchaImage"_s);
    m_captchaImage->setFixedSize(120, 44);
    m_captchaImage->setAlignment(Qt::AlignCenter);
    m_captchaImage->setCursor(Qt::PointingHandCursor);
    setThemedStyleSheet(m_captchaImage, u"border:1px solid @borderBase; border-radius:4px; color:@textSecondary;"_s);
    m_captchaImage->installEventFilter(this);
    crow->addWidget(m_captchaImage);
    m_form->addField(u"captcha"_s, QString(), m_captchaRow);
    // The field widget registered for "captcha" is the row container, so the form reads its value
    // from the inner line edit through this getter.
    m_form->setValueGetter(u"captcha"_s, [this] { return m_captcha->text(); });
    m_form->setFieldVisible(u"captcha"_s, false);
    col->addWidget(m_form);

    m_submit = new QPushButton(u"登录"_s, box);
    m_submit->setObjectName(u"loginSubmit"_s);
    m_submit->setMinimumHeight(44);
    WidgetKit::setButtonType(m_submit, u"primary"_s);
    connect(m_submit, &QPushButton::clicked, this, &LoginPage::submit);
    col->addWidget(m_submit);
    col->addStretch();
    return box;
}

QWidget *LoginPage::buildWechat()
{
    auto *box = new QWidget(this);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 12, 0, 0);
    m_qrImage = new QLabel(box);
    m_qrImage->setObjectName(u"qrImage"_s);
    m_qrImage->setFixedSize(200, 200);
    m_qrImage->setAlignment(Qt::AlignCenter);
    m_qrImage->setScaledContents(false);
    m_qrImage->setCursor(Qt::PointingHandCursor);
    m_qrImage->installEventFilter(this);
    auto *imgRow = new QHBoxLayout;
    imgRow->addStretch();
    imgRow->addWidget(m_qrImage);
    imgRow->addStretch();
    col->addLayout(imgRow);
    m_qrStateLabel = new QLabel(box);
    m_qrStateLabel->setObjectName(u"qrStateText"_s);
    m_qrStateLabel->setAlignment(Qt::AlignCenter);
    m_qrStateLabel->installEventFilter(this);
    col->addWidget(m_qrStateLabel);
    m_qrMessage = new QLabel(box);
    m_qrMessage->setObjectName(u"qrMessage"_s);
    m_qrMessage->setAlignment(Qt::AlignCenter);
    setThemedStyleSheet(m_qrMessage, u"color:@danger;"_s);
    m_qrMessage->setWordWrap(true);
    col->addWidget(m_qrMessage);
    col->addStretch();
    return box;
}

// The last "redirect" value becomes the target, and an empty or missing value gives "/". Every
// other key is kept and appended with '?' or '&', depending on whether the target already has a
// query. For example, "redirect=/orders?id=3&tab=2" gives target "/orders?id=3" and rest "tab=2",
// which combine to "/orders?id=3&tab=2".
QString LoginPage::redirectTarget(const RouteMatch &route)
{
    QUrlQuery in(route.queryString);
    QString target = u"/"_s;
    QUrlQuery rest;
    for (const auto &[k, v] : in.queryItems(QUrl::FullyDecoded)) {
        if (k == u"redirect")
            target = v.isEmpty() ? u"/"_s : v;
        else
            rest.addQueryItem(k, v);
    }
    if (rest.isEmpty())
        return target;
    return target + (target.contains(u'?') ? u'&' : u'?') + rest.toString(QUrl::FullyEncoded);
}

void LoginPage::setUsername(const QString &name)
{
    m_username->setText(name);
}

int LoginPage::currentTab() const
{
    return m_tabs->currentIndex();
}

void LoginPage::setCurrentTab(int tab)
{
    m_tabs->setCurrentIndex(tab);
}

bool LoginPage::captchaVisible() const
{
    // isVisibleTo(m_form) reads the row's own visibility relative to the form, so the answer holds
    // even while the page itself is hidden.
    return m_captchaRow->isVisibleTo(m_form);
}

bool LoginPage::isPolling() const
{
    return m_pollTimer->isActive();
}

void LoginPage::setBusy(bool busy)
{
    m_busy = busy;
    // The button keeps its label "登录"; while signing in it is disabled and
    // marked busy so a second press cannot start a second sign-in.
    m_submit->setEnabled(!busy);
    m_submit->setProperty("loading", busy);
}

void LoginPage::submit()
{
    // m_busy stops Enter in the password or captcha field from starting a second sign-in while one
    // is pending.
    if (m_busy || !m_form->validate())
        return;
    setBusy(true);
    // The answer arrives later, so the callback captures a guarded pointer instead of this.
    const QPointer<LoginPage> self(this);
    m_ctx.session->login(m_form->value(u"username"_s).toString(), m_form->value(u"password"_s).toString(),
        m_form->value(u"captcha"_s).toString(), this, [self](const CallResult &r) {
            // A captcha can be used only once, so the input is emptied whatever the outcome.
            self->m_captcha->clear();
            self->setBusy(false);
            if (r.ok) {
                self->finishSignIn();
                return;
            }
            // The user-centre object names the reason in `code`; the
            // result record carries the same text in errCode.
            const QString code = r.record.value(u"code"_s).toString();
            // The reason may come in either place, so both are compared; any other failure only
            // refreshes the captcha image if the captcha is already on screen.
            if (code == u"uni-id-captcha-required" || r.errCode() == u"uni-id-captcha-required")
                self->showCaptcha();
            else if (self->captchaVisible())
                self->loadCaptcha(); // a used captcha is spent: show a fresh one
        });
}

void LoginPage::finishSignIn()
{
    // Stops QR polling so that a pending timer cannot start another poll once the password path
    // has signed in.
    m_pollTimer->stop();
    m_ctx.router->push(redirectTarget(m_route));
}

void LoginPage::showCaptcha()
{
    // When the captcha is already visible, only a fresh image is fetched; otherwise the field is
    // shown first.
    if (captchaVisible()) {
        loadCaptcha();
        return;
    }
    m_form->setFieldVisible(u"captcha"_s, true);
    loadCaptcha();
}

void LoginPage::loadCaptcha()
{
    // The old image is dropped and loading text is shown until the answer arrives; an empty answer
    // leaves the label blank.
    m_captchaImage->setPixmap({});
    m_captchaImage->setText(u"加载中…"_s);
    const QPointer<LoginPage> self(this);
    m_ctx.session->getImageCaptcha(this, [self](const QString &base64) {
        self->m_captchaImage->setText(QString());
        if (base64.isEmpty())
            return;
        // The image is fitted inside the label minus 2×2 pixels to leave room for the 1px border,
        // so a 120×44 label bounds the image at 118×42.
        self->m_captchaImage->setPixmap(pixmapFromDataUrl(base64).scaled(
            self->m_captchaImage->size() - QSize(2, 2), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    });
}

bool LoginPage::eventFilter(QObject *watched, QEvent *event)
{
    // A release on the captcha image fetches a new one. A release on the QR image or its state
    // text asks for a new code, but only after an answer has marked the code expired (state -1).
    // Returning true consumes the event.
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_captchaImage) {
            loadCaptcha();
            return true;
        }
        if ((watched == m_qrImage || watched == m_qrStateLabel) && m_qrKnown && m_qrState == -1) {
            requestQrCode();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LoginPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The first show requests a code whatever tab is current. A later show resumes polling only on
    // the WeChat tab, for a known code that is neither expired nor signed in, and only when no
    // poll is already waiting on the timer, because hideEvent stopped it.
    if (!m_requestedOnShow) {
        m_requestedOnShow = true;
        requestQrCode();
    } else if (m_tabs->currentIndex() == WechatTab && m_qrKnown && m_qrState != -1 && m_qrState != 9
        && !m_pollTimer->isActive()) {
        pollQr();
    }
}

void LoginPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Stopping here keeps a hidden page from polling; pollQr also checks isVisible in case it is
    // called directly.
    m_pollTimer->stop();
}

void LoginPage::onTabChanged(int index)
{
    m_stack->setCurrentIndex(index);
    // Either way the pending poll stops and a fresh code is asked for; only
    // the WeChat tab polls.
    m_pollTimer->stop();
    requestQrCode();
}

void LoginPage::requestQrCode()
{
    // All QR state and the panel are reset before asking, so the page never shows a stale code or
    // message.
    m_pollTimer->stop();
    m_sceneId.clear();
    m_qrcodeUrl.clear();
    m_qrState = 0;
    // With m_qrKnown false, eventFilter does not treat the blank panel as an expired code and
    // ignores clicks until an answer arrives.
    m_qrKnown = false;
    m_qrImage->setPixmap({});
    m_qrImage->setText(QString());
    m_qrStateLabel->setText(QString());
    m_qrMessage->clear();
    // Each request takes a new number; an answer whose number no longer matches, because a later
    // request has started, is ignored. A failed request leaves the panel empty and does not poll.
    const quint64 request = ++m_qrRequest;
    const QPointer<LoginPage> self(this);
    m_ctx.gateway->callCloud(u"login/createWxAppLoginQrCode"_s, {}, CallOptions::function(u"durudor"_s), this,
        [self, request](const CallResult &r) {
            if (request != self->m_qrRequest || !r.ok)
                return;
            const QJsonObject data = r.dataObject();
            self->m_qrcodeUrl = data.value(u"qrcode"_s).toString();
            self->m_sceneId = data.value(u"sceneId"_s).toString();
            self->m_qrImage->setPixmap(
                pixmapFromDataUrl(self->m_qrcodeUrl).scaled(200, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            // An empty object gives state 0 and no message, so the panel shows the waiting text
            // and hides the message label.
            self->applyQrState({});
            // The first poll goes out at once instead of after one period.
            self->pollQr();
        });
}

void LoginPage::pollQr()
{
    m_pollTimer->stop();
    // Nothing is sent while on the password tab, before a code exists or while the page is hidden;
    // the timer is stopped first, so no poll is left pending.
    if (m_tabs->currentIndex() != WechatTab || m_sceneId.isEmpty() || !isVisible())
        return;
    // The current number is captured, not incremented, so the answer is checked against the code
    // that is being polled.
    const quint64 request = m_qrRequest;
    const QPointer<LoginPage> self(this);
    m_ctx.gateway->callCloud(u"login/checkScanWxAppQrCode"_s,
        QJsonObject{{u"scene"_s, u"pclogin"_s}, {u"sceneId"_s, m_sceneId}}, CallOptions::function(u"durudor"_s), this,
        [self, request](const CallResult &r) {
            if (request != self->m_qrRequest)
                return; // an answer about a code the page has replaced
            if (!r.ok)
                return; // the gateway has shown it; polling ends here
            const QJsonObject data = r.dataObject();
            self->m_qrKnown = true;
            self->applyQrState(data);
            const QString token = data.value(u"token"_s).toString();
            // A non-empty token signs in at once, whatever state came with it.
            if (!token.isEmpty()) {
                self->m_ctx.session->loginByToken(token);
                self->finishSignIn();
                return;
            }
            // Polling continues only while the state can still change, meaning not expired (-1)
            // and not signed in (9), and while the WeChat tab is current.
            if (self->m_qrState != -1 && self->m_qrState != 9 && self->m_tabs->currentIndex() == WechatTab)
                self->m_pollTimer->start();
        });
}

void LoginPage::applyQrState(const QJsonObject &data)
{
    // Going through QVariant accepts a state sent either as a number or as numeric text; a missing
    // state reads as 0, the waiting state.
    m_qrState = data.value(u"state"_s).toVariant().toInt();
    const QString message = data.value(u"message"_s).toString();
    m_qrMessage->setText(message);
    // The message label takes up space only when there is text to show.
    m_qrMessage->setVisible(!message.isEmpty());
    switch (m_qrState) {
    case 1:
        m_qrStateLabel->setText(u"已扫描二维码，请点击授权登录"_s);
        setThemedStyleSheet(m_qrStateLabel, u"color:@primary; font-weight:bold;"_s);
        break;
    case 9:
        m_qrStateLabel->setText(u"扫码登录成功, 请稍候～"_s);
        setThemedStyleSheet(m_qrStateLabel, u"color:@success;"_s);
        break;
    case -1:
        // An expired code is replaced by a refresh icon, which together with the state text
        // becomes the click target that eventFilter reacts to.
        m_qrImage->setPixmap(iconPixmap(u"refresh"_s, Palette::current().color(ColorRole::Primary), 64));
        m_qrStateLabel->setText(u"二维码失效 点击重试"_s);
        setThemedStyleSheet(m_qrStateLabel, u"color:@textSecondary;"_s);
        break;
    default:
        m_qrStateLabel->setText(u"打开微信扫一扫，快速登录/注册"_s);
        setThemedStyleSheet(m_qrStateLabel, u"color:@textRegular;"_s);
        break;
    }
}

} // namespace mercavo
