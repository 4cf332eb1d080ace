#pragma once
// The few places where the two engines' SQL differs.
#include "server/storage/database.h"

#include <QString>

namespace mercavo::server::dialect {

// Appended to a SELECT that reads rows about to be changed: PostgreSQL locks
// them until the transaction ends; SQLite already has one writer at a time.
// `of`: the alias of the table whose rows are locked, when the SELECT joins
// others (a VALUES list cannot be locked).
inline QString lockRows(Engine e, const QString &of = {})
{
    if (e != Engine::Postgres)
        return QString();
    return of.isEmpty() ? QStringLiteral(" FOR UPDATE") : QStringLiteral(" FOR UPDATE OF ") + of;
}

} // namespace mercavo::server::dialect
