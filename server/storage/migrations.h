#pragma once
// Versioned schema changes, applied in order at start inside one transaction.
// Each step has SQLite text and, where the engines differ, PostgreSQL text.
#include <QList>
#include <QString>

namespace mercavo::server {

struct Migration {
    int version;
    QString sqlite;
    QString postgres; // empty: same as sqlite
};

const QList<Migration> &migrations();

} // namespace mercavo::server
