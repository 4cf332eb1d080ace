#pragma once
// The few places where the two engines' SQL differs.
#include "server/storage/database.h"

#include <QString>

namespace mercavo::server::dialect {

// Appended to a SELECT that reads rows about to be changed: PostgreSQL locks
// them until the transaction ends; SQLite already has one writer at a time.
inline QString lockRows(Engine e)
{
    return e == Engine::Postgres ? QStringLiteral(" FOR UPDATE") : QString();
}

} // namespace mercavo::server::dialect
