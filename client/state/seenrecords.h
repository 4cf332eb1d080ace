#pragma once
// Records seen so far under their `_id`, in order of first sighting: the
// customer picker's shared list of customers, which every picker starts from
// and every search adds to. It lives with the store, so a company switch or a
// sign-out (both rebuild the interface) starts it empty.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>

namespace mercavo {

class SeenRecords : public QObject {
    Q_OBJECT
public:
    explicit SeenRecords(QObject *parent = nullptr)
        : QObject(parent)
    { }

    // Appends the records whose `_id` is not yet listed; records already
    // listed keep their place and their first form.
    void add(const QJsonArray &records);
    QJsonArray all() const;
    int size() const { return int(m_order.size()); }
    void clear();

private:
    QStringList m_order;
    QHash<QString, QJsonObject> m_records;
};

} // namespace mercavo
