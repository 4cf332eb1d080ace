#pragma once
// The goods keyword search: a substring of the name or the number, served by
// an index on both engines instead of a scan of the company's goods.
//  - three characters or more: a trigram index (SQLite FTS5 "trigram",
//    PostgreSQL pg_trgm);
//  - one or two characters (most Chinese searches: "可乐", "毛巾"), which no
//    trigram can serve: an index of every one- and two-character piece of the
//    text (SQLite FTS5 over the pieces, PostgreSQL GIN over their array).
// Every hit is checked again with an escaped LIKE, so the index only narrows
// and the answer is exactly "the text contains the keyword"; % and _ are
// literal.
#include "server/domain/query.h"
#include "server/storage/database.h"

#include <QString>

namespace mercavo::server::goodssearch {

// The one- and two-character pieces of `text`, blank-separated, each once.
QString pieces(const QString &text);
// Restricts q (goods under alias t) to goods whose name or number contains
// `keyword`; nothing when the keyword is blank.
void match(Database &db, CompanyQuery &q, const QString &keyword);
// Brings the index up to date with the stored goods row (after a save).
void reindex(Database &db, const QString &goodsId);

} // namespace mercavo::server::goodssearch
