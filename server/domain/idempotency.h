#pragma once
// Replays of a write: a caller that may send the same request twice (a
// retried save after a lost answer, a double click) names it with an
// Idempotency-Key header, and the second and later calls get the first
// call's answer instead of doing the work again.
//
// Inside the write's transaction the key is claimed first. A concurrent call
// with the same key waits on the claim (PostgreSQL: the unique key; SQLite:
// the writer lock) and, once the first commits, reads its answer. A call that
// fails rolls its claim back with everything else, so only answers that were
// committed are ever replayed.
#include "server/domain/reply.h"
#include "server/storage/database.h"

#include <QString>
#include <optional>

namespace mercavo::server::idempotency {

// The longest key accepted (longer ones are refused by the transport).
constexpr int kMaxKeyLength = 128;

// Claims `key` for this call, or answers the call that claimed it before.
// A key used before by another user or for another action is refused.
std::optional<Reply> claim(
    Database &db, const QString &companyId, const QString &key, const QString &uid, const QString &action);
// Keeps the answer of the call that claimed `key` (same transaction).
void remember(Database &db, const QString &companyId, const QString &key, const Reply &reply);

} // namespace mercavo::server::idempotency
