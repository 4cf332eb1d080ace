#pragma once
// Short-lived copies of rows that nearly every request reads first (its
// token, its membership), so a burst of reads does not ask the database the
// same question again and again.
//
// A copy is used only while both hold:
//  - this process has written nothing since it was read (the database's
//    write generation is unchanged), so a sign-out, a disabled member or a
//    changed role is seen by the very next request;
//  - it is younger than the time to live, which bounds how long a change
//    made by another server process on the same database can go unseen.
// A time to live of 0 turns the cache off.
#include "server/storage/database.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

namespace mercavo::server {

template<typename V>
class FreshCache {
public:
    FreshCache(Database &db, qint64 ttlMs, int maxEntries = 20000)
        : m_db(db)
        , m_ttlMs(ttlMs)
        , m_maxEntries(maxEntries)
    {
        m_clock.start();
    }

    bool enabled() const { return m_ttlMs > 0; }

    // Take the stamp BEFORE reading what will be put.
    quint64 stamp() const { return m_db.writeGeneration(); }

    std::optional<V> get(const QString &key)
    {
        if (!enabled())
            return std::nullopt;
        const quint64 now = m_db.writeGeneration();
        std::lock_guard lock(m_mutex);
        auto it = m_entries.constFind(key);
        if (it == m_entries.constEnd())
            return std::nullopt;
        if (it->generation != now || m_clock.elapsed() - it->storedAt > m_ttlMs)
            return std::nullopt;
        return it->value;
    }

    void put(const QString &key, const V &value, quint64 stamp)
    {
        if (!enabled())
            return;
        std::lock_guard lock(m_mutex);
        if (m_entries.size() >= m_maxEntries)
            m_entries.clear(); // entries live a second: starting over costs one read each
        m_entries.insert(key, Entry{value, stamp, m_clock.elapsed()});
    }

private:
    struct Entry {
        V value;
        quint64 generation;
        qint64 storedAt;
    };
    Database &m_db;
    const qint64 m_ttlMs;
    const int m_maxEntries;
    QElapsedTimer m_clock;
    std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
};

} // namespace mercavo::server
