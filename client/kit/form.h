#pragma once

#include "formrules.h"

#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <functional>

class QGridLayout;
class QLabel;

namespace mercavo {

// Labelled fields in a grid, each with its rules and a red message under it.
// A field is checked when the user leaves it and, once it shows a message,
// again on every change so the message goes as soon as the value is fixed.
// The form only collects and checks: the page reads the editors' values.
class Form : public QWidget {
    Q_OBJECT

public:
    explicit Form(QWidget *parent = nullptr);

    // Fields fill the grid row by row, `columns` fields per row.
    void setColumns(int columns);
    // 0: fields without labels (placeholders say what goes in).
    void setLabelWidth(int pixels);

    // Adds a field under `key`. Its value is read from the editor's user
    // property (text of a line edit, current text of a combo box, ...)
    // unless setValueGetter() gives another way.
    void addField(const QString &key, const QString &label, QWidget *editor, const QList<FormRule> &rules = {});
    // A full-width row without label or rules (a divider, a sub-title).
    void addRow(QWidget *widget);
    void setRules(const QString &key, const QList<FormRule> &rules);
    void setValueGetter(const QString &key, std::function<QVariant()> getter);
    // Shows or hides a field with its label and message.
    void setFieldVisible(const QString &key, bool visible);

    QStringList keys() const { return m_order; }
    QWidget *editor(const QString &key) const;
    QVariant value(const QString &key) const;

    // Checks every visible field; shows each message and focuses the editor
    // of the first failing field (in the order fields were added).
    bool validate();
    bool validateField(const QString &key);
    // Hides the messages of the given fields, of all when none are named.
    void clearValidate(const QStringList &keys = {});
    // The message shown under a field now, empty when none.
    QString errorText(const QString &key) const;

Q_SIGNALS:
    void fieldValidated(const QString &key, bool ok, const QString &message);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Field {
        QString key;
        QLabel *label = nullptr;
        QLabel *mark = nullptr;
        QWidget *cell = nullptr;
        QPointer<QWidget> editor;
        QLabel *error = nullptr;
        QList<FormRule> rules;
        std::function<QVariant()> getter;
    };

    void onEditorChanged(const QString &key);
    Field *fieldOf(QObject *object);
    void showError(Field &field, const std::optional<QString> &message);
    void updateMark(Field &field);
    int lineHeight();

    QGridLayout *m_grid = nullptr;
    int m_columns = 1;
    int m_labelWidth = 100;
    int m_lineHeight = 0; // of a one-line input, measured once
    int m_nextCell = 0;
    QStringList m_order;
    QHash<QString, Field> m_fields;
};

} // namespace mercavo
