#include "server/domain/goodssearch.h"

#include "server/domain/goods.h"
#include "server/storage/migrations.h"

#include <QSet>

#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::goodssearch {

namespace {

// How many goods read in order cost as much as one hit read by its key: the
// goods rows are wide and the hits fall anywhere, while the walk in order
// reads a narrow index. Measured on 200,000 goods (bench_catalogue).
constexpr qint64 kLookupCostInWalkSteps = 13;
// The same on PostgreSQL, where the walk reads each goods row for its text
// (measured on 200,000 goods: a hit read through the index and sorted costs
// about eight rows walked).
constexpr qint64 kPgLookupCostInWalkSteps = 8;
// Up to this many hits are always read through the index: the walk's cost
// assumes the hits spread evenly over time, and hits that gather among older
// goods ("型号123": numbers given in order) made it read 76,000 rows for a
// page, while 2,000 hits cost about as much as 2,000 rows read by key.
constexpr qint64 kPgFewHits = 2000;
// Up to this many goods holding a number fragment are found in the number
// suffixes, an index read of a few narrow entries per goods; more are common
// enough to be met soon by the walk.
constexpr qint64 kPgMostNumberHits = 20000;

// An FTS5 phrase: the text in double quotes, inner quotes doubled. The index
// holds 'ſ' as U+E000 (it would fold it into "s"), so the phrase does too.
QString phrase(const QString &text)
{
    QString t = text;
    t.replace(u'"', u"\"\""_s);
    t.replace(QChar(0x017F), QChar(0xE000));
    return u'"' + t + u'"';
}

// The deepest page end read from the newest hits by rowid; deeper pages are
// read by the general way below.
constexpr qint64 kMostNewest = 2000;

// Where the hits of a keyword are read: an FTS5 table under its MATCH, or
// the number suffixes under a range of their text. `fromWhere` ends with
// "BETWEEN ? AND ?" over the keys; `args` bind what comes before.
struct HitSource {
    QString key; // the key column ("rowid", "k")
    QString fromWhere; // " FROM … WHERE … AND <key> BETWEEN ? AND ?"
    QVariantList args;
    bool repeats = false; // a goods may be hit by several rows
    QString name; // for the kept count
};

HitSource ftsSource(const QString &table, const QString &match)
{
    return {u"rowid"_s, u" FROM "_s + table + u" WHERE "_s + table + u" MATCH ? AND rowid BETWEEN ? AND ?"_s, {match},
        false, table + u'\x1f' + match};
}

HitSource numberSource(qint64 company, const QString &k)
{
    const QString upTo = k.chopped(1) + QChar(char16_t(k.back().unicode() + 1));
    return {u"k"_s, u" FROM goods_number_suffixes WHERE c = ? AND s >= ? AND s < ? AND k BETWEEN ? AND ?"_s,
        {company, k, upTo}, true, u"numbers\x1f"_s + k};
}

// Up to `limit` goods rowids of hits between `fromRow` and `toRow` (goods
// rowids) in every half of the index, highest first. An FTS5 index walks a
// term's hits from the high end to a lower bound at the cost of what it
// yields, but to reach a lower bound from the low end it reads every hit
// before it: so the hits are always read downwards.
QList<qint64> newestHits(
    Database &db, const HitSource &src, const QList<qint64> &halves, qint64 toRow, qint64 limit, qint64 fromRow = 0)
{
    toRow = std::min(toRow, goodsSearchKey::kRowMask);
    QStringList parts;
    QVariantList args;
    for (qint64 half : halves) {
        parts.append(u"SELECT r FROM (SELECT "_s + (src.repeats ? u"DISTINCT "_s : QString()) + src.key + u" & ? AS r"_s
            + src.fromWhere + u" ORDER BY "_s + (src.repeats ? u"r"_s : src.key) + u" DESC LIMIT ?)"_s);
        args << goodsSearchKey::kRowMask;
        args << src.args;
        args << half + fromRow << half + toRow << limit;
    }
    args << limit;
    QList<qint64> out;
    for (const Row &r : db.select(parts.join(u" UNION ALL "_s) + u" ORDER BY r DESC LIMIT ?"_s, args))
        out.append(r.value(u"r"_s).toLongLong());
    return out;
}

// A keyword of printable ASCII (a number, a model) short enough for the
// number suffixes to hold it whole. Three characters are one trigram, whose
// hits the trigram index reads directly: the phrase walk that costs is that
// of several common trigrams.
bool numberFragment(const QString &k)
{
    return k.size() >= 4 && k.size() <= goodsSearchKey::kNumberChars
        && std::all_of(k.cbegin(), k.cend(), [](QChar c) { return c.unicode() >= 33 && c.unicode() <= 126; });
}

// Past this many suffix rows a fragment is common enough that the trigram
// index meets its newest hits within a few steps, while the suffixes would
// have to be read and sorted whole (measured on 200,000 barcodes: 111 rows
// cost a twentieth of the phrase walk, 11,000 five times more).
constexpr qint64 kMostNumberRows = 2000;

bool isPieceChar(QChar c)
{
    return c.isLetterOrNumber();
}

// The number of live goods of a company in `states` (empty: all) holding
// the one- or two-character `piece`, kept by PostgreSQL's goods_piece_counts.
qint64 pieceCount(Database &db, const QString &companyId, const QString &piece, const QList<int> &states)
{
    QString sql = u"SELECT CAST(COALESCE(SUM(n), 0) AS BIGINT) AS n FROM goods_piece_counts "
                  "WHERE company_id = ? AND piece = ?"_s;
    QVariantList args{companyId, piece};
    if (!states.isEmpty()) {
        sql += u" AND state IN ("_s + QStringList(states.size(), u"?"_s).join(u", "_s) + u')';
        for (int st : states)
            args.append(st);
    }
    const auto row = db.selectOne(sql, args);
    return row ? row->value(u"n"_s).toLongLong() : 0;
}

// SQLite keywords its index does not hold (short ones of other characters).
CompanyQuery::Page byText(CompanyQuery &q, const QString &like, int pageNo, int pageSize)
{
    q.where(u"t.search_text LIKE ? ESCAPE '\\'"_s, {like});
    return q.page(pageNo, pageSize);
}

// PostgreSQL. Statements are prepared once per connection and soon run on a
// generic plan that does not see the keyword, so the SQL itself says how the
// hits are read, from the number of matches known beforehand:
//  - few: the newest hits up to the page's end are found through the index
//    alone in a subquery whose order no index gives (create_time + 0), so
//    that it is planned as a read of the hits and a sort, never as a walk;
//    the page is then read by their ids;
//  - many: the company's goods are walked newest first, the list's own index,
//    until the page is full; the text check (strpos) is one no index serves;
//  - a number fragment held by up to kPgMostNumberHits goods: the newest of
//    them from the number suffixes alone.
// A short keyword of piece characters is found through the pieces, a longer
// one through the trigrams. Never both: a two-character LIKE beside the
// pieces made the planner read every entry of the trigram index.
CompanyQuery::Page postgresPage(Database &db, CompanyQuery &q, const Search &s, const QString &k,
    const QString &like, bool shortKey, bool indexable, int pageNo, int pageSize)
{
    QString indexed; // over goods g
    QVariantList indexedArgs;
    if (shortKey && indexable) {
        indexed = u"string_to_array(g.search_pieces, ' ') @> ARRAY[CAST(? AS TEXT)]"_s;
        indexedArgs = {k};
    } else if (!shortKey) {
        indexed = u"g.search_text LIKE ? ESCAPE '\\'"_s;
        indexedArgs = {like};
    }
    // " AND <alias>.state IN (…)" over the list's states.
    QVariantList stateArgs;
    auto inStates = [&](const QString &alias) -> QString {
        if (s.states.isEmpty())
            return {};
        return u" AND "_s + alias + u".state IN ("_s + QStringList(s.states.size(), u"?"_s).join(u", "_s) + u')';
    };
    for (int st : s.states)
        stateArgs << st;
    // A number fragment is found in the number suffixes (its range of them).
    const bool numbers = numberFragment(k) && !s.byCategory;
    const QString suffixes = u" FROM goods_number_suffixes x WHERE x.company_id = ? AND x.s >= ? AND x.s < ?"_s
        + inStates(u"x"_s);
    const QVariantList suffixArgs
        = QVariantList{s.companyId, k, QString(k.chopped(1) + QChar(char16_t(k.back().unicode() + 1)))} + stateArgs;
    // The hits in the list's states, read through the index.
    auto hitsFromWhere = [&](QVariantList &args) -> QString {
        args = QVariantList{s.companyId} + indexedArgs;
        args << k;
        args << stateArgs;
        return u" FROM goods g WHERE g.company_id = ? AND g.is_deleted = 0 AND "_s + indexed
            + u" AND strpos(g.search_text, ?) > 0"_s + inStates(u"g"_s);
    };
    // The newest `limit` of them (all of them: no limit) as a condition.
    auto hitIds = [&](std::optional<qint64> limit, QVariantList &args) -> QString {
        QString sql = u"t._id = ANY(ARRAY(SELECT g._id"_s + hitsFromWhere(args);
        if (limit) {
            sql += u" ORDER BY g.create_time + 0 DESC, g._id DESC LIMIT ?"_s;
            args << *limit;
        }
        return sql + u"))"_s;
    };
    // Exactly "the text contains the keyword"; the index only narrows.
    q.where(u"strpos(t.search_text, ?) > 0"_s, {k});

    if (s.byCategory) {
        if (!indexed.isEmpty()) {
            QVariantList args;
            const QString hits = hitIds(std::nullopt, args);
            q.where(hits, args);
        }
        return q.page(pageNo, pageSize);
    }

    // The number of matches: a short keyword whose pieces cannot disagree
    // with the text check is counted from the kept piece counts; any other
    // is counted once per version of the company's goods.
    qint64 total = 0;
    if (shortKey && indexable && countableInIndex(k)) {
        total = pieceCount(db, s.companyId, k, s.states);
    } else {
        const auto version
            = db.selectOne(u"SELECT v FROM goods_search_versions WHERE company_id = ?"_s, {s.companyId});
        QStringList scope;
        for (int st : s.states)
            scope.append(QString::number(st));
        const QString key = s.companyId + u'\x1f' + QString::number(version ? version->value(u"v"_s).toLongLong() : 0)
            + u'\x1f' + scope.join(u',') + u'\x1f' + k;
        const std::optional<qint64> kept = s.counts ? s.counts->versioned(key) : std::nullopt;
        if (kept) {
            total = *kept;
        } else {
            if (numbers) {
                const auto counted = db.selectOne(u"SELECT COUNT(DISTINCT x.goods_id) AS n"_s + suffixes, suffixArgs);
                total = counted ? counted->value(u"n"_s).toLongLong() : 0;
            } else if (!indexed.isEmpty()) {
                QVariantList args;
                const QString fromWhere = hitsFromWhere(args);
                const auto counted = db.selectOne(u"SELECT COUNT(*) AS n"_s + fromWhere, args);
                total = counted ? counted->value(u"n"_s).toLongLong() : 0;
            } else {
                total = q.count();
            }
            if (s.counts)
                s.counts->keepVersioned(key, total);
        }
    }
    const qint64 wanted = qint64(pageNo) * pageSize;
    if (total <= wanted - pageSize)
        return {{}, total, {}}; // no match on this page
    if (numbers && total <= kPgMostNumberHits) {
        // The newest hits up to the page's end, from the suffixes alone.
        QVariantList args = suffixArgs;
        args << wanted;
        q.where(u"t._id = ANY(ARRAY(SELECT x.goods_id"_s + suffixes
                + u" GROUP BY x.goods_id ORDER BY MAX(x.create_time) DESC, x.goods_id DESC LIMIT ?))"_s,
            args);
        return q.page(pageNo, pageSize, total);
    }
    const qint64 live = goods::liveCount(db, s.companyId, s.states);
    if (!indexed.isEmpty()
        && (total <= kPgFewHits || total * total * kPgLookupCostInWalkSteps <= wanted * live)) {
        QVariantList args;
        const QString hits = hitIds(wanted, args);
        q.where(hits, args);
    }
    return q.page(pageNo, pageSize, total);
}

} // namespace

QString pieces(const QString &text)
{
    QStringList out;
    QSet<QString> seen;
    const QString t = text.toLower();
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (!isPieceChar(t.at(i)))
            continue;
        for (qsizetype n = 1; n <= 2 && i + n <= t.size(); ++n) {
            const QString p = t.mid(i, n);
            if (n == 2 && !isPieceChar(t.at(i + 1)))
                break;
            if (!seen.contains(p)) {
                seen.insert(p);
                out.append(p);
            }
        }
    }
    return out.join(u' ');
}

std::optional<qint64> KeptCounts::versioned(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_byVersion.constFind(key);
    return it == m_byVersion.cend() ? std::nullopt : std::optional<qint64>(*it);
}

void KeptCounts::keepVersioned(const QString &key, qint64 n)
{
    std::lock_guard lock(m_mutex);
    if (m_byVersion.size() >= m_maxEntries)
        m_byVersion.clear(); // counts of past versions are never asked for again
    m_byVersion.insert(key, n);
}

bool countableInIndex(const QString &keyword)
{
    // Ranges checked against SQLite's folding: no other lower-case character
    // folds onto one of these ('ſ' onto "s" aside, which the index stores
    // apart).
    return std::all_of(keyword.cbegin(), keyword.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x20 && u <= 0x7E) || (u >= 0x3000 && u <= 0x303F) || (u >= 0x3400 && u <= 0x4DBF)
            || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF01 && u <= 0xFF5E);
    });
}

CompanyQuery::Page page(Database &db, CompanyQuery &q, const Search &s, int pageNo, int pageSize)
{
    const QString k = s.keyword.trimmed().toLower();
    if (k.isEmpty())
        return q.page(pageNo, pageSize);
    const QString like = u'%' + likeEscaped(k) + u'%';
    const bool shortKey = k.size() < 3;
    const bool indexable = !shortKey || std::all_of(k.cbegin(), k.cend(), isPieceChar);
    if (db.engine() == Engine::Postgres)
        return postgresPage(db, q, s, k, like, shortKey, indexable, pageNo, pageSize);
    if (!indexable)
        return byText(q, like, pageNo, pageSize);

    const auto company
        = db.selectOne(u"SELECT n, ordered FROM goods_search_companies WHERE company_id = ?"_s, {s.companyId});
    if (!company)
        return {}; // the company never had goods
    // The key ranges to read: the enabled half of the company's range, or
    // both halves (each in rowid order).
    const bool enabledOnly = s.states == QList<int>{1};
    const qint64 base = company->value(u"n"_s).toLongLong() * goodsSearchKey::kCompanyUnit;
    QList<qint64> halves{base + goodsSearchKey::kEnabledUnit};
    // The other half is left out when the company has no such goods: the
    // index walks a term's hits above a range to read it newest first.
    if (!enabledOnly) {
        const auto others = db.selectOne(
            u"SELECT COUNT(*) AS n FROM goods_counts WHERE company_id = ? AND state <> 1 AND n <> 0"_s, {s.companyId});
        if (others && others->value(u"n"_s).toLongLong() > 0)
            halves.prepend(base);
    }
    const QString table = shortKey ? u"goods_pieces"_s : u"goods_trigrams"_s;
    HitSource src = ftsSource(table, phrase(k));
    if (numberFragment(k)) {
        // A fragment of numbers is read from the suffixes unless it is common
        // (the probe is kept like the counts).
        HitSource numbers = numberSource(company->value(u"n"_s).toLongLong(), k);
        const QString probeKey = u"probe\x1f"_s + numbers.name;
        std::optional<qint64> rows = s.counts ? s.counts->fresh.get(probeKey) : std::nullopt;
        if (!rows) {
            const quint64 stamp = s.counts ? s.counts->fresh.stamp() : 0;
            const auto probed = db.selectOne(u"SELECT COUNT(*) AS n FROM (SELECT 1 FROM goods_number_suffixes "
                                             "WHERE c = ? AND s >= ? AND s < ? LIMIT ?)"_s,
                QVariantList(numbers.args) << kMostNumberRows + 1);
            rows = probed ? probed->value(u"n"_s).toLongLong() : 0;
            if (s.counts)
                s.counts->fresh.put(probeKey, *rows, stamp);
        }
        if (*rows <= kMostNumberRows)
            src = std::move(numbers);
    }
    // The hits in every half.
    auto allHits = [&](QVariantList &args) {
        QStringList parts;
        for (qint64 half : halves) {
            parts.append(u"SELECT "_s + src.key + u" & ? AS r"_s + src.fromWhere);
            args << goodsSearchKey::kRowMask;
            args << src.args;
            args << half << half + goodsSearchKey::kRowMask;
        }
        return parts.join(u" UNION ALL "_s);
    };

    // Counting walks every hit in the index: the dearest step of a search of
    // a common word, so the number is kept for the same search.
    const qint64 lowest = halves.first();
    const qint64 highest = halves.last() + goodsSearchKey::kRowMask;
    const QString countKey = src.name + u'\x1f' + QString::number(lowest) + u'\x1f' + QString::number(highest);
    std::optional<qint64> kept = s.counts ? s.counts->fresh.get(countKey) : std::nullopt;
    if (!kept) {
        const quint64 stamp = s.counts ? s.counts->fresh.stamp() : 0;
        const auto counted = db.selectOne(
            u"SELECT COUNT("_s + (src.repeats ? u"DISTINCT "_s : QString()) + src.key + u") AS n"_s + src.fromWhere,
            QVariantList(src.args) << lowest << highest);
        kept = counted ? counted->value(u"n"_s).toLongLong() : 0;
        if (s.counts)
            s.counts->fresh.put(countKey, *kept, stamp);
    }
    const qint64 hits = *kept;
    if (hits == 0)
        return {}; // the text check only narrows
    // Where the index and the text check cannot disagree and the index's
    // range is the list's whole filter, the hits are the matches.
    const bool exact = !s.byCategory && (s.states.isEmpty() || enabledOnly) && countableInIndex(k);
    const std::optional<qint64> total = exact ? std::optional<qint64>(hits) : std::nullopt;
    const qint64 skipped = qint64(pageNo - 1) * pageSize;
    const qint64 wanted = qint64(pageNo) * pageSize;
    if (exact && skipped >= hits)
        return {{}, hits, {}};

    if (exact && wanted <= kMostNewest && company->value(u"ordered"_s).toInt() == 1) {
        // Goods created in rowid order: the newest `wanted` hits are the
        // `wanted` hits of highest rowid, give or take goods created in the
        // same millisecond as the last of them (the list sorts those by _id).
        // The index yields them newest first without reading the rest, and
        // the page is read by their rowids.
        QList<qint64> rows = newestHits(db, src, halves, std::numeric_limits<qint64>::max(), wanted);
        if (qint64(rows.size()) == wanted && hits > wanted) {
            const auto first = db.selectOne(
                u"SELECT MIN(g.rowid) AS m FROM goods g WHERE g.company_id = ? AND g.is_deleted = 0 "
                "AND g.create_time = (SELECT create_time FROM goods WHERE rowid = ?)"_s,
                {s.companyId, rows.last()});
            const qint64 fromRow = first ? first->value(u"m"_s).toLongLong() : rows.last();
            // The rest of that millisecond's hits, older in rowid than the last.
            if (fromRow < rows.last())
                rows += newestHits(db, src, halves, rows.last() - 1, hits, fromRow);
        }
        q.whereIn(u"t.rowid"_s, QVariantList(rows.cbegin(), rows.cend()));
        q.where(u"t.search_text LIKE ? ESCAPE '\\'"_s, {like});
        return q.page(pageNo, pageSize, total);
    }
    // Otherwise: few hits are read each by its key and sorted; many are found
    // by walking the company's goods newest first (the list's order) and
    // keeping the hits until the page is full. The unary + keeps SQLite from
    // reading the hits by key.
    const qint64 live = goods::liveCount(db, s.companyId, s.states);
    if (live == 0)
        return {};
    const bool byKey = s.byCategory || hits * hits * kLookupCostInWalkSteps <= wanted * live;
    QVariantList args;
    const QString hitRows = allHits(args);
    q.where((byKey ? u"t.rowid IN ("_s : u"+t.rowid IN ("_s) + hitRows + u')', args);
    q.where(u"t.search_text LIKE ? ESCAPE '\\'"_s, {like});
    return q.page(pageNo, pageSize, total);
}

} // namespace mercavo::server::goodssearch
