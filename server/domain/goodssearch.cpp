#include "server/domain/goodssearch.h"

#include <QSet>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::goodssearch {

namespace {

// An FTS5 phrase: the text in double quotes, inner quotes doubled.
QString phrase(const QString &text)
{
    QString t = text;
    t.replace(u'"', u"\"\""_s);
    return u'"' + t + u'"';
}

bool isPieceChar(QChar c)
{
    return c.isLetterOrNumber();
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

void match(Database &db, CompanyQuery &q, const QString &keyword)
{
    const QString k = keyword.trimmed().toLower();
    if (k.isEmpty())
        return;
    const QString like = u'%' + likeEscaped(k) + u'%';
    const bool shortKey = k.size() < 3;
    const bool indexable = !shortKey || std::all_of(k.cbegin(), k.cend(), isPieceChar);
    if (indexable) {
        if (db.engine() == Engine::Sqlite) {
            if (shortKey)
                q.where(u"t.rowid IN (SELECT rowid FROM goods_pieces WHERE goods_pieces MATCH ?)"_s, {phrase(k)});
            else
                q.where(u"t.rowid IN (SELECT rowid FROM goods_trigrams WHERE goods_trigrams MATCH ?)"_s, {phrase(k)});
        } else if (shortKey) {
            q.where(u"string_to_array(t.search_pieces, ' ') @> ARRAY[CAST(? AS TEXT)]"_s, {k});
        }
        // PostgreSQL, three or more characters: the pg_trgm index serves the
        // LIKE below directly.
    }
    q.where(u"t.search_text LIKE ? ESCAPE '\\'"_s, {like});
}

void reindex(Database &db, const QString &goodsId)
{
    if (db.engine() != Engine::Sqlite)
        return; // PostgreSQL's indexes follow the row
    for (const auto &[table, column] : {std::pair{u"goods_trigrams"_s, u"search_text"_s},
                                        std::pair{u"goods_pieces"_s, u"search_pieces"_s}}) {
        db.exec(u"DELETE FROM "_s + table + u" WHERE rowid = (SELECT rowid FROM goods WHERE _id = ?)"_s, {goodsId});
        db.exec(u"INSERT INTO "_s + table + u" (rowid, body) SELECT rowid, "_s + column
                    + u" FROM goods WHERE _id = ? AND is_deleted = 0"_s,
                {goodsId});
    }
}

} // namespace mercavo::server::goodssearch
