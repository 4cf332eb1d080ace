#pragma once
// First run: an empty database has no account yet. This page creates the
// first company and its creator account, then hands over to the sign-in page.
#include "client/nav/appcontext.h"

#include <QWidget>

class QLineEdit;
class QPushButton;

namespace mercavo {

class Form;

class SetupPage : public QWidget {
    Q_OBJECT
public:
    explicit SetupPage(AppContext &ctx, QWidget *parent = nullptr);

    // Checks the fields (each shows its own message); sends when all pass.
    void submit();

Q_SIGNALS:
    // The account exists; `username` can sign in now.
    void created(const QString &username);

private:
    AppContext &m_ctx;
    Form *m_form;
    QLineEdit *m_company;
    QLineEdit *m_username;
    QLineEdit *m_password;
    QLineEdit *m_confirm;
    QPushButton *m_submit;
};

} // namespace mercavo
