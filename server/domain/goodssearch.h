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
//
// On SQLite the index rows are keyed by company and enabled state (see
// goodsSearchKey), so that the number of matches is read from the index
// alone where the index and the text check cannot disagree, and the page is
// read either hit by hit (few hits) or by walking the company's goods newest
// first and keeping the hits (many hits). On PostgreSQL the number of
// matches is read from kept counts (goods_piece_counts, or a count kept per
// version of the company's goods) before the page, and decides the same
// choice.
#include "server/domain/freshcache.h"
#include "server/domain/query.h"
#include "server/storage/database.h"

#include <QHash>
#include <QList>
#include <QString>

#include <mutex>
#include <optional>

namespace mercavo::server::goodssearch {

// The one- and two-character pieces of `text`, blank-separated, each once.
QString pieces(const QString &text);

// Numbers of matches kept for the same search, so that paging through one
// search, or a picker typed into by several people, counts the matches once.
//  - SQLite: counted in the index and kept while nothing is written (see
//    FreshCache).
//  - PostgreSQL: kept under the company's goods search version
//    (goods_search_versions), which every write that can change a search's
//    matches raises, in whichever server process it is made: a count is used
//    exactly as long as it is right, with no time limit.
class KeptCounts {
public:
    KeptCounts(Database &db, qint64 ttlMs, int maxEntries = 20000)
        : fresh(db, ttlMs)
        , m_maxEntries(maxEntries)
    {
    }

    FreshCache<qint64> fresh;

    // `key` names the search and the version read before it was counted.
    std::optional<qint64> versioned(const QString &key) const;
    void keepVersioned(const QString &key, qint64 n);

private:
    const int m_maxEntries;
    mutable std::mutex m_mutex;
    QHash<QString, qint64> m_byVersion;
};

// A keyword search over one company's goods list.
struct Search {
    QString companyId;
    QString keyword;
    QList<int> states; // the list's states; empty: all
    bool byCategory = false; // the list is also limited to a category
    KeptCounts *counts = nullptr; // none: the count is read every time
};

// One page of `q` (goods under alias t, already limited to the company, the
// category and the states of `s`, sorted newest first) restricted to the
// goods whose name or number contains `s.keyword`, with the number of all
// matches. A blank keyword restricts nothing.
CompanyQuery::Page page(Database &db, CompanyQuery &q, const Search &s, int pageNo, int pageSize);

// True when the index's own case folding cannot match `keyword` anywhere the
// text check would not (its characters are plain ASCII or CJK), so that the
// index's count of hits is the exact number of matches.
bool countableInIndex(const QString &keyword);

} // namespace mercavo::server::goodssearch
