/*
 * Lays out labelled editors in a grid and checks each field's value against its rules, showing the
 * first failing rule's message under the editor. addField connects each editor in two ways. A
 * focus-out event filter on the editor and its focusable children calls validateField(). The
 * editor's user-property notify signal, relayed through ChangeRelay, re-checks a field only while
 * it already shows a message. validateField() reads the value through value(), runs checkRules(),
 * and updates the message label and the editor's "invalid" property together through showError().
 * Fields are kept in a hash by key, and m_order holds the order in which they were added.
 */
#include "client/kit/form.h"

#include "client/kit/palette.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

void setInvalid(QWidget *editor, bool invalid)
{
    // Returning when the property already matches avoids repolishing the editor on repeated calls
    // with the same state.
    if (!editor || editor->property("invalid").toBool() == invalid)
        return;
    // Compound editors (pickers) show the red border on their inner inputs.
    QList<QWidget *> targets{editor};
    for (QLineEdit *inner : editor->findChildren<QLineEdit *>())
        targets.append(inner);
    for (QWidget *w : targets) {
        w->setProperty("invalid", invalid);
        // Style sheets read dynamic properties when a widget is polished, so unpolish and then
        // polish make rules keyed on "invalid" take effect.
        w->style()->unpolish(w);
        w->style()->polish(w);
    }
}

// Lets any notify signal of an editor reach a functor: the editor's user
// property is only known at run time, so the connection is by meta method.
class ChangeRelay : public QObject {
    Q_OBJECT

public:
    ChangeRelay(std::function<void()> onChange, QObject *parent)
        : QObject(parent)
        , m_onChange(std::move(onChange))
    { }

public Q_SLOTS:
    void fire() { m_onChange(); }

private:
    std::function<void()> m_onChange;
};

} // namespace

Form::Form(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"form"_s);
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(12);
    m_grid->setVerticalSpacing(2);
}

void Form::setColumns(int columns)
{
    // Anything below 1 becomes 1. Only fields added afterwards use the new count, because grid
    // positions are fixed when a field is added.
    m_columns = std::max(1, columns);
}

void Form::setLabelWidth(int pixels)
{
    m_labelWidth = pixels;
    for (auto &f : m_fields)
        f.label->parentWidget()->setVisible(pixels > 0 && !f.cell->isHidden());
    for (auto &f : m_fields)
        f.label->parentWidget()->setFixedWidth(pixels);
}

void Form::addField(const QString &key, const QString &label, QWidget *editor, const QList<FormRule> &rules)
{
    Q_ASSERT(editor && !m_fields.contains(key));
    Field field;
    field.key = key;
    field.editor = editor;
    field.rules = rules;

    // Label: a red "*" for required fields, then the text, right-aligned.
    auto *labelBox = new QWidget(this);
    labelBox->setFixedWidth(m_labelWidth);
    auto *labelRow = new QHBoxLayout(labelBox);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(2);
    labelRow->addStretch(1);
    field.mark = new QLabel(u"*"_s, labelBox);
    field.mark->setObjectName(u"formRequired"_s);
    setThemedStyleSheet(field.mark, u"QLabel { color: @danger; }"_s);
    labelRow->addWidget(field.mark);
    field.label = new QLabel(label, labelBox);
    field.label->setObjectName(u"formLabel"_s);
    field.label->setBuddy(editor);
    labelRow->addWidget(field.label);

    // Editor with its message below; the message keeps its space when hidden
    // so rows do not jump while the user types.
    field.cell = new QWidget(this);
    auto *cellLayout = new QVBoxLayout(field.cell);
    cellLayout->setContentsMargins(0, 0, 0, 0);
    cellLayout->setSpacing(2);
    editor->setParent(field.cell);
    cellLayout->addWidget(editor);
    field.error = new QLabel(field.cell);
    field.error->setObjectName(u"formError"_s);
    field.error->setProperty("field", key);
    setThemedStyleSheet(field.error, u"QLabel { color: @danger; font-size: 12px; }"_s);
    QSizePolicy keep = field.error->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    field.error->setSizePolicy(keep);
    field.error->hide();
    cellLayout->addWidget(field.error);

    // Each field takes two grid columns, label then editor. With 2 columns, the third field
    // (m_nextCell 2) lands in row 1, grid columns 0 and 1.
    const int row = m_nextCell / m_columns;
    const int col = (m_nextCell % m_columns) * 2;
    m_grid->addWidget(labelBox, row, col, Qt::AlignTop);
    m_grid->addWidget(field.cell, row, col + 1);
    m_grid->setColumnStretch(col + 1, 1);
    ++m_nextCell;

    // Leaving the editor (or any part of a compound editor) checks the field.
    editor->installEventFilter(this);
    // Only children that exist now and can take focus are watched, so a picker's inner inputs also
    // report leaving the field.
    for (QWidget *child : editor->findChildren<QWidget *>())
        if (child->focusPolicy() != Qt::NoFocus)
            child->installEventFilter(this);
    const QMetaProperty user = editor->metaObject()->userProperty();
    if (user.isValid() && user.hasNotifySignal()) {
        // The relay is a child of the editor and goes with it. It captures the key rather than a
        // Field pointer, because entries of the hash can move when it grows.
        auto *relay = new ChangeRelay([this, key] { onEditorChanged(key); }, editor);
        const int slot = relay->metaObject()->indexOfSlot("fire()");
        connect(editor, user.notifySignal(), relay, relay->metaObject()->method(slot));
    }

    updateMark(field);
    m_order.append(key);
    m_fields.insert(key, field);
    // The label sits level with the editor's first line: as tall as the
    // editor when that is one line high, as tall as one line when the editor
    // is taller (a text area, a table).
    const int editorHeight = std::clamp(editor->sizeHint().height(), editor->minimumHeight(), editor->maximumHeight());
    // A line edit hinting 30 pixels gives a 30-pixel label, while a text area hinting 180 is
    // capped at lineHeight().
    const int labelHeight = std::min(editorHeight, lineHeight());
    labelBox->setMinimumHeight(labelHeight);
    field.label->setMinimumHeight(labelHeight);
    if (m_labelWidth <= 0)
        labelBox->hide();
}

int Form::lineHeight()
{
    if (m_lineHeight <= 0) {
        // A one-line input in this form's style.
        QLineEdit probe(this);
        probe.ensurePolished();
        m_lineHeight = probe.sizeHint().height();
    }
    return m_lineHeight;
}

void Form::addRow(QWidget *widget)
{
    // Rounds m_nextCell up to the start of the next row. With 3 columns and m_nextCell 4, it
    // becomes 6, the widget spans grid row 2, and m_nextCell moves on to 9.
    if (m_nextCell % m_columns)
        m_nextCell += m_columns - m_nextCell % m_columns;
    m_grid->addWidget(widget, m_nextCell / m_columns, 0, 1, m_columns * 2);
    m_nextCell += m_columns;
}

void Form::setRules(const QString &key, const QList<FormRule> &rules)
{
    auto it = m_fields.find(key);
    if (it == m_fields.end())
        return;
    it->rules = rules;
    updateMark(*it);
}

void Form::setValueGetter(const QString &key, std::function<QVariant()> getter)
{
    auto it = m_fields.find(key);
    if (it != m_fields.end())
        it->getter = std::move(getter);
}

void Form::setFieldVisible(const QString &key, bool visible)
{
    auto it = m_fields.find(key);
    if (it == m_fields.end())
        return;
    // The label box stays hidden whenever labels are off, whatever visible says.
    it->label->parentWidget()->setVisible(visible && m_labelWidth > 0);
    it->cell->setVisible(visible);
    // A hidden field is cleared so it keeps no stale message or red border.
    if (!visible)
        showError(*it, std::nullopt);
}

QWidget *Form::editor(const QString &key) const
{
    auto it = m_fields.constFind(key);
    return it == m_fields.constEnd() ? nullptr : it->editor.data();
}

QVariant Form::value(const QString &key) const
{
    auto it = m_fields.constFind(key);
    if (it == m_fields.constEnd() || !it->editor)
        return {};
    // A getter from setValueGetter() takes precedence over the user property. An editor without a
    // user property yields an invalid QVariant, which isEmptyValue() treats as empty.
    if (it->getter)
        return it->getter();
    const QMetaProperty user = it->editor->metaObject()->userProperty();
    return user.isValid() ? user.read(it->editor) : QVariant();
}

bool Form::validate()
{
    QWidget *firstBad = nullptr;
    for (const QString &key : std::as_const(m_order)) {
        // Every field is checked rather than stopping at the first failure, so all messages appear
        // at once; focus goes to the earliest failing field in m_order.
        if (!validateField(key) && !firstBad)
            firstBad = m_fields.value(key).editor;
    }
    if (firstBad)
        firstBad->setFocus(Qt::OtherFocusReason);
    return !firstBad;
}

bool Form::validateField(const QString &key)
{
    auto it = m_fields.find(key);
    if (it == m_fields.end())
        return true;
    // Hidden fields always pass and lose any message. Unknown keys also pass, and neither case
    // emits fieldValidated.
    if (it->cell->isHidden()) {
        showError(*it, std::nullopt);
        return true;
    }
    const auto message = checkRules(it->rules, value(key));
    showError(*it, message);
    Q_EMIT fieldValidated(key, !message, message.value_or(QString()));
    return !message;
}

void Form::clearValidate(const QStringList &keys)
{
    // An empty list stands for every field, in the order they were added.
    const QStringList which = keys.isEmpty() ? m_order : keys;
    for (const QString &key : which) {
        auto it = m_fields.find(key);
        if (it != m_fields.end())
            showError(*it, std::nullopt);
    }
}

QString Form::errorText(const QString &key) const
{
    auto it = m_fields.constFind(key);
    // A hidden message counts as none, even if the label still holds text.
    if (it == m_fields.constEnd() || it->error->isHidden())
        return {};
    return it->error->text();
}

bool Form::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusOut) {
        if (Field *field = fieldOf(watched)) {
            // Focus moving inside a compound editor is not leaving the field.
            QWidget *now = QApplication::focusWidget();
            if (!(now && field->editor && (now == field->editor || field->editor->isAncestorOf(now))))
                validateField(field->key);
        }
    }
    // The event is never consumed, so the editor still handles its own focus-out.
    return QWidget::eventFilter(watched, event);
}

void Form::onEditorChanged(const QString &key)
{
    auto it = m_fields.find(key);
    // Changes re-check only a field already showing a message, so typing into a clean field never
    // shows an error before the user leaves it.
    if (it != m_fields.end() && !it->error->isHidden())
        validateField(key);
}

Form::Field *Form::fieldOf(QObject *object)
{
    // Matches the editor itself or any widget inside it, searching fields linearly.
    for (auto &f : m_fields)
        if (f.editor && (object == f.editor || f.editor->isAncestorOf(qobject_cast<QWidget *>(object))))
            return &f;
    return nullptr;
}

void Form::showError(Field &field, const std::optional<QString> &message)
{
    field.error->setText(message.value_or(QString()));
    // The message label keeps its space when hidden, so toggling it does not shift rows.
    field.error->setVisible(message.has_value());
    setInvalid(field.editor, message.has_value());
}

void Form::updateMark(Field &field)
{
    bool required = false;
    // A single rule built by formrules::required() is enough to mark the field.
    for (const FormRule &r : std::as_const(field.rules))
        required = required || r.isRequired;
    QSizePolicy keep = field.mark->sizePolicy();
    // The mark keeps its space when hidden, so required and optional labels line up.
    keep.setRetainSizeWhenHidden(true);
    field.mark->setSizePolicy(keep);
    field.mark->setVisible(required);
}

} // namespace mercavo

#include "form.moc"
