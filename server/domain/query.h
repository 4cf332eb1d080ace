#pragma once
// Company-scoped reads. Every query made here is confined to one company and
// to live rows (company_id = ?, is_deleted = 0) before any other condition,
// so no list or by-id read can reach another company's records. Conditions
// bind their values; keyword text is escaped so % and _ match themselves;
// sort keys are taken from an allow-list only.
#include "server/domain/records.h"
#include "server/storage/database.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <optional>

namespace mercavo::server {

// `text` made safe inside a LIKE pattern with ESCAPE '\'.
QString likeEscaped(const QString &text);

class CompanyQuery {
public:
    // Reads `table` (alias t) of `companyId` through `map`.
    CompanyQuery(Database &db, const QString &table, const ColumnMap &map, const QString &companyId);

    // Another table joined to t ("JOIN stock_balances b ON b.goods_id = t._id"),
    // its columns named in the map and the conditions; binds nothing.
    CompanyQuery &join(const QString &sql);
    // An extra condition on t, with its bound values.
    CompanyQuery &where(const QString &condition, const QVariantList &args = {});
    // column IN (values); an empty list matches nothing.
    CompanyQuery &whereIn(const QString &column, const QVariantList &values);
    // Case-insensitive substring of `keyword` in any of the columns; nothing
    // when the keyword is blank.
    CompanyQuery &contains(const QStringList &columns, const QString &keyword);
    // Sorts by `requested` if it is a key of `allowed` (key → SQL), else by
    // `fallback` (SQL). Ties are broken by _id so paging is stable.
    CompanyQuery &sortBy(const QString &requested, const QHash<QString, QString> &allowed, const QString &fallback,
                         bool descending);
    CompanyQuery &sortBy(const QString &sql, bool descending) { return sortBy({}, {}, sql, descending); }

    // Pages carry their rows only (Page::data stays empty): for a caller
    // that writes the records itself (ColumnMap::recordsJson).
    CompanyQuery &rowsOnly()
    {
        m_rowsOnly = true;
        return *this;
    }

    QList<Row> rows(int limit = -1, int offset = 0) const;
    // `columns` (SQL over t) of at most `limit` matches (-1: all), in no
    // particular order: for a caller that orders a few hits itself.
    QList<Row> select(const QString &columns, int limit = -1) const;
    qint64 count() const;
    // The number of matches up to `limit`: a walk that stops there, for a
    // caller that only needs to know whether there are more.
    qint64 countUpTo(qint64 limit) const;
    // One page of records and the number of all matches (the list answer).
    struct Page {
        QJsonArray data;
        qint64 totalCount = 0;
        QList<Row> rows;
    };
    // `knownTotal`: the number of matches when the caller keeps it already.
    Page page(int pageNo, int pageSize, std::optional<qint64> knownTotal = std::nullopt) const;
    // The same page, chosen by ids first: the skipped rows are walked in the
    // sort's index alone (no row read), then the page's rows are read by id.
    // For a table of one row per _id with an index that holds the sort and
    // the conditions.
    Page pageByIds(int pageNo, int pageSize, std::optional<qint64> knownTotal = std::nullopt) const;
    // The live record of this company with that id.
    std::optional<Row> byId(const QString &id) const;

private:
    QString whereSql() const;

    Database &m_db;
    QString m_table;
    QString m_joins;
    const ColumnMap &m_map;
    QStringList m_conditions;
    QVariantList m_args;
    QString m_order;
    bool m_rowsOnly = false;
};

// Company-scoped writes: every statement names the company and skips
// deleted rows, so an id of another company changes nothing.
class CompanyTable {
public:
    CompanyTable(Database &db, QString table, QString companyId);

    // A new row with server-owned _id, company_id, create/update times and
    // create_uid; returns the new id.
    QString insert(const QString &uid, const QVariantMap &values);
    // false when the company has no live row with that id.
    bool update(const QString &id, const QVariantMap &values);
    // Soft delete; false when there was no such live row.
    bool remove(const QString &id);
    // The live row's columns (nothing if absent or another company's).
    std::optional<Row> find(const QString &id, const QString &columns = QStringLiteral("_id"));
    // Several live rows changed in one statement, each to its own values:
    // rows[i] holds the row's _id followed by one value per column. Whole
    // numbers are bound as BIGINT, anything else as text. Returns the number
    // of rows changed.
    int updateEach(const QStringList &columns, const QList<QVariantList> &rows);

private:
    Database &m_db;
    QString m_table;
    QString m_companyId;
};

// Rows inserted in one statement (rows[i] holds one value per column).
void insertRows(Database &db, const QString &table, const QStringList &columns, const QList<QVariantList> &rows);
// The statement insertRows runs, its arguments appended to `args`, for a
// caller that makes it part of a larger one.
QString insertRowsSql(const QString &table, const QStringList &columns, const QList<QVariantList> &rows,
    QVariantList &args);

} // namespace mercavo::server
