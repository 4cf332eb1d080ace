/*
 * Builds the confirmation and one-line prompt dialogs on a frame that buildFrame lays out: a
 * themed heading, a body column and a button row aligned right. ConfirmBox puts an optional
 * coloured mark beside wrapped text; PromptBox puts an optional message, a line edit and a hidden
 * error label in the body. Each box offers a blocking static call, which runs exec() on a stack
 * object, and an ask() that opens a heap box, deletes it on close and reports the answer through
 * finished. PromptBox sends every acceptance through check(), so a value the validator refuses
 * keeps the box open.
 */
#include "messagebox.h"

#include "client/kit/icons.h"
#include "client/kit/palette.h"
#include "client/kit/widgetkit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

// Kind::None returns nullptr, so the caller adds no mark. Every other kind picks an icon name and
// a palette role. The pixmap is drawn once in the current palette's colour and is not redrawn when
// the theme changes.
QLabel *makeMark(BoxOptions::Kind kind, QWidget *parent)
{
    ColorRole role = ColorRole::Info;
    QString name;
    switch (kind) {
    case BoxOptions::Kind::None:
        return nullptr;
    case BoxOptions::Kind::Info:
        role = ColorRole::Info;
        name = u"info-filled"_s;
        break;
    case BoxOptions::Kind::Success:
        role = ColorRole::Success;
        name = u"circle-check-filled"_s;
        break;
    case BoxOptions::Kind::Warning:
        role = ColorRole::Warning;
        name = u"warning-filled"_s;
        break;
    case BoxOptions::Kind::Error:
        role = ColorRole::Danger;
        name = u"circle-close-filled"_s;
        break;
    }
    // The fixed 24×24 size matches the pixmap size passed to iconPixmap, so the icon is never
    // scaled.
    auto *mark = new QLabel(parent);
    mark->setObjectName(u"boxMark"_s);
    mark->setAlignment(Qt::AlignCenter);
    mark->setFixedSize(24, 24);
    mark->setPixmap(iconPixmap(name, Palette::current().color(role), 24));
    return mark;
}

// Header, body row and button row common to both boxes.
struct Frame {
    QVBoxLayout *body;
    QHBoxLayout *buttons;
};

// The title goes both to the window and to the heading label. The returned layouts belong to the
// outer layout of `box`.
Frame buildFrame(QDialog *box, const QString &title)
{
    box->setWindowTitle(title);
    box->setMinimumWidth(420);
    auto *outer = new QVBoxLayout(box);
    outer->setContentsMargins(20, 16, 20, 16);
    outer->setSpacing(12);
    auto *heading = new QLabel(title, box);
    heading->setObjectName(u"boxTitle"_s);
    setThemedStyleSheet(heading, u"QLabel { font-size: 18px; color: @textPrimary; }"_s);
    outer->addWidget(heading);
    auto *body = new QVBoxLayout;
    body->setSpacing(6);
    outer->addLayout(body);
    auto *buttons = new QHBoxLayout;
    // The stretch goes in before any button, so buttons added later line up against the right edge
    // in the order they are added.
    buttons->addStretch(1);
    outer->addLayout(buttons);
    return {body, buttons};
}

} // namespace

ConfirmBox::ConfirmBox(QWidget *parent, const QString &text, const BoxOptions &options)
    : QDialog(parent)
{
    setObjectName(u"confirmBox"_s);
    const Frame frame = buildFrame(this, options.title);
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    // The mark is aligned to the top so it stays beside the first line when the text wraps over
    // several lines.
    if (QLabel *mark = makeMark(options.kind, this))
        row->addWidget(mark, 0, Qt::AlignTop);
    m_text = new QLabel(text, this);
    m_text->setObjectName(u"boxText"_s);
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    frame.body->addLayout(row);

    // Without showCancel, m_cancel stays nullptr and cancelButton() returns null, but Esc and the
    // window's close button still reject.
    if (options.showCancel) {
        m_cancel = new QPushButton(options.cancelText, this);
        m_cancel->setObjectName(u"cancelButton"_s);
        // With auto-default off, cancel does not become the default button when it takes focus, so
        // Enter stays with confirm.
        m_cancel->setAutoDefault(false);
        connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
        frame.buttons->addWidget(m_cancel);
    }
    m_confirm = new QPushButton(options.confirmText, this);
    m_confirm->setObjectName(u"confirmButton"_s);
    m_confirm->setDefault(true);
    WidgetKit::setButtonType(m_confirm, u"primary"_s);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    frame.buttons->addWidget(m_confirm);
}

// Only the confirm button calls accept, so true means the user pressed it. Esc and close give
// false.
bool ConfirmBox::confirm(QWidget *parent, const QString &text, const BoxOptions &options)
{
    ConfirmBox box(parent, text, options);
    return box.exec() == QDialog::Accepted;
}

// The returned pointer is only valid until the box closes, because WA_DeleteOnClose deletes it.
// `done` is moved into the lambda, and an empty function is skipped.
ConfirmBox *ConfirmBox::ask(
    QWidget *parent, const QString &text, std::function<void(bool)> done, const BoxOptions &options)
{
    auto *box = new ConfirmBox(parent, text, options);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QDialog::finished, box, [done = std::move(done)](int result) {
        if (done)
            done(result == QDialog::Accepted);
    });
    box->open();
    return box;
}

QString ConfirmBox::text() const
{
    return m_text->text();
}

PromptBox::PromptBox(QWidget *parent, const Options &options)
    : QDialog(parent)
    , m_options(options)
{
    setObjectName(u"promptBox"_s);
    const Frame frame = buildFrame(this, options.title);
    // With an empty message no label is added, and the input follows the heading directly.
    if (!options.message.isEmpty()) {
        auto *message = new QLabel(options.message, this);
        message->setObjectName(u"boxText"_s);
        message->setWordWrap(true);
        frame.body->addWidget(message);
    }
    m_input = new QLineEdit(options.initialValue, this);
    m_input->setObjectName(u"promptInput"_s);
    m_input->setPlaceholderText(options.placeholder);
    frame.body->addWidget(m_input);
    // The label stays hidden until the first refused accept. The textEdited handler below reads
    // its hidden state to decide whether to check at all.
    m_error = new QLabel(this);
    m_error->setObjectName(u"formError"_s);
    setThemedStyleSheet(m_error, u"QLabel { color: @danger; font-size: 12px; }"_s);
    m_error->hide();
    frame.body->addWidget(m_error);
    // Once a message shows, it follows the text as the user corrects it.
    connect(m_input, &QLineEdit::textEdited, this, [this] {
        // While no message shows, edits are not checked, so the user sees no warning before the
        // first attempt to accept.
        if (m_error->isHidden())
            return;
        const auto message = check();
        m_error->setText(message.value_or(QString()));
        m_error->setVisible(message.has_value());
        m_input->setProperty("invalid", message.has_value());
        // An empty template removes the red border again. The "invalid" property and the border
        // always change together.
        setThemedStyleSheet(m_input, message ? u"QLineEdit { border-color: @danger; }"_s : QString());
    });

    auto *cancel = new QPushButton(options.cancelText, this);
    cancel->setObjectName(u"cancelButton"_s);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    frame.buttons->addWidget(cancel);
    auto *ok = new QPushButton(options.confirmText, this);
    ok->setObjectName(u"confirmButton"_s);
    ok->setDefault(true);
    WidgetKit::setButtonType(ok, u"primary"_s);
    // This connects to the PromptBox::accept override, not QDialog's, so the OK button and Enter
    // on the default button both pass through the validator.
    connect(ok, &QPushButton::clicked, this, &PromptBox::accept);
    frame.buttons->addWidget(ok);
    m_input->setFocus();
}

// With no validator every value is accepted. Otherwise the validator's result is returned
// unchanged, and a value means refused.
std::optional<QString> PromptBox::check() const
{
    if (!m_options.validator)
        return std::nullopt;
    return m_options.validator(m_input->text());
}

// A refused value shows the message, marks the input and returns without closing. finished is then
// not emitted, and ask()'s `done` waits for a later answer.
void PromptBox::accept()
{
    if (const auto message = check()) {
        m_error->setText(*message);
        m_error->show();
        m_input->setProperty("invalid", true);
        setThemedStyleSheet(m_input, u"QLineEdit { border-color: @danger; }"_s);
        m_input->setFocus();
        return;
    }
    QDialog::accept();
}

QString PromptBox::value() const
{
    return m_input->text();
}

// Returns empty while the label is hidden, so callers only see a message that is currently on
// screen.
QString PromptBox::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

// The text is read after exec() returns and while the stack box still exists.
std::optional<QString> PromptBox::getText(QWidget *parent, const Options &options)
{
    PromptBox box(parent, options);
    if (box.exec() != QDialog::Accepted)
        return std::nullopt;
    return box.value();
}

PromptBox *PromptBox::ask(QWidget *parent, const Options &options, std::function<void(std::optional<QString>)> done)
{
    auto *box = new PromptBox(parent, options);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The handler reads the text from the box while finished is being emitted, before the box is
    // deleted on close.
    connect(box, &QDialog::finished, box, [box, done = std::move(done)](int result) {
        if (!done)
            return;
        if (result == QDialog::Accepted)
            done(box->value());
        else
            done(std::nullopt);
    });
    box->open();
    return box;
}

} // namespace mercavo
