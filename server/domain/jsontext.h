#pragma once
// JSON text written straight from stored values. A list answer of wide
// records (goods with their SKUs, units and properties) spent most of its
// time building a QJsonObject per record, parsing every JSON column into it
// and writing the whole tree out again; written here, the values go from
// the row to the answer's text once, and a JSON column that is a whole,
// well-formed document is copied as it is.
#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QStringView>

namespace mercavo::server::jsontext {

// A JSON string: the text in quotes, escaped as QJsonDocument escapes it.
void appendString(QByteArray &out, QStringView text);
void appendInteger(QByteArray &out, qint64 value);
// A number as QJsonDocument writes a double (shortest form; null when it is
// not finite).
void appendDouble(QByteArray &out, double value);
// Any value (a list or record is written through QJsonDocument).
void appendValue(QByteArray &out, const QJsonValue &value);
// `"key":` ahead of a value (keys are plain words of ours).
void appendKey(QByteArray &out, QStringView key);

// True when `text` is one JSON array or object and nothing else (blanks
// aside), nested at most 64 deep: it can then stand in an answer as it is.
bool isDocument(QByteArrayView text);

} // namespace mercavo::server::jsontext
