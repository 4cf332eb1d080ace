#pragma once
// Between a Form's editors and the JSON record they edit. A field's key is the
// record's key: filling puts each record value into its editor, collecting
// reads each editor's value back under the same key.
#include <QJsonObject>
#include <QJsonValue>

class QWidget;

namespace mercavo {

class Form;

namespace formbinding {

// Puts a record value into an editor: line and text edits take its text, a
// ChoiceBox the matching entry, any other editor its user property.
void setEditorValue(QWidget *editor, const QJsonValue &value);
// Every field of the form from the record; a key the record lacks empties its
// editor.
void fill(Form &form, const QJsonObject &record);
// The form's values by key (text is sent as typed; numbers of a ChoiceBox
// stay numbers; nothing chosen is null).
QJsonObject collect(const Form &form);
// `base` with the form's values written over it: an editor sends back every
// field it loaded, changed or not, plus its own fields.
QJsonObject merge(const QJsonObject &base, const Form &form);

} // namespace formbinding
} // namespace mercavo
