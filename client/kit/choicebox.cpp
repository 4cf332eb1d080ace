/*
 * Ties each row of the combo box to one Choice value by position: value() and jsonValue() read the
 * entry at currentIndex(), while setValue() and setJsonValue() search the entries by value and
 * select the first match. setChoices() rebuilds the rows but keeps the chosen value if an entry
 * still carries it. Every index change sends valueChanged. chosen is sent only when the user
 * activates a row or clears the box with a key.
 */
#include "choicebox.h"

#include <QKeyEvent>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

ChoiceBox::ChoiceBox(QWidget *parent) : QComboBox(parent)
{
    setObjectName(u"choiceBox"_s);
    connect(this, &QComboBox::currentIndexChanged, this, [this] { Q_EMIT valueChanged(value()); });
    connect(this, &QComboBox::activated, this, [this] { Q_EMIT chosen(value()); });
}

ChoiceBox::ChoiceBox(const QList<Choice> &choices, const QString &placeholder, QWidget *parent) : ChoiceBox(parent)
{
    setPlaceholderText(placeholder);
    setChoices(choices);
}

void ChoiceBox::setChoices(const QList<Choice> &choices)
{
    const QJsonValue kept = jsonValue();
    // Blocked so that neither the clear, the rebuild nor the restore sends valueChanged, even when
    // the kept value no longer matches an entry and the box ends up empty.
    const QSignalBlocker block(this);
    QComboBox::clear();
    m_choices = choices;
    for (const Choice &c : choices)
        addItem(c.text);
    setCurrentIndex(-1);
    setJsonValue(kept);
}

QVariant ChoiceBox::value() const
{
    const int i = currentIndex();
    return i >= 0 && i < m_choices.size() ? m_choices.at(i).value.toVariant() : QVariant();
}

QJsonValue ChoiceBox::jsonValue() const
{
    const int i = currentIndex();
    return i >= 0 && i < m_choices.size() ? m_choices.at(i).value : QJsonValue(QJsonValue::Null);
}

void ChoiceBox::setValue(const QVariant &value)
{
    setJsonValue(QJsonValue::fromVariant(value));
}

void ChoiceBox::setJsonValue(const QJsonValue &value)
{
    int found = -1;
    // A null or undefined value never matches, so it always leaves the box empty.
    if (!value.isNull() && !value.isUndefined())
        for (int i = 0; i < m_choices.size() && found < 0; ++i)
            if (m_choices.at(i).value == value)
                found = i;
    setCurrentIndex(found);
}

void ChoiceBox::clear()
{
    setCurrentIndex(-1);
}

void ChoiceBox::keyPressEvent(QKeyEvent *event)
{
    // Works only while an entry is chosen; otherwise the key goes to the combo box as usual.
    if (m_clearable && (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) && currentIndex() >= 0) {
        setCurrentIndex(-1);
        Q_EMIT chosen(value());
        return;
    }
    QComboBox::keyPressEvent(event);
}

} // namespace mercavo
