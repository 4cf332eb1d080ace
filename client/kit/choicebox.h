#pragma once

#include <QComboBox>
#include <QJsonValue>
#include <QList>
#include <QVariant>

namespace mercavo {

// One entry of a fixed drop-down: the text shown and the value it stands for.
struct Choice {
    QString text;
    QJsonValue value;
};

// A drop-down over fixed choices whose value is the chosen entry's value (a
// number or a text, as the record holds it), not its text. With no entry
// chosen the value is null and the placeholder shows. A clearable box is
// emptied by Delete or Backspace, or by clear().
class ChoiceBox : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged USER true)

public:
    explicit ChoiceBox(QWidget *parent = nullptr);
    ChoiceBox(const QList<Choice> &choices, const QString &placeholder, QWidget *parent = nullptr);

    void setChoices(const QList<Choice> &choices);
    void setClearable(bool clearable) { m_clearable = clearable; }

    // The chosen value as a QVariant (null when none): what a Form reads.
    QVariant value() const;
    QJsonValue jsonValue() const;
    // Chooses the entry whose value equals `value` (1 and 1.0 are equal);
    // none when no entry matches.
    void setValue(const QVariant &value);
    void setJsonValue(const QJsonValue &value);
    void clear();

Q_SIGNALS:
    void valueChanged(const QVariant &value);
    // The user chose an entry or cleared the box.
    void chosen(const QVariant &value);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QList<Choice> m_choices;
    bool m_clearable = true;
};

} // namespace mercavo
