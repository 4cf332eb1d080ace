/*
 * Moves values between a Form's editors and a JSON record, with the field key as the record key.
 * setEditorValue chooses how to write by editor type, and fill applies it to every key of the
 * form. collect reads the values back, and merge lays them over a base record so that keys the
 * form lacks are kept.
 */
#include "client/pagekit/formbinding.h"

#include "client/kit/choicebox.h"
#include "client/kit/form.h"
#include "client/kit/jsontablemodel.h"

#include <QLineEdit>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace mercavo::formbinding {

void setEditorValue(QWidget *editor, const QJsonValue &value)
{
    if (!editor)
        return;
    // ChoiceBox is tested first, so its own JSON setter takes precedence over the text and
    // property branches.
    if (auto *box = qobject_cast<ChoiceBox *>(editor)) {
        box->setJsonValue(value);
    } else if (auto *line = qobject_cast<QLineEdit *>(editor)) {
        line->setText(JsonTableModel::valueText(value));
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(editor)) {
        plain->setPlainText(JsonTableModel::valueText(value));
    } else if (auto *rich = qobject_cast<QTextEdit *>(editor)) {
        rich->setPlainText(JsonTableModel::valueText(value));
    } else {
        const QMetaProperty user = editor->metaObject()->userProperty();
        if (user.isValid() && user.isWritable()) {
            QVariant v = value.toVariant();
            // A string user property gets the same text that line edits show, not a raw variant
            // conversion.
            if (user.metaType().id() == QMetaType::QString)
                v = JsonTableModel::valueText(value);
            user.write(editor, v);
        }
    }
}

void fill(Form &form, const QJsonObject &record)
{
    for (const QString &key : form.keys())
        setEditorValue(form.editor(key), record.value(key));
    form.clearValidate();
}

QJsonObject collect(const Form &form)
{
    QJsonObject out;
    for (const QString &key : form.keys()) {
        QWidget *editor = form.editor(key);
        QVariant v = form.value(key);
        // A plain text edit whose form value is invalid is read from its text instead.
        if (auto *plain = qobject_cast<QPlainTextEdit *>(editor); plain && !v.isValid())
            v = plain->toPlainText();
        out.insert(key, QJsonValue::fromVariant(v));
    }
    return out;
}

QJsonObject merge(const QJsonObject &base, const Form &form)
{
    // For example, base {id: 7, name: "a", note: "x"} with a form holding only name = "b" gives
    // {id: 7, name: "b", note: "x"}.
    QJsonObject out = base;
    const QJsonObject values = collect(form);
    for (auto it = values.begin(); it != values.end(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

} // namespace mercavo::formbinding
