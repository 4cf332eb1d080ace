#pragma once
// The sign-in page ("/login"): WeChat QR sign-in and password sign-in (with
// an image captcha once the back end asks for one). After sign-in it goes to
// the address in the query key `redirect` (default "/"), carrying every other
// query key along.
#include "client/nav/appcontext.h"
#include "client/nav/router.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTimer;

namespace mercavo {

class Form;

class LoginPage : public QWidget {
    Q_OBJECT
public:
    enum Tab { WechatTab = 0, PasswordTab = 1 };

    LoginPage(AppContext &ctx, const RouteMatch &route, QWidget *parent = nullptr);

    // Where a successful sign-in leads, from the page's address.
    static QString redirectTarget(const RouteMatch &route);

    void setUsername(const QString &name);
    int currentTab() const;
    void setCurrentTab(int tab);
    bool captchaVisible() const;
    bool isPolling() const;
    QString qrSceneId() const { return m_sceneId; }
    int qrState() const { return m_qrState; }

    // Password form: checks the fields, then signs in.
    void submit();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildBrand();
    QWidget *buildPasswordForm();
    QWidget *buildWechat();
    void setBusy(bool busy);
    void showCaptcha();
    void loadCaptcha();
    void onTabChanged(int index);
    void requestQrCode();
    void pollQr();
    void applyQrState(const QJsonObject &data);
    void finishSignIn();

    AppContext &m_ctx;
    RouteMatch m_route;
    QTabBar *m_tabs;
    QStackedWidget *m_stack;
    Form *m_form = nullptr;
    QLineEdit *m_username = nullptr;
    QLineEdit *m_password = nullptr;
    QWidget *m_captchaRow = nullptr;
    QLineEdit *m_captcha = nullptr;
    QLabel *m_captchaImage = nullptr;
    QPushButton *m_submit = nullptr;
    bool m_busy = false;

    QLabel *m_qrImage = nullptr;
    QLabel *m_qrStateLabel = nullptr;
    QLabel *m_qrMessage = nullptr;
    QTimer *m_pollTimer;
    QString m_sceneId;
    QString m_qrcodeUrl;
    int m_qrState = 0; // 0 waiting, 1 scanned, 9 signed in, -1 expired
    bool m_qrKnown = false; // an answer has come
    quint64 m_qrRequest = 0; // identifies the code asked for last
    bool m_requestedOnShow = false;
};

} // namespace mercavo
