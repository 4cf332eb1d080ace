#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace mercavo {

// How a confirmation or prompt looks; the defaults are those of a plain
// confirmation before a deletion or a state change.
struct BoxOptions
{
    enum class Kind { None, Info, Success, Warning, Error };

    QString title = QStringLiteral("提示");
    QString confirmText = QStringLiteral("确定");
    QString cancelText = QStringLiteral("取消");
    Kind kind = Kind::Warning;
    bool showCancel = true;
};

// Asks the user to confirm. Esc, the window's close button and "取消" all
// answer no. Buttons: objectName "confirmButton" and "cancelButton".
class ConfirmBox : public QDialog
{
    Q_OBJECT

public:
    ConfirmBox(QWidget *parent, const QString &text, const BoxOptions &options = {});

    // Blocks in a nested event loop until answered.
    static bool confirm(QWidget *parent, const QString &text, const BoxOptions &options = {});
    // Opens window-modal and returns at once; `done` gets the answer once.
    static ConfirmBox *ask(QWidget *parent, const QString &text,
                           std::function<void(bool accepted)> done,
                           const BoxOptions &options = {});

    QString text() const;
    QPushButton *confirmButton() const { return m_confirm; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QLabel *m_text = nullptr;
    QPushButton *m_confirm = nullptr;
    QPushButton *m_cancel = nullptr;
};

// Asks for one line of text. The validator returns a message for a value it
// refuses; the box then shows the message under the input and stays open.
class PromptBox : public QDialog
{
    Q_OBJECT

public:
    using Validator = std::function<std::optional<QString>(const QString &)>;

    struct Options
    {
        QString title = QStringLiteral("提示");
        QString message;
        QString placeholder;
        QString initialValue;
        Validator validator;
        QString confirmText = QStringLiteral("确定");
        QString cancelText = QStringLiteral("取消");
    };

    PromptBox(QWidget *parent, const Options &options);

    // The accepted text, or nothing when cancelled.
    static std::optional<QString> getText(QWidget *parent, const Options &options);
    static PromptBox *ask(QWidget *parent, const Options &options,
                          std::function<void(std::optional<QString>)> done);

    QString value() const;
    QString errorText() const;
    QLineEdit *input() const { return m_input; }

    void accept() override;

private:
    std::optional<QString> check() const;

    Options m_options;
    QLineEdit *m_input = nullptr;
    QLabel *m_error = nullptr;
};

} // namespace mercavo
