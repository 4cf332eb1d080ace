/*
 * Builds and runs SQL over one table of one company. CompanyQuery collects joins, AND-ed
 * conditions with their positional arguments, and an order, then renders row reads, pages, counts
 * and single-row lookups through Database. CompanyTable writes rows of its company: inserts with a
 * new id and times, updates, batch updates through a VALUES list, and soft deletes that set
 * is_deleted. insertRows writes many rows in one statement. Every ? is bound by position, so each
 * condition's arguments are appended in the same order as its text, after the company id that the
 * first condition takes. All four writers bind null strings as "".
 */
#include "server/domain/query.h"

#include "server/domain/crypto.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

// Puts a backslash before each backslash, percent and underscore so they match literally under
// ESCAPE '\\'; "50%_off" becomes "50\%\_off".
QString likeEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            out.append(u'\\');
        out.append(c);
    }
    return out;
}

CompanyQuery::CompanyQuery(Database &db, const QString &table, const ColumnMap &map, const QString &companyId)
    : m_db(db)
    , m_table(table)
    , m_map(map)
{
    // These two conditions are set on every query, so whereSql never renders an empty WHERE, and
    // the company id is the first argument, matching the first ?.
    m_conditions = {u"t.company_id = ?"_s, u"t.is_deleted = 0"_s};
    // An empty company never matches: a handler without one reads nothing.
    m_args = {companyId.isEmpty() ? u"-"_s : companyId};
    // The default order is by _id alone; sortBy replaces it.
    m_order = u"t._id"_s;
}

CompanyQuery &CompanyQuery::join(const QString &sql)
{
    // The join text sits between the table and WHERE and has no arguments of its own.
    m_joins += u' ' + sql;
    return *this;
}

CompanyQuery &CompanyQuery::where(const QString &condition, const QVariantList &args)
{
    // The parentheses keep an OR inside the condition, such as the one contains builds, from
    // escaping the surrounding ANDs.
    m_conditions.append(u'(' + condition + u')');
    m_args.append(args);
    return *this;
}

CompanyQuery &CompanyQuery::whereIn(const QString &column, const QVariantList &values)
{
    // An empty list adds 1 = 0, which matches nothing, rather than rendering "IN ()"; {a, b} on
    // t._id gives "(t._id IN (?, ?))".
    if (values.isEmpty())
        return where(u"1 = 0"_s);
    QStringList marks(values.size(), u"?"_s);
    return where(column + u" IN ("_s + marks.join(u", "_s) + u')', values);
}

CompanyQuery &CompanyQuery::contains(const QStringList &columns, const QString &keyword)
{
    // Both the keyword and the column are lowercased, so the match ignores case. A blank keyword
    // adds no condition. "Ab_" becomes the pattern "%ab\_%", bound once per column.
    const QString k = keyword.trimmed().toLower();
    if (k.isEmpty() || columns.isEmpty())
        return *this;
    const QString pattern = u'%' + likeEscaped(k) + u'%';
    QStringList parts;
    QVariantList args;
    for (const QString &c : columns) {
        parts.append(u"LOWER("_s + c + u") LIKE ? ESCAPE '\\'"_s);
        args.append(pattern);
    }
    return where(parts.join(u" OR "_s), args);
}

CompanyQuery &CompanyQuery::sortBy(const QString &requested, const QHash<QString, QString> &allowed,
                                   const QString &fallback, bool descending)
{
    const QString dir = descending ? u" DESC"_s : u" ASC"_s;
    // An unknown sort key falls back, so only names from `allowed` reach the SQL. t._id in the
    // same direction breaks ties, which keeps the order of equal rows fixed between pages.
    m_order = allowed.value(requested, fallback);
    m_order += dir;
    m_order += u", t._id"_s;
    m_order += dir;
    return *this;
}

QString CompanyQuery::whereSql() const
{
    return u" FROM "_s + m_table + u" t"_s + m_joins + u" WHERE "_s + m_conditions.join(u" AND "_s);
}

QList<Row> CompanyQuery::rows(int limit, int offset) const
{
    QString sql = u"SELECT "_s + m_map.selectList() + whereSql() + u" ORDER BY "_s + m_order;
    QVariantList args = m_args;
    // A negative limit reads every match. The limit and offset bind after the condition arguments
    // because they come last in the SQL.
    if (limit >= 0) {
        sql += u" LIMIT ? OFFSET ?"_s;
        args << limit << offset;
    }
    return m_db.select(sql, args);
}

QList<Row> CompanyQuery::select(const QString &columns, int limit) const
{
    QString sql = u"SELECT "_s + columns + whereSql();
    QVariantList args = m_args;
    if (limit >= 0) {
        sql += u" LIMIT ?"_s;
        args << limit;
    }
    return m_db.select(sql, args);
}

qint64 CompanyQuery::count() const
{
    // The count ignores the order and any limit. An empty result answers 0.
    auto row = m_db.selectOne(u"SELECT COUNT(*) AS n"_s + whereSql(), m_args);
    return row ? row->value(u"n"_s).toLongLong() : 0;
}

qint64 CompanyQuery::countUpTo(qint64 limit) const
{
    QVariantList args = m_args;
    args << limit;
    // The inner LIMIT stops the scan at `limit`: with a limit of 1000 and 5000 matches, the answer
    // is 1000.
    auto row = m_db.selectOne(u"SELECT COUNT(*) AS n FROM (SELECT 1 AS one"_s + whereSql() + u" LIMIT ?) c"_s, args);
    return row ? row->value(u"n"_s).toLongLong() : 0;
}

CompanyQuery::Page CompanyQuery::page(int pageNo, int pageSize, std::optional<qint64> knownTotal) const
{
    Page p;
    // pageNo starts at 1, so page 3 of size 20 reads from offset 40.
    p.rows = rows(pageSize, (pageNo - 1) * pageSize);
    if (!m_rowsOnly)
        p.data = m_map.records(p.rows);
    // A short first page is the whole list: no count query needed.
    if (knownTotal)
        p.totalCount = *knownTotal;
    else if (pageNo == 1 && p.rows.size() < pageSize)
        p.totalCount = p.rows.size();
    else
        p.totalCount = count();
    return p;
}

CompanyQuery::Page CompanyQuery::pageByIds(int pageNo, int pageSize, std::optional<qint64> knownTotal) const
{
    Page p;
    QVariantList args = m_args;
    args << pageSize << qint64(pageNo - 1) * pageSize;
    // The ids of the page are read first, with all conditions and the order. The full rows are
    // then read by id and put back in that order, because the IN query returns them in no set
    // order. An id whose row is gone by the second read is left off the page.
    const QList<Row> ids = m_db.select(
        u"SELECT t._id AS _id"_s + whereSql() + u" ORDER BY "_s + m_order + u" LIMIT ? OFFSET ?"_s, args);
    if (!ids.isEmpty()) {
        QVariantList byId;
        for (const Row &r : ids)
            byId.append(r.value(u"_id"_s));
        QHash<QString, Row> rows;
        for (Row &r : m_db.select(u"SELECT "_s + m_map.selectList() + u" FROM "_s + m_table + u" t WHERE t._id IN ("_s
                     + QStringList(byId.size(), u"?"_s).join(u", "_s) + u')',
                 byId))
            rows.insert(r.value(u"_id"_s).toString(), r);
        for (const QVariant &id : std::as_const(byId)) {
            auto it = rows.constFind(id.toString());
            if (it != rows.cend())
                p.rows.append(*it);
        }
    }
    if (!m_rowsOnly)
        p.data = m_map.records(p.rows);
    if (knownTotal)
        p.totalCount = *knownTotal;
    else if (pageNo == 1 && p.rows.size() < pageSize)
        p.totalCount = p.rows.size();
    else
        p.totalCount = count();
    return p;
}

std::optional<Row> CompanyQuery::byId(const QString &id) const
{
    // An empty id answers nothing without running a query.
    if (id.isEmpty())
        return std::nullopt;
    QString sql = u"SELECT "_s + m_map.selectList() + whereSql() + u" AND t._id = ?"_s;
    QVariantList args = m_args;
    args << id;
    return m_db.selectOne(sql, args);
}

namespace {

// A null QString binds as SQL NULL on PostgreSQL; text columns hold "".
QVariant bindable(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QString && v.toString().isNull())
        return QVariant(QStringLiteral(""));
    return v;
}

} // namespace

CompanyTable::CompanyTable(Database &db, QString table, QString companyId)
    : m_db(db)
    , m_table(std::move(table))
    , m_companyId(std::move(companyId))
{
}

QString CompanyTable::insert(const QString &uid, const QVariantMap &values)
{
    // The id and times are made here. `values` adds the other columns in the map's key order.
    const QString id = newId();
    const qint64 now = nowMs();
    QStringList cols{u"_id"_s, u"company_id"_s, u"create_time"_s, u"create_uid"_s, u"update_time"_s};
    QVariantList args{id, m_companyId, now, uid, now};
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        cols.append(it.key());
        args.append(bindable(it.value()));
    }
    const QStringList marks(cols.size(), u"?"_s);
    m_db.exec(u"INSERT INTO "_s + m_table + u" ("_s + cols.join(u", "_s) + u") VALUES ("_s + marks.join(u", "_s) + u')',
              args);
    return id;
}

bool CompanyTable::update(const QString &id, const QVariantMap &values)
{
    if (id.isEmpty())
        return false;
    QStringList sets;
    QVariantList args;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        sets.append(it.key() + u" = ?"_s);
        args.append(bindable(it.value()));
    }
    // update_time is always set. The result is true only when a live row of this company with this
    // id changed.
    sets.append(u"update_time = ?"_s);
    args << nowMs() << id << m_companyId;
    return m_db.exec(u"UPDATE "_s + m_table + u" SET "_s + sets.join(u", "_s)
                         + u" WHERE _id = ? AND company_id = ? AND is_deleted = 0"_s,
                     args)
           > 0;
}

int CompanyTable::updateEach(const QStringList &columns, const QList<QVariantList> &rows)
{
    if (rows.isEmpty())
        return 0;
    // The values travel as a VALUES list joined on _id; both engines name
    // its columns column1, column2, … PostgreSQL types a bare parameter
    // there as text, so numbers say what they are.
    QStringList marks{u"?"_s};
    QStringList sets;
    for (qsizetype c = 0; c < columns.size(); ++c) {
        // Each column's type is taken from the first row only, at c + 1 because index 0 is the
        // _id. With columns {qty, name} and a first row {id, 5, "x"}, the tuple is "(?, CAST(? AS
        // BIGINT), ?)" and the sets are "qty = v.column2, name = v.column3".
        const int type = rows.first().value(c + 1).metaType().id();
        const bool whole = type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt
            || type == QMetaType::ULongLong;
        marks.append(whole ? u"CAST(? AS BIGINT)"_s : u"?"_s);
        sets.append(columns[c] + u" = v.column"_s + QString::number(c + 2));
    }
    const QString tuple = u'(' + marks.join(u", "_s) + u')';
    QStringList tuples;
    QVariantList args;
    for (const QVariantList &r : rows) {
        Q_ASSERT(r.size() == columns.size() + 1);
        tuples.append(tuple);
        for (const QVariant &v : r)
            args.append(bindable(v));
    }
    // The company id binds after every tuple value because its ? comes last in the SQL.
    args.append(m_companyId);
    return m_db.exec(u"UPDATE "_s + m_table + u" SET "_s + sets.join(u", "_s) + u" FROM (VALUES "_s
            + tuples.join(u", "_s) + u") AS v WHERE "_s + m_table + u"._id = v.column1 AND "_s + m_table
            + u".company_id = ? AND "_s + m_table + u".is_deleted = 0"_s,
        args);
}

bool CompanyTable::remove(const QString &id)
{
    // A soft delete. The row stays, and the queries above skip it through is_deleted = 0.
    return !id.isEmpty() && update(id, {{u"is_deleted"_s, 1}});
}

std::optional<Row> CompanyTable::find(const QString &id, const QString &columns)
{
    if (id.isEmpty())
        return std::nullopt;
    return m_db.selectOne(u"SELECT "_s + columns + u" FROM "_s + m_table
                              + u" WHERE _id = ? AND company_id = ? AND is_deleted = 0"_s,
                          {id, m_companyId});
}

QString insertRowsSql(const QString &table, const QStringList &columns, const QList<QVariantList> &rows,
    QVariantList &args)
{
    // Arguments are appended to the caller's list, not put in place of it. Two columns and three
    // rows give "VALUES (?, ?), (?, ?), (?, ?)" and six arguments.
    const QString tuple = u'(' + QStringList(columns.size(), u"?"_s).join(u", "_s) + u')';
    QStringList tuples;
    for (const QVariantList &r : rows) {
        Q_ASSERT(r.size() == columns.size());
        tuples.append(tuple);
        for (const QVariant &v : r)
            args.append(bindable(v));
    }
    return u"INSERT INTO "_s + table + u" ("_s + columns.join(u", "_s) + u") VALUES "_s + tuples.join(u", "_s);
}

void insertRows(Database &db, const QString &table, const QStringList &columns, const QList<QVariantList> &rows)
{
    // No rows means no statement is sent.
    if (rows.isEmpty())
        return;
    QVariantList args;
    const QString sql = insertRowsSql(table, columns, rows, args);
    db.exec(sql, args);
}

} // namespace mercavo::server
