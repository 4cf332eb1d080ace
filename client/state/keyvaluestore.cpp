/*
 * Loads the JSON file once at construction into a hash and rewrites the whole file on each
 * effective change, so reads come from memory and the file mirrors it. setValue and remove skip
 * the write and the signal when nothing changes; otherwise they save, then emit valueChanged.
 */
#include "keyvaluestore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

KeyValueStore::KeyValueStore(const QString &directory, QObject *parent)
    : QObject(parent)
    , m_filePath(QDir(directory).filePath(u"client-storage.json"_s))
{
    // mkpath also succeeds when the directory already exists; if it cannot be made, load finds no
    // file and save reports a failed write.
    QDir().mkpath(directory);
    load();
}

void KeyValueStore::load()
{
    QFile file(m_filePath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return; // corrupt: start empty, the next write replaces the file
    const QJsonObject object = doc.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        // Only text values are ours; anything else was not written by us.
        if (it.value().isString())
            m_values.insert(it.key(), it.value().toString());
    }
}

void KeyValueStore::save()
{
    QJsonObject object;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        object.insert(it.key(), it.value());
    QSaveFile file(m_filePath);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the previous file intact; the flag reflects only the latest save.
    m_writeFailed = !file.open(QIODevice::WriteOnly)
                    || file.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) < 0
                    || !file.commit();
}

QString KeyValueStore::value(const QString &key) const
{
    return m_values.value(key);
}

bool KeyValueStore::contains(const QString &key) const
{
    return m_values.contains(key);
}

QStringList KeyValueStore::keys() const
{
    QStringList keys = m_values.keys();
    // Sorted because QHash order is arbitrary.
    keys.sort();
    return keys;
}

void KeyValueStore::setValue(const QString &key, const QString &value)
{
    const auto it = m_values.constFind(key);
    if (it != m_values.cend() && *it == value)
        return;
    m_values.insert(key, value);
    save();
    Q_EMIT valueChanged(key);
}

void KeyValueStore::remove(const QString &key)
{
    if (!m_values.remove(key))
        return;
    save();
    Q_EMIT valueChanged(key);
}

} // namespace mercavo
