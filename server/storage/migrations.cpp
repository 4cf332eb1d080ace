#include "server/storage/migrations.h"

#include "server/storage/database.h"

#include <QFile>
#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

// Resources of a static library are registered by name, outside any namespace.
static void initAreaResource()
{
    Q_INIT_RESOURCE(areas);
}

namespace mercavo::server {

namespace {

// The three statement triggers `name`_insert, _update and _delete of
// `table`, each handing `function` the rows its statement wrote: the new
// ones, the old and new ones, the old ones (each statement ends with its
// semicolon, so more may follow).
QString transitionTriggers(const QString &name, const QString &table, const QString &function)
{
    return uR"sql(
CREATE TRIGGER %1_insert AFTER INSERT ON %2 REFERENCING NEW TABLE AS new_rows
  FOR EACH STATEMENT EXECUTE FUNCTION %3();
CREATE TRIGGER %1_update AFTER UPDATE ON %2 REFERENCING OLD TABLE AS old_rows NEW TABLE AS new_rows
  FOR EACH STATEMENT EXECUTE FUNCTION %3();
CREATE TRIGGER %1_delete AFTER DELETE ON %2 REFERENCING OLD TABLE AS old_rows
  FOR EACH STATEMENT EXECUTE FUNCTION %3();
)sql"_s.arg(name, table, function);
}

// The national province / city / district list (tools/make-areas.sh makes
// it from a public division data package; the licence is beside it), as
// INSERT statements appended to the migration that creates the table.
QString areaRows()
{
    initAreaResource();
    QFile f(u":/mercavo/areas.tsv"_s);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("the area list is missing from the build");
    QString sql;
    QStringList values;
    int sort = 0;
    auto quoted = [](QString t) -> QString { return u'\'' + t.replace(u'\'', u"''"_s) + u'\''; };
    auto flush = [&] {
        if (!values.isEmpty())
            sql += u";\nINSERT INTO areas (_id, name, parent_id, sort) VALUES "_s + values.join(u", "_s);
        values.clear();
    };
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QList<QByteArray> cols = line.split('\t');
        if (cols.size() != 3)
            continue;
        values.append(u'(' + quoted(QString::fromUtf8(cols[0])) + u", "_s + quoted(QString::fromUtf8(cols[1])) + u", "_s
                      + quoted(QString::fromUtf8(cols[2])) + u", "_s + QString::number(++sort) + u')');
        if (values.size() == 500)
            flush();
    }
    flush();
    return sql;
}

// KEY(x): the key of goods row x in the keyword index (see goodsSearchKey);
// COMPANY(x): the number of its company there.
QString withSearchKeys(QString script)
{
    static const QRegularExpression key(uR"(KEY\((\w+)\))"_s);
    static const QRegularExpression company(uR"(COMPANY\((\w+)\))"_s);
    script.replace(key,
        u"((SELECT n FROM goods_search_companies WHERE company_id = \\1.company_id) * %1 + (\\1.state = 1) * %2 + \\1.rowid)"_s
            .arg(goodsSearchKey::kCompanyUnit)
            .arg(goodsSearchKey::kEnabledUnit));
    script.replace(company, u"(SELECT n FROM goods_search_companies WHERE company_id = \\1.company_id)"_s);
    return script;
}

// The goods keyword index of SQLite, kept by triggers so that no writer of
// goods can leave it behind. Each live goods has one row in each FTS table
// under a key that places it in its company's range, and within that in the
// enabled or the other half (see goodsSearchKey in migrations.h), so that the
// number of matches of a company, or of its enabled goods, is counted in the
// index alone. 'ſ' (long s) is stored as U+E000: the index folds it into "s"
// while the text check does not, and the two must agree.
// `ordered` stays 1 while the company's goods were created in the order of
// their rowids (a later rowid never has an earlier create_time), which lets
// the newest hits be found in key order; a goods created out of order (the
// clock set back) clears it for good.
QString goodsSearchScript()
{
    QString script = uR"sql(
CREATE TABLE goods_search_companies (
  n INTEGER PRIMARY KEY,
  company_id TEXT NOT NULL UNIQUE,
  ordered INTEGER NOT NULL DEFAULT 1
);
INSERT INTO goods_search_companies (company_id) SELECT DISTINCT company_id FROM goods ORDER BY company_id;
UPDATE goods_search_companies SET ordered = 0 WHERE company_id IN (
  SELECT company_id FROM (
    SELECT company_id, create_time, MAX(create_time) OVER (PARTITION BY company_id ORDER BY rowid
                                                           ROWS BETWEEN UNBOUNDED PRECEDING AND 1 PRECEDING) AS before
    FROM goods)
  WHERE create_time < before);
DROP TABLE goods_trigrams;
DROP TABLE goods_pieces;
CREATE VIRTUAL TABLE goods_trigrams USING fts5(body, tokenize = 'trigram');
CREATE VIRTUAL TABLE goods_pieces USING fts5(body, tokenize = 'unicode61 remove_diacritics 0');
INSERT INTO goods_trigrams (rowid, body) SELECT KEY(g), BODY(g.search_text) FROM goods g WHERE g.is_deleted = 0;
INSERT INTO goods_pieces (rowid, body) SELECT KEY(g), BODY(g.search_pieces) FROM goods g WHERE g.is_deleted = 0;
CREATE TRIGGER goods_search_insert AFTER INSERT ON goods WHEN NEW.is_deleted = 0
BEGIN
  INSERT OR IGNORE INTO goods_search_companies (company_id) VALUES (NEW.company_id);
  INSERT INTO goods_trigrams (rowid, body) VALUES (KEY(NEW), BODY(NEW.search_text));
  INSERT INTO goods_pieces (rowid, body) VALUES (KEY(NEW), BODY(NEW.search_pieces));
END;
CREATE TRIGGER goods_search_update AFTER UPDATE OF company_id, state, is_deleted, search_text, search_pieces ON goods
WHEN OLD.company_id IS NOT NEW.company_id OR OLD.state IS NOT NEW.state OR OLD.is_deleted IS NOT NEW.is_deleted
  OR OLD.search_text IS NOT NEW.search_text OR OLD.search_pieces IS NOT NEW.search_pieces
BEGIN
  DELETE FROM goods_trigrams WHERE rowid = KEY(OLD);
  DELETE FROM goods_pieces WHERE rowid = KEY(OLD);
  INSERT OR IGNORE INTO goods_search_companies (company_id) VALUES (NEW.company_id);
  INSERT INTO goods_trigrams (rowid, body) SELECT KEY(NEW), BODY(NEW.search_text) WHERE NEW.is_deleted = 0;
  INSERT INTO goods_pieces (rowid, body) SELECT KEY(NEW), BODY(NEW.search_pieces) WHERE NEW.is_deleted = 0;
END;
CREATE TRIGGER goods_search_order AFTER INSERT ON goods
BEGIN
  INSERT OR IGNORE INTO goods_search_companies (company_id) VALUES (NEW.company_id);
  UPDATE goods_search_companies SET ordered = 0 WHERE company_id = NEW.company_id AND ordered = 1 AND EXISTS (
    SELECT 1 FROM goods g WHERE g.company_id = NEW.company_id AND g.is_deleted IN (0, 1) AND g.create_time > NEW.create_time);
END;
CREATE TRIGGER goods_search_reordered AFTER UPDATE OF create_time, company_id ON goods
WHEN OLD.create_time IS NOT NEW.create_time OR OLD.company_id IS NOT NEW.company_id
BEGIN
  UPDATE goods_search_companies SET ordered = 0 WHERE company_id IN (OLD.company_id, NEW.company_id);
END;
CREATE TRIGGER goods_search_delete AFTER DELETE ON goods
BEGIN
  DELETE FROM goods_trigrams WHERE rowid = KEY(OLD);
  DELETE FROM goods_pieces WHERE rowid = KEY(OLD);
END
)sql"_s;
    static const QRegularExpression body(uR"(BODY\(([\w.]+)\))"_s);
    script = withSearchKeys(script);
    script.replace(body, u"replace(\\1, char(383), char(57344))"_s);
    return script;
}

// Barcodes and model numbers ("6901234567890", "AB-12") share most of their
// trigrams ("000", "690"), so a fragment of one walks nearly every goods in
// the trigram index. goods_number_suffixes holds, for every position of the
// search text where three printable ASCII characters (33-126) begin, the
// next kNumberChars characters from there, under the goods' key of the
// keyword index: a keyword of 3 to kNumberChars such characters occurs in
// the text exactly where a row of its company starts with it, found by a
// range of the primary key. Positions run to 512, beyond the longest text a
// save lets through (a name of 100 and a number of 64 characters).
QString goodsNumbersScript()
{
    QString script = uR"sql(
CREATE TABLE goods_search_positions (i INTEGER PRIMARY KEY);
WITH RECURSIVE p(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM p WHERE i < 512)
INSERT INTO goods_search_positions (i) SELECT i FROM p;
CREATE TABLE goods_number_suffixes (
  c INTEGER NOT NULL,
  s TEXT NOT NULL,
  k INTEGER NOT NULL,
  PRIMARY KEY (c, s, k)
) WITHOUT ROWID;
INSERT OR IGNORE INTO goods_number_suffixes (c, s, k)
  SELECT COMPANY(g), SUFFIX(g), KEY(g) FROM goods g JOIN goods_search_positions p ON AT(g)
  WHERE g.is_deleted = 0;
CREATE TRIGGER goods_numbers_insert AFTER INSERT ON goods WHEN NEW.is_deleted = 0
BEGIN
  INSERT OR IGNORE INTO goods_search_companies (company_id) VALUES (NEW.company_id);
  INSERT OR IGNORE INTO goods_number_suffixes (c, s, k)
    SELECT COMPANY(NEW), SUFFIX(NEW), KEY(NEW) FROM goods_search_positions p WHERE AT(NEW);
END;
CREATE TRIGGER goods_numbers_update AFTER UPDATE OF company_id, state, is_deleted, search_text ON goods
WHEN OLD.company_id IS NOT NEW.company_id OR OLD.state IS NOT NEW.state OR OLD.is_deleted IS NOT NEW.is_deleted
  OR OLD.search_text IS NOT NEW.search_text
BEGIN
  DELETE FROM goods_number_suffixes WHERE c = COMPANY(OLD) AND k = KEY(OLD)
    AND s IN (SELECT SUFFIX(OLD) FROM goods_search_positions p WHERE AT(OLD));
  INSERT OR IGNORE INTO goods_search_companies (company_id) VALUES (NEW.company_id);
  INSERT OR IGNORE INTO goods_number_suffixes (c, s, k)
    SELECT COMPANY(NEW), SUFFIX(NEW), KEY(NEW) FROM goods_search_positions p WHERE AT(NEW) AND NEW.is_deleted = 0;
END;
CREATE TRIGGER goods_numbers_delete AFTER DELETE ON goods
BEGIN
  DELETE FROM goods_number_suffixes WHERE c = COMPANY(OLD) AND k = KEY(OLD)
    AND s IN (SELECT SUFFIX(OLD) FROM goods_search_positions p WHERE AT(OLD));
END
)sql"_s;
    static const QRegularExpression suffix(uR"(SUFFIX\((\w+)\))"_s);
    static const QRegularExpression at(uR"(AT\((\w+)\))"_s);
    script.replace(suffix, u"substr(\\1.search_text, p.i, %1)"_s.arg(goodsSearchKey::kNumberChars));
    script.replace(at,
        u"(p.i <= length(\\1.search_text) - 2 AND unicode(substr(\\1.search_text, p.i, 1)) BETWEEN 33 AND 126 "
        "AND unicode(substr(\\1.search_text, p.i + 1, 1)) BETWEEN 33 AND 126 "
        "AND unicode(substr(\\1.search_text, p.i + 2, 1)) BETWEEN 33 AND 126)"_s);
    return withSearchKeys(script);
}

// PostgreSQL's counterpart of SQLite's goods_number_suffixes (see
// goodsNumbersScript): for every position of a live goods' search text where
// three printable ASCII characters begin, the 16 characters from there, with
// the goods' state and creation time beside them. A number fragment of 4 to
// 16 such characters occurs in the text exactly where a row of the company
// starts with it: a range of the primary key (in byte order, "C"), read in
// the index alone. Its trigrams ("000", "001") are in nearly every barcode,
// and the goods holding a fragment are often the oldest (numbers given in
// order), where the list's walk newest first finds them last.
QString goodsNumbersPgScript()
{
    return uR"sql(
CREATE FUNCTION goods_number_suffixes_of(text) RETURNS SETOF text LANGUAGE sql IMMUTABLE AS $$
  SELECT DISTINCT substr($1, i, 16) FROM generate_series(1, length($1) - 2) AS i
  WHERE substr($1, i, 3) ~ '^[!-~]{3}$'
$$;
CREATE TABLE goods_number_suffixes (
  company_id TEXT NOT NULL,
  s TEXT COLLATE "C" NOT NULL,
  goods_id TEXT NOT NULL,
  state INTEGER NOT NULL,
  create_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, s, goods_id) INCLUDE (state, create_time)
);
INSERT INTO goods_number_suffixes (company_id, s, goods_id, state, create_time)
  SELECT g.company_id, f.s, g._id, g.state, g.create_time FROM goods g
  CROSS JOIN LATERAL goods_number_suffixes_of(g.search_text) AS f(s) WHERE g.is_deleted = 0;
CREATE FUNCTION goods_number_suffixes_keep() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    INSERT INTO goods_number_suffixes (company_id, s, goods_id, state, create_time)
      SELECT n.company_id, f.s, n._id, n.state, n.create_time FROM new_rows n
      CROSS JOIN LATERAL goods_number_suffixes_of(n.search_text) AS f(s) WHERE n.is_deleted = 0
    ON CONFLICT DO NOTHING;
  ELSIF TG_OP = 'DELETE' THEN
    DELETE FROM goods_number_suffixes x USING old_rows o CROSS JOIN LATERAL goods_number_suffixes_of(o.search_text) AS f(s)
    WHERE x.company_id = o.company_id AND x.s = f.s AND x.goods_id = o._id;
  ELSE
    -- Only the rows whose suffixes or what is kept beside them changed.
    DELETE FROM goods_number_suffixes x USING old_rows o JOIN new_rows n ON n._id = o._id
      CROSS JOIN LATERAL goods_number_suffixes_of(o.search_text) AS f(s)
    WHERE x.company_id = o.company_id AND x.s = f.s AND x.goods_id = o._id
      AND (o.company_id, o.state, o.is_deleted, o.search_text, o.create_time)
        IS DISTINCT FROM (n.company_id, n.state, n.is_deleted, n.search_text, n.create_time);
    INSERT INTO goods_number_suffixes (company_id, s, goods_id, state, create_time)
      SELECT n.company_id, f.s, n._id, n.state, n.create_time FROM old_rows o JOIN new_rows n ON n._id = o._id
      CROSS JOIN LATERAL goods_number_suffixes_of(n.search_text) AS f(s)
      WHERE n.is_deleted = 0 AND (o.company_id, o.state, o.is_deleted, o.search_text, o.create_time)
        IS DISTINCT FROM (n.company_id, n.state, n.is_deleted, n.search_text, n.create_time)
    ON CONFLICT DO NOTHING;
  END IF;
  RETURN NULL;
END
$$;
)sql"_s
        + transitionTriggers(u"goods_number_suffixes"_s, u"goods"_s, u"goods_number_suffixes_keep"_s);
}

// PostgreSQL: how many live goods of a company and state hold each one- or
// two-character piece of their search text. A short keyword that is such a
// piece matches exactly the goods holding it, so its number of matches is a
// sum of at most three rows here instead of a count of every hit in the
// table (a common character is in a tenth of the goods, all over the heap).
// Kept by statement triggers over the rows each statement changed, in one
// upsert in key order, so two saves never take the same rows in opposite
// orders; a save waits only for a concurrent save's rows of shared pieces.
// goods_search_versions: per company, raised by the same triggers by every
// statement that changes a goods' company, state, deletion or search text,
// so that a count of any other keyword, kept under the version read before
// counting, is reused exactly while it is right, in every server process.
// (SQLite counts in its own piece index, which holds company and state in
// its keys.)
QString goodsPieceCountsScript()
{
    return uR"sql(
CREATE TABLE goods_piece_counts (
  company_id TEXT NOT NULL,
  piece TEXT NOT NULL,
  state INTEGER NOT NULL,
  n BIGINT NOT NULL,
  PRIMARY KEY (company_id, piece, state)
);
INSERT INTO goods_piece_counts (company_id, piece, state, n)
  SELECT g.company_id, p.piece, g.state, COUNT(*) FROM goods g
  CROSS JOIN LATERAL unnest(string_to_array(g.search_pieces, ' ')) AS p(piece)
  WHERE g.is_deleted = 0 GROUP BY g.company_id, p.piece, g.state;
CREATE TABLE goods_search_versions (
  company_id TEXT PRIMARY KEY,
  v BIGINT NOT NULL
);
CREATE FUNCTION goods_piece_counts_keep() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    INSERT INTO goods_piece_counts (company_id, piece, state, n)
      SELECT g.company_id, p.piece, g.state, COUNT(*) FROM new_rows g
      CROSS JOIN LATERAL unnest(string_to_array(g.search_pieces, ' ')) AS p(piece)
      WHERE g.is_deleted = 0 GROUP BY 1, 2, 3 ORDER BY 1, 2, 3
    ON CONFLICT (company_id, piece, state) DO UPDATE SET n = goods_piece_counts.n + excluded.n;
    INSERT INTO goods_search_versions (company_id, v) SELECT DISTINCT company_id, 1 FROM new_rows ORDER BY 1
    ON CONFLICT (company_id) DO UPDATE SET v = goods_search_versions.v + 1;
  ELSIF TG_OP = 'DELETE' THEN
    UPDATE goods_piece_counts c SET n = c.n - d.n FROM (
      SELECT g.company_id, p.piece, g.state, COUNT(*) AS n FROM old_rows g
      CROSS JOIN LATERAL unnest(string_to_array(g.search_pieces, ' ')) AS p(piece)
      WHERE g.is_deleted = 0 GROUP BY 1, 2, 3 ORDER BY 1, 2, 3) d
    WHERE c.company_id = d.company_id AND c.piece = d.piece AND c.state = d.state;
    INSERT INTO goods_search_versions (company_id, v) SELECT DISTINCT company_id, 1 FROM old_rows ORDER BY 1
    ON CONFLICT (company_id) DO UPDATE SET v = goods_search_versions.v + 1;
  ELSE
    WITH changed AS (
      SELECT o.company_id AS oc, o.state AS os, o.is_deleted AS od, o.search_pieces AS op,
        n.company_id AS nc, n.state AS ns, n.is_deleted AS nd, n.search_pieces AS np
      FROM old_rows o JOIN new_rows n ON n._id = o._id
      WHERE (o.company_id, o.state, o.is_deleted, o.search_pieces)
        IS DISTINCT FROM (n.company_id, n.state, n.is_deleted, n.search_pieces)),
    moves AS (
      SELECT c.oc AS company_id, p.piece, c.os AS state, -1 AS d FROM changed c
        CROSS JOIN LATERAL unnest(string_to_array(c.op, ' ')) AS p(piece) WHERE c.od = 0
      UNION ALL
      SELECT c.nc, p.piece, c.ns, 1 FROM changed c
        CROSS JOIN LATERAL unnest(string_to_array(c.np, ' ')) AS p(piece) WHERE c.nd = 0)
    INSERT INTO goods_piece_counts (company_id, piece, state, n)
      SELECT company_id, piece, state, SUM(d) FROM moves GROUP BY 1, 2, 3 HAVING SUM(d) <> 0 ORDER BY 1, 2, 3
    ON CONFLICT (company_id, piece, state) DO UPDATE SET n = goods_piece_counts.n + excluded.n;
    INSERT INTO goods_search_versions (company_id, v)
      SELECT DISTINCT unnest(ARRAY[o.company_id, n.company_id]), 1 FROM old_rows o JOIN new_rows n ON n._id = o._id
      WHERE (o.company_id, o.state, o.is_deleted, o.search_text, o.search_pieces)
        IS DISTINCT FROM (n.company_id, n.state, n.is_deleted, n.search_text, n.search_pieces)
      ORDER BY 1
    ON CONFLICT (company_id) DO UPDATE SET v = goods_search_versions.v + 1;
  END IF;
  RETURN NULL;
END
$$;
)sql"_s
        + transitionTriggers(u"goods_piece_counts"_s, u"goods"_s, u"goods_piece_counts_keep"_s);
}

// Receipts and payments share one table (kind 'receipt' / 'payment'); each
// row of settle_rows is one source order settled by one of them, and stays
// reserving its amount on the order while the receipt waits for approval
// (state 0), booked once approved (1).
//
// partner_balances keeps what each customer (party_type 1) and supplier (2)
// owes, in buckets of the company's calendar (UTC+8): bucket 0 all time,
// yyyy0000 a year, yyyymm00 a month, yyyymmdd a day. Every booking adds to
// the four buckets of its date in the same transaction, so a balance over any
// run of whole days is a sum of at most a few dozen bucket rows per partner.
// Sales and purchase orders saved before the table existed are booked here
// once.
QString settleScript(Engine engine)
{
    QString script = uR"sql(
CREATE TABLE settle_orders (
  _id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  kind TEXT NOT NULL,
  settle_no TEXT NOT NULL,
  settle_date BIGINT NOT NULL DEFAULT 0,
  settle_type INTEGER NOT NULL,
  party_type INTEGER NOT NULL,
  party_id TEXT NOT NULL DEFAULT '',
  party_name TEXT NOT NULL DEFAULT '',
  money BIGINT NOT NULL DEFAULT 0,
  discount_money BIGINT NOT NULL DEFAULT 0,
  account_type INTEGER NOT NULL DEFAULT 10,
  remark TEXT NOT NULL DEFAULT '',
  state INTEGER NOT NULL DEFAULT 0,
  save_digest TEXT NOT NULL DEFAULT '',
  approved_uid TEXT NOT NULL DEFAULT '',
  approved_name TEXT NOT NULL DEFAULT '',
  approved_time BIGINT NOT NULL DEFAULT 0,
  create_uid TEXT NOT NULL DEFAULT '',
  create_uname TEXT NOT NULL DEFAULT '',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX settle_orders_no ON settle_orders(company_id, kind, settle_no);
CREATE INDEX settle_orders_date ON settle_orders(company_id, kind, is_deleted, settle_date);
CREATE TABLE settle_rows (
  settle_id TEXT NOT NULL,
  line INTEGER NOT NULL,
  company_id TEXT NOT NULL,
  orders_id TEXT NOT NULL,
  orders_type TEXT NOT NULL,
  orders_no TEXT NOT NULL DEFAULT '',
  orders_date BIGINT NOT NULL DEFAULT 0,
  orders_goods_cnt BIGINT NOT NULL DEFAULT 0,
  orders_total_money BIGINT NOT NULL DEFAULT 0,
  settle_money BIGINT NOT NULL,
  discount_share BIGINT NOT NULL DEFAULT 0,
  state INTEGER NOT NULL DEFAULT 0,
  settle_state INTEGER NOT NULL DEFAULT 0,
  remark TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (settle_id, line)
);
CREATE INDEX settle_rows_order ON settle_rows(orders_id, state);
CREATE TABLE partner_balances (
  company_id TEXT NOT NULL,
  party_type INTEGER NOT NULL,
  bucket INTEGER NOT NULL,
  party_id TEXT NOT NULL,
  should_amount BIGINT NOT NULL DEFAULT 0,
  actual_amount BIGINT NOT NULL DEFAULT 0,
  discount_amount BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (company_id, party_type, bucket, party_id)
)CLUSTERED;
UPDATE sales_orders SET settle_state = 9 WHERE orders_total_money <= settle_money + settle_chargeoff_money;
INSERT INTO partner_balances (company_id, party_type, bucket, party_id, should_amount)
SELECT company_id, 1, CASE g.k WHEN 0 THEN 0 WHEN 1 THEN o.d / 10000 * 10000 WHEN 2 THEN o.d / 100 * 100 ELSE o.d END,
  receiver_id, SUM(orders_total_money) FROM (
  SELECT company_id, receiver_id, orders_total_money, DAYKEY AS d FROM sales_orders
  WHERE is_deleted = 0 AND state <> -1) o
CROSS JOIN (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3) g
GROUP BY company_id, receiver_id, 3;
UPDATE purchase_orders SET settle_state = 9 WHERE orders_total_money <= settle_money + settle_chargeoff_money;
INSERT INTO partner_balances (company_id, party_type, bucket, party_id, should_amount)
SELECT company_id, 2, CASE g.k WHEN 0 THEN 0 WHEN 1 THEN o.d / 10000 * 10000 WHEN 2 THEN o.d / 100 * 100 ELSE o.d END,
  supplier_id, SUM(orders_total_money) FROM (
  SELECT company_id, supplier_id, orders_total_money, DAYKEY AS d FROM purchase_orders
  WHERE is_deleted = 0 AND state <> -1) o
CROSS JOIN (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3) g
GROUP BY company_id, supplier_id, 3
)sql"_s;
    // On SQLite the balance rows are kept in key order, so the rows of one
    // bucket (every party's figures for a year, a month or a day) lie
    // together instead of one table page per row.
    script.replace(u")CLUSTERED"_s, engine == Engine::Sqlite ? u") WITHOUT ROWID"_s : u")"_s);
    // The day of orders_date on the company's clock as yyyymmdd.
    script.replace(u"DAYKEY"_s,
        engine == Engine::Postgres
            ? u"CAST(to_char(to_timestamp(orders_date / 1000.0) AT TIME ZONE 'UTC' + interval '8 hours', 'YYYYMMDD') AS INTEGER)"_s
            : u"CAST(strftime('%Y%m%d', orders_date / 1000 + 28800, 'unixepoch') AS INTEGER)"_s);
    return script;
}

// How many live documents each company has per order state and settlement
// state, so the order lists' totals (all of a company's orders, or those of
// some states) are a sum of a few kept rows instead of a count of every
// order. Kept by triggers on the document tables, so no way of writing a
// document can leave them behind. On PostgreSQL every connection adds into
// its own slot (see countSlotsPgScript): a company's orders are
// saved at once by many connections, which would otherwise all queue on the
// one row of new, unsettled orders; the two rows an update moves an order
// between are written in key order, so two connections sharing a slot queue
// instead of deadlocking.
QString documentCountsScript(Engine engine)
{
    QString script = uR"sql(
CREATE TABLE document_counts (
  company_id TEXT NOT NULL,
  doc_table TEXT NOT NULL,
  state INTEGER NOT NULL,
  settle_state INTEGER NOT NULL,
  slot INTEGER NOT NULL,
  n BIGINT NOT NULL,
  PRIMARY KEY (company_id, doc_table, state, settle_state, slot)
);
INSERT INTO document_counts (company_id, doc_table, state, settle_state, slot, n)
SELECT company_id, 'sales_orders', state, settle_state, 0, COUNT(*) FROM sales_orders WHERE is_deleted = 0
GROUP BY company_id, state, settle_state;
INSERT INTO document_counts (company_id, doc_table, state, settle_state, slot, n)
SELECT company_id, 'purchase_orders', state, settle_state, 0, COUNT(*) FROM purchase_orders WHERE is_deleted = 0
GROUP BY company_id, state, settle_state;
)sql"_s;
    if (engine == Engine::Sqlite) {
        const QString add = uR"sql(
  INSERT INTO document_counts (company_id, doc_table, state, settle_state, slot, n)
  SELECT ROW.company_id, 'TABLE', ROW.state, ROW.settle_state, 0, DELTA WHERE ROW.is_deleted = 0
  ON CONFLICT (company_id, doc_table, state, settle_state, slot) DO UPDATE SET n = n + excluded.n;
)sql"_s;
        auto side = [&](const QString &row, const QString &delta) {
            return QString(add).replace(u"ROW"_s, row).replace(u"DELTA"_s, delta);
        };
        for (const QString &table : {u"sales_orders"_s, u"purchase_orders"_s}) {
            script
                += QString(u"CREATE TRIGGER TABLE_count_insert AFTER INSERT ON TABLE BEGIN"_s + side(u"NEW"_s, u"1"_s)
                    + u"END;\nCREATE TRIGGER TABLE_count_delete AFTER DELETE ON TABLE BEGIN"_s + side(u"OLD"_s, u"-1"_s)
                    + u"END;\nCREATE TRIGGER TABLE_count_update AFTER UPDATE OF company_id, state, settle_state, "
                      "is_deleted ON TABLE\n  WHEN OLD.company_id IS NOT NEW.company_id OR OLD.state IS NOT NEW.state "
                      "OR OLD.settle_state IS NOT NEW.settle_state\n  OR OLD.is_deleted IS NOT NEW.is_deleted BEGIN"_s
                    + side(u"OLD"_s, u"-1"_s) + side(u"NEW"_s, u"1"_s) + u"END;\n"_s)
                       .replace(u"TABLE"_s, table);
        }
        return script;
    }
    script += uR"sql(
CREATE FUNCTION document_counts_add(c TEXT, t TEXT, st INTEGER, ss INTEGER, d INTEGER) RETURNS void
LANGUAGE sql AS $$
  INSERT INTO document_counts (company_id, doc_table, state, settle_state, slot, n)
  VALUES (c, t, st, ss, pg_backend_pid() % 64, d)
  ON CONFLICT (company_id, doc_table, state, settle_state, slot) DO UPDATE SET n = document_counts.n + excluded.n
$$;
CREATE FUNCTION document_counts_keep() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    IF NEW.is_deleted = 0 THEN
      PERFORM document_counts_add(NEW.company_id, TG_TABLE_NAME, NEW.state, NEW.settle_state, 1);
    END IF;
  ELSIF TG_OP = 'DELETE' THEN
    IF OLD.is_deleted = 0 THEN
      PERFORM document_counts_add(OLD.company_id, TG_TABLE_NAME, OLD.state, OLD.settle_state, -1);
    END IF;
  ELSIF (OLD.company_id, OLD.state, OLD.settle_state, OLD.is_deleted)
      IS DISTINCT FROM (NEW.company_id, NEW.state, NEW.settle_state, NEW.is_deleted) THEN
    IF (OLD.company_id, OLD.state, OLD.settle_state) <= (NEW.company_id, NEW.state, NEW.settle_state) THEN
      IF OLD.is_deleted = 0 THEN
        PERFORM document_counts_add(OLD.company_id, TG_TABLE_NAME, OLD.state, OLD.settle_state, -1);
      END IF;
      IF NEW.is_deleted = 0 THEN
        PERFORM document_counts_add(NEW.company_id, TG_TABLE_NAME, NEW.state, NEW.settle_state, 1);
      END IF;
    ELSE
      IF NEW.is_deleted = 0 THEN
        PERFORM document_counts_add(NEW.company_id, TG_TABLE_NAME, NEW.state, NEW.settle_state, 1);
      END IF;
      IF OLD.is_deleted = 0 THEN
        PERFORM document_counts_add(OLD.company_id, TG_TABLE_NAME, OLD.state, OLD.settle_state, -1);
      END IF;
    END IF;
  END IF;
  RETURN NULL;
END
$$;
CREATE TRIGGER sales_orders_counts AFTER INSERT OR DELETE OR UPDATE OF company_id, state, settle_state, is_deleted
  ON sales_orders FOR EACH ROW EXECUTE FUNCTION document_counts_keep();
CREATE TRIGGER purchase_orders_counts AFTER INSERT OR DELETE OR UPDATE OF company_id, state, settle_state, is_deleted
  ON purchase_orders FOR EACH ROW EXECUTE FUNCTION document_counts_keep()
)sql"_s;
    return script;
}

// document_counts on PostgreSQL kept once per statement rather than once per
// row: a receipt approved over twenty orders moves them all in one UPDATE,
// which per row meant forty upserts of the same two counts. The rows a
// statement touched are summed per count first (the transition tables hold
// them), and the counts are written in key order, so two connections sharing
// a slot still queue instead of deadlocking. Transition tables take no column
// list, so the update trigger runs for every update of an order; it writes
// nothing unless a company, state, settlement state or deletion changed.
QString documentCountsStatementScript()
{
    return uR"sql(
DROP TRIGGER sales_orders_counts ON sales_orders;
DROP TRIGGER purchase_orders_counts ON purchase_orders;
DROP FUNCTION document_counts_keep();
CREATE FUNCTION document_counts_sum() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    INSERT INTO document_counts (company_id, doc_table, state, settle_state, slot, n)
      SELECT company_id, TG_TABLE_NAME::text, state, settle_state, pg_backend_pid() % 64, COUNT(*) FROM new_rows
      WHERE is_deleted = 0 GROUP BY company_id, state, settle_state ORDER BY company_id, state, settle_state
    ON CONFLICT (company_id, doc_table, state, settle_state, slot) DO UPDATE SET n = document_counts.n + excluded.n;
  ELSIF TG_OP = 'DELETE' THEN
    INSERT INTO document_counts (company_id, doc_table, state, settle_state, slot, n)
      SELECT company_id, TG_TABLE_NAME::text, state, settle_state, pg_backend_pid() % 64, -COUNT(*) FROM old_rows
      WHERE is_deleted = 0 GROUP BY company_id, state, settle_state ORDER BY company_id, state, settle_state
    ON CONFLICT (company_id, doc_table, state, settle_state, slot) DO UPDATE SET n = document_counts.n + excluded.n;
  ELSE
    WITH changed AS (
      SELECT o.company_id AS oc, o.state AS os, o.settle_state AS oss, o.is_deleted AS od,
        n.company_id AS nc, n.state AS ns, n.settle_state AS nss, n.is_deleted AS nd
      FROM old_rows o JOIN new_rows n ON n._id = o._id
      WHERE (o.company_id, o.state, o.settle_state, o.is_deleted)
        IS DISTINCT FROM (n.company_id, n.state, n.settle_state, n.is_deleted)),
    moves AS (
      SELECT oc AS company_id, os AS state, oss AS settle_state, -1 AS d FROM changed WHERE od = 0
      UNION ALL
      SELECT nc, ns, nss, 1 FROM changed WHERE nd = 0)
    INSERT INTO document_counts (company_id, doc_table, state, settle_state, slot, n)
      SELECT company_id, TG_TABLE_NAME::text, state, settle_state, pg_backend_pid() % 64, SUM(d) FROM moves
      GROUP BY company_id, state, settle_state HAVING SUM(d) <> 0 ORDER BY company_id, state, settle_state
    ON CONFLICT (company_id, doc_table, state, settle_state, slot) DO UPDATE SET n = document_counts.n + excluded.n;
  END IF;
  RETURN NULL;
END
$$;
)sql"_s
        + transitionTriggers(u"sales_orders_counts"_s, u"sales_orders"_s, u"document_counts_sum"_s)
        + transitionTriggers(u"purchase_orders_counts"_s, u"purchase_orders"_s, u"document_counts_sum"_s);
}

// The statements a new balance key runs (NEW: the balance row), and those
// of a balance removed (OLD). A goods is counted in a warehouse with its
// first key there and uncounted with its last.
QString stockKeyMade()
{
    return uR"sql(
  INSERT INTO stock_page_keys (company_id, goods_id, sku_id, warehouse_id, goods_time, live)
    SELECT NEW.company_id, NEW.goods_id, NEW.sku_id, NEW.warehouse_id, COALESCE(MAX(g.create_time), 0),
      COALESCE(MAX(1 - g.is_deleted), 0)
    FROM goods g WHERE g._id = NEW.goods_id AND g.company_id = NEW.company_id;
  INSERT INTO stock_page_counts (company_id, warehouse_id, balances, goods)
    SELECT NEW.company_id, NEW.warehouse_id, 1, CASE WHEN EXISTS (SELECT 1 FROM stock_page_keys o
      WHERE o.company_id = NEW.company_id AND o.goods_id = NEW.goods_id AND o.warehouse_id = NEW.warehouse_id
      AND o.sku_id <> NEW.sku_id) THEN 0 ELSE 1 END WHERE 1 = 1
    ON CONFLICT (company_id, warehouse_id) DO UPDATE
    SET balances = stock_page_counts.balances + excluded.balances, goods = stock_page_counts.goods + excluded.goods;
  INSERT INTO stock_page_dropped (company_id, warehouse_id, balances, goods)
    SELECT k.company_id, k.warehouse_id, 1, CASE WHEN EXISTS (SELECT 1 FROM stock_page_keys o
      WHERE o.company_id = NEW.company_id AND o.goods_id = NEW.goods_id AND o.warehouse_id = NEW.warehouse_id
      AND o.sku_id <> NEW.sku_id) THEN 0 ELSE 1 END
    FROM stock_page_keys k WHERE k.company_id = NEW.company_id AND k.goods_id = NEW.goods_id
      AND k.sku_id = NEW.sku_id AND k.warehouse_id = NEW.warehouse_id AND k.live = 0
    ON CONFLICT (company_id, warehouse_id) DO UPDATE
    SET balances = stock_page_dropped.balances + excluded.balances, goods = stock_page_dropped.goods + excluded.goods;
)sql"_s;
}

QString stockKeyRemoved()
{
    return uR"sql(
  UPDATE stock_page_counts SET balances = balances - 1, goods = goods - CASE WHEN EXISTS (SELECT 1
      FROM stock_page_keys o WHERE o.company_id = OLD.company_id AND o.goods_id = OLD.goods_id
      AND o.warehouse_id = OLD.warehouse_id AND o.sku_id <> OLD.sku_id) THEN 0 ELSE 1 END
    WHERE company_id = OLD.company_id AND warehouse_id = OLD.warehouse_id;
  UPDATE stock_page_dropped SET balances = balances - 1, goods = goods - CASE WHEN EXISTS (SELECT 1
      FROM stock_page_keys o WHERE o.company_id = OLD.company_id AND o.goods_id = OLD.goods_id
      AND o.warehouse_id = OLD.warehouse_id AND o.sku_id <> OLD.sku_id) THEN 0 ELSE 1 END
    WHERE company_id = OLD.company_id AND warehouse_id = OLD.warehouse_id AND EXISTS (SELECT 1 FROM stock_page_keys k
      WHERE k.company_id = OLD.company_id AND k.goods_id = OLD.goods_id AND k.sku_id = OLD.sku_id
      AND k.warehouse_id = OLD.warehouse_id AND k.live = 0);
  DELETE FROM stock_page_keys WHERE company_id = OLD.company_id AND goods_id = OLD.goods_id AND sku_id = OLD.sku_id
    AND warehouse_id = OLD.warehouse_id;
)sql"_s;
}

// What the stock pages page by, kept beside the ledger's balances:
//  - stock_page_keys: one row per balance key with its goods' creation time
//    and whether the goods is live, indexed in the pages' order (goods newest
//    first, then SKU and warehouse), over the company and per warehouse, so a
//    deep page is skipped in the index alone;
//  - stock_page_counts: per warehouse, the balance keys and the goods having
//    one, raised as balances are made;
//  - stock_page_dropped: the same for goods deleted since, raised and lowered
//    as goods are deleted and restored. A page's total is the difference.
// Kept in two tables so that a balance made (under a goods save that holds
// goods_counts) and a goods deleted (which takes goods_counts after its own
// update) never wait on each other's count rows.
// Record numbers get a trigram index for the movement list's number search:
// FTS5 over the records' own text on SQLite, pg_trgm on PostgreSQL.
QString stockPagesScript(Engine engine)
{
    QString script = uR"sql(
CREATE TABLE stock_page_keys (
  company_id TEXT NOT NULL,
  goods_id TEXT NOT NULL,
  sku_id TEXT NOT NULL,
  warehouse_id TEXT NOT NULL,
  goods_time BIGINT NOT NULL,
  live INTEGER NOT NULL,
  PRIMARY KEY (company_id, goods_id, sku_id, warehouse_id)
)CLUSTERED;
CREATE INDEX stock_page_keys_newest
  ON stock_page_keys(company_id, live, goods_time DESC, goods_id DESC, sku_id, warehouse_id);
CREATE INDEX stock_page_keys_warehouse
  ON stock_page_keys(company_id, warehouse_id, live, goods_time DESC, goods_id DESC, sku_id);
CREATE TABLE stock_page_counts (
  company_id TEXT NOT NULL,
  warehouse_id TEXT NOT NULL,
  balances BIGINT NOT NULL DEFAULT 0,
  goods BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (company_id, warehouse_id)
);
CREATE TABLE stock_page_dropped (
  company_id TEXT NOT NULL,
  warehouse_id TEXT NOT NULL,
  balances BIGINT NOT NULL DEFAULT 0,
  goods BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (company_id, warehouse_id)
);
INSERT INTO stock_page_keys (company_id, goods_id, sku_id, warehouse_id, goods_time, live)
  SELECT b.company_id, b.goods_id, b.sku_id, b.warehouse_id, COALESCE(g.create_time, 0),
    CASE WHEN g.is_deleted = 0 THEN 1 ELSE 0 END
  FROM stock_balances b LEFT JOIN goods g ON g._id = b.goods_id AND g.company_id = b.company_id;
INSERT INTO stock_page_counts (company_id, warehouse_id, balances, goods)
  SELECT company_id, warehouse_id, COUNT(*), COUNT(DISTINCT goods_id) FROM stock_page_keys
  GROUP BY company_id, warehouse_id;
INSERT INTO stock_page_dropped (company_id, warehouse_id, balances, goods)
  SELECT company_id, warehouse_id, COUNT(*), COUNT(DISTINCT goods_id) FROM stock_page_keys WHERE live = 0
  GROUP BY company_id, warehouse_id;
)sql"_s;
    const QString added = stockKeyMade();
    const QString removed = stockKeyRemoved();
    // A goods deleted (restored) moves its keys to (from) the dropped counts.
    const QString goodsChanged = uR"sql(
  INSERT INTO stock_page_dropped (company_id, warehouse_id, balances, goods)
    SELECT company_id, warehouse_id, (2 * NEW.is_deleted - 1) * COUNT(*), 2 * NEW.is_deleted - 1
    FROM stock_page_keys WHERE company_id = NEW.company_id AND goods_id = NEW._id AND live = NEW.is_deleted
    GROUP BY company_id, warehouse_id ORDER BY warehouse_id
    ON CONFLICT (company_id, warehouse_id) DO UPDATE
    SET balances = stock_page_dropped.balances + excluded.balances, goods = stock_page_dropped.goods + excluded.goods;
  UPDATE stock_page_keys SET live = 1 - NEW.is_deleted, goods_time = NEW.create_time
    WHERE company_id = NEW.company_id AND goods_id = NEW._id;
)sql"_s;
    if (engine == Engine::Sqlite) {
        script.replace(u")CLUSTERED"_s, u") WITHOUT ROWID"_s);
        script += u"CREATE TRIGGER stock_page_keys_insert AFTER INSERT ON stock_balances BEGIN"_s + added
            + u"END;\nCREATE TRIGGER stock_page_keys_delete AFTER DELETE ON stock_balances BEGIN"_s + removed
            + u"END;\nCREATE TRIGGER stock_page_keys_goods AFTER UPDATE OF is_deleted, create_time ON goods\n"
              "WHEN OLD.is_deleted <> NEW.is_deleted OR OLD.create_time <> NEW.create_time BEGIN"_s
            + goodsChanged + uR"sql(END;
CREATE VIRTUAL TABLE stock_record_numbers USING fts5(opt_no, content = 'stock_records', tokenize = 'trigram');
INSERT INTO stock_record_numbers (stock_record_numbers) VALUES ('rebuild');
CREATE TRIGGER stock_record_numbers_insert AFTER INSERT ON stock_records BEGIN
  INSERT INTO stock_record_numbers (rowid, opt_no) VALUES (NEW.rowid, NEW.opt_no);
END;
CREATE TRIGGER stock_record_numbers_delete AFTER DELETE ON stock_records BEGIN
  INSERT INTO stock_record_numbers (stock_record_numbers, rowid, opt_no) VALUES ('delete', OLD.rowid, OLD.opt_no);
END;
CREATE TRIGGER stock_record_numbers_update AFTER UPDATE OF opt_no ON stock_records BEGIN
  INSERT INTO stock_record_numbers (stock_record_numbers, rowid, opt_no) VALUES ('delete', OLD.rowid, OLD.opt_no);
  INSERT INTO stock_record_numbers (rowid, opt_no) VALUES (NEW.rowid, NEW.opt_no);
END
)sql"_s;
    } else {
        script.replace(u")CLUSTERED"_s, u")"_s);
        script += u"CREATE FUNCTION stock_page_keys_keep() RETURNS trigger LANGUAGE plpgsql AS $$\nBEGIN\n"
                  "IF TG_OP = 'INSERT' THEN"_s
            + added + u"ELSE"_s + removed + u"END IF;\nRETURN NULL;\nEND\n$$;\n"
                "CREATE TRIGGER stock_page_keys_keep AFTER INSERT OR DELETE ON stock_balances\n"
                "  FOR EACH ROW EXECUTE FUNCTION stock_page_keys_keep();\n"
                "CREATE FUNCTION stock_page_keys_goods() RETURNS trigger LANGUAGE plpgsql AS $$\nBEGIN"_s
            + goodsChanged + uR"sql(RETURN NULL;
END
$$;
CREATE TRIGGER stock_page_keys_goods AFTER UPDATE OF is_deleted, create_time ON goods FOR EACH ROW
  WHEN (OLD.is_deleted <> NEW.is_deleted OR OLD.create_time <> NEW.create_time)
  EXECUTE FUNCTION stock_page_keys_goods();
CREATE INDEX stock_records_no_trgm ON stock_records USING gin (LOWER(opt_no) gin_trgm_ops)
)sql"_s;
    }
    return script;
}

// The stock pages' keys counted per block of their goods' creation time, at
// three sizes: 1,024 ms, 1,024 of those (about 17 minutes) and 1,024 of
// those again (about 12 days), per warehouse, the live keys ("balances") and
// the live goods having one ("goods"). A deep page walks the blocks newest
// first, skipping whole ones by their counts, coarse to fine, and reads the
// keys only inside the last 1,024 ms block it lands in. Kept by triggers on
// stock_page_keys: a key made or removed, a goods deleted, restored or
// re-dated. All keys of a goods share its time and state; when they change,
// the goods is moved by its key of the lowest SKU id.
QString stockPageBlocksScript(Engine engine)
{
    QString script = uR"sql(
CREATE TABLE stock_page_blocks (
  company_id TEXT NOT NULL,
  level INTEGER NOT NULL,
  warehouse_id TEXT NOT NULL,
  block BIGINT NOT NULL,
  balances BIGINT NOT NULL DEFAULT 0,
  goods BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (company_id, level, warehouse_id, block)
);
INSERT INTO stock_page_blocks (company_id, level, warehouse_id, block, balances, goods)
  SELECT k.company_id, l.level, k.warehouse_id, k.goods_time / l.size, COUNT(*), COUNT(DISTINCT k.goods_id)
  FROM stock_page_keys k CROSS JOIN (SELECT 1 AS level, 1024 AS size UNION ALL SELECT 2, 1048576
    UNION ALL SELECT 3, 1073741824) l
  WHERE k.live = 1
  GROUP BY k.company_id, l.level, k.warehouse_id, k.goods_time / l.size;
)sql"_s;
    // One key's share (R: NEW or OLD) added with `sign`; `goods` says whether
    // it carries its goods in the warehouse.
    const auto share = [](const QString &r, const QString &sign, const QString &goods) {
        return uR"sql(
  INSERT INTO stock_page_blocks (company_id, level, warehouse_id, block, balances, goods)
    SELECT R.company_id, l.level, R.warehouse_id, R.goods_time / l.size, SIGN, SIGN * (GOODS)
    FROM (SELECT 1 AS level, 1024 AS size UNION ALL SELECT 2, 1048576 UNION ALL SELECT 3, 1073741824) l
    WHERE R.live = 1
    ON CONFLICT (company_id, level, warehouse_id, block) DO UPDATE
    SET balances = stock_page_blocks.balances + excluded.balances, goods = stock_page_blocks.goods + excluded.goods;
)sql"_s.replace(u"GOODS"_s, goods)
            .replace(u"SIGN"_s, sign)
            .replace(u"R."_s, r + u'.');
    };
    // A key made or removed carries its goods when no other key of the goods
    // is in the warehouse; on a change of time or state, the goods moves with
    // its key of the lowest SKU id.
    const auto alone = [](const QString &r) {
        return u"CASE WHEN EXISTS (SELECT 1 FROM stock_page_keys o WHERE o.company_id = R.company_id "
               "AND o.goods_id = R.goods_id AND o.warehouse_id = R.warehouse_id AND o.sku_id <> R.sku_id) "
               "THEN 0 ELSE 1 END"_s.replace(u"R."_s, r + u'.');
    };
    const auto first = [](const QString &r) {
        return u"CASE WHEN EXISTS (SELECT 1 FROM stock_page_keys o WHERE o.company_id = R.company_id "
               "AND o.goods_id = R.goods_id AND o.warehouse_id = R.warehouse_id AND o.sku_id < R.sku_id) "
               "THEN 0 ELSE 1 END"_s.replace(u"R."_s, r + u'.');
    };
    const QString made = share(u"NEW"_s, u"1"_s, alone(u"NEW"_s));
    const QString removed = share(u"OLD"_s, u"-1"_s, alone(u"OLD"_s));
    const QString moved = share(u"OLD"_s, u"-1"_s, first(u"OLD"_s)) + share(u"NEW"_s, u"1"_s, first(u"NEW"_s));
    if (engine == Engine::Sqlite) {
        script += u"CREATE TRIGGER stock_page_blocks_made AFTER INSERT ON stock_page_keys BEGIN"_s + made
            + u"END;\nCREATE TRIGGER stock_page_blocks_removed AFTER DELETE ON stock_page_keys BEGIN"_s + removed
            + u"END;\nCREATE TRIGGER stock_page_blocks_moved AFTER UPDATE OF live, goods_time ON stock_page_keys\n"
              "WHEN OLD.live <> NEW.live OR OLD.goods_time <> NEW.goods_time BEGIN"_s
            + moved + u"END"_s;
    } else {
        script += u"CREATE FUNCTION stock_page_blocks_keep() RETURNS trigger LANGUAGE plpgsql AS $$\nBEGIN\n"
                  "IF TG_OP = 'INSERT' THEN"_s
            + made + u"ELSIF TG_OP = 'DELETE' THEN"_s + removed + u"ELSE"_s + moved
            + u"END IF;\nRETURN NULL;\nEND\n$$;\n"
              "CREATE TRIGGER stock_page_blocks_keep AFTER INSERT OR DELETE ON stock_page_keys\n"
              "  FOR EACH ROW EXECUTE FUNCTION stock_page_blocks_keep();\n"
              "CREATE TRIGGER stock_page_blocks_moved AFTER UPDATE OF live, goods_time ON stock_page_keys FOR EACH ROW\n"
              "  WHEN (OLD.live <> NEW.live OR OLD.goods_time <> NEW.goods_time)\n"
              "  EXECUTE FUNCTION stock_page_blocks_keep()"_s;
    }
    return script;
}

// SQLite: fewer pages written per new balance key (a first stock-in of 20
// goods wrote about 80 leaf pages of the balances and their keys, one per key
// in each of eight b-trees, besides what the record itself writes).
//  - Balances are a WITHOUT ROWID table: the row lives in its primary key,
//    instead of a rowid table beside an index of the key, and the index by
//    warehouse goes (a warehouse's keys are its stock_page_keys).
//  - The keys lose their index by SKU (keyword hits join the keys by their
//    whole key) and by goods and warehouse: the triggers' "another key of
//    this goods in the warehouse" reads the keys of the goods in the primary
//    key, the warehouse kept out of the choice of index (+o.warehouse_id), so
//    it never walks the warehouse's index instead.
//  - A key takes its goods' category as it is made, not in an UPDATE of the
//    row just inserted.
QString stockKeysLeanSqliteScript()
{
    const QString blocks = stockPageBlocksScript(Engine::Sqlite);
    const QString blockTriggers = blocks.mid(blocks.indexOf(u"CREATE TRIGGER stock_page_blocks_made"_s));
    QString made = stockKeyMade();
    made.replace(u"warehouse_id, goods_time, live)\n"_s, u"warehouse_id, goods_time, live, cid)\n"_s)
        .replace(u"COALESCE(MAX(1 - g.is_deleted), 0)\n"_s, u"COALESCE(MAX(1 - g.is_deleted), 0), COALESCE(MAX(g.cid), '')\n"_s);
    QString script = uR"sql(
CREATE TABLE stock_balances_kept (
  company_id TEXT NOT NULL,
  goods_id TEXT NOT NULL,
  sku_id TEXT NOT NULL DEFAULT '',
  warehouse_id TEXT NOT NULL,
  remain_count BIGINT NOT NULL DEFAULT 0,
  cost_price BIGINT NOT NULL DEFAULT 0,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, goods_id, sku_id, warehouse_id)
) WITHOUT ROWID;
INSERT INTO stock_balances_kept (company_id, goods_id, sku_id, warehouse_id, remain_count, cost_price, update_time)
  SELECT company_id, goods_id, sku_id, warehouse_id, remain_count, cost_price, update_time FROM stock_balances;
DROP TABLE stock_balances;
ALTER TABLE stock_balances_kept RENAME TO stock_balances;
DROP INDEX stock_page_keys_sku;
DROP INDEX stock_page_keys_goods;
DROP TRIGGER stock_page_keys_category_new;
DROP TRIGGER stock_page_blocks_made;
DROP TRIGGER stock_page_blocks_removed;
DROP TRIGGER stock_page_blocks_moved;
CREATE TRIGGER stock_page_keys_insert AFTER INSERT ON stock_balances BEGIN)sql"_s
        + made + u"END;\nCREATE TRIGGER stock_page_keys_delete AFTER DELETE ON stock_balances BEGIN"_s
        + stockKeyRemoved() + u"END;\n"_s + blockTriggers;
    return script.replace(u"o.warehouse_id = "_s, u"+o.warehouse_id = "_s);
}

// What a customer or supplier owes, kept per calendar year in one row per
// party: should_m, actual_m and discount_m hold what was booked from 1 January
// to the end of month m (debt added, money received or paid, discounts), so
// any run of whole months inside a year is the difference of two columns of
// one row, and a year's whole figures are its month-12 columns. A booking in
// month m adds to the columns of months m to 12 of its row. partner_balances
// keeps only the day rows (yyyymmdd), read for the days of a partial month;
// its all-time, year and month rows are folded into the year rows here.
QString partnerYearsScript(Engine engine)
{
    QStringList columns, sums, sets;
    for (const QString &figure : {u"should"_s, u"actual"_s, u"discount"_s}) {
        for (int m = 1; m <= 12; ++m) {
            const QString col = figure + u'_' + QString::number(m);
            columns.append(u"  "_s + col + u" BIGINT NOT NULL DEFAULT 0"_s);
            sets.append(col);
            sums.append(u"SUM(CASE WHEN bucket / 100 % 100 <= "_s + QString::number(m) + u" THEN "_s + figure
                + u"_amount ELSE 0 END)"_s);
        }
    }
    QString script = u"CREATE TABLE partner_balance_years (\n"
                     "  company_id TEXT NOT NULL,\n"
                     "  party_type INTEGER NOT NULL,\n"
                     "  year INTEGER NOT NULL,\n"
                     "  party_id TEXT NOT NULL,\n"_s
        + columns.join(u",\n"_s) + u",\n  PRIMARY KEY (company_id, party_type, year, party_id)\n)"_s
        + (engine == Engine::Sqlite ? u" WITHOUT ROWID"_s : QString())
        + u";\nINSERT INTO partner_balance_years (company_id, party_type, year, party_id, "_s + sets.join(u", "_s)
        + u")\nSELECT company_id, party_type, bucket / 10000, party_id, "_s + sums.join(u", "_s)
        + u"\nFROM partner_balances WHERE bucket % 100 = 0 AND bucket % 10000 <> 0\n"
          "GROUP BY company_id, party_type, bucket / 10000, party_id;\n"
          "DELETE FROM partner_balances WHERE bucket % 100 = 0"_s;
    return script;
}

// Every SKU name a company has used, once. The stock page's keyword looks
// for SKU names holding it here (a company's names are a few colours and
// sizes over and over, not one per SKU) and then finds the SKUs of the names
// it matched by the goods_skus_names index, so a keyword no SKU name holds
// costs a walk of the company's distinct names, not of its SKUs. Names are
// only added, by triggers on goods_skus: a name whose SKUs are all gone
// stays and finds none, and a save never waits on another's row unless both
// add the same new name at once.
QString skuNamesScript(Engine engine)
{
    if (engine == Engine::Sqlite)
        return uR"sql(
CREATE TABLE goods_sku_names (
  company_id TEXT NOT NULL,
  name TEXT NOT NULL,
  PRIMARY KEY (company_id, name)
) WITHOUT ROWID;
INSERT OR IGNORE INTO goods_sku_names (company_id, name) SELECT company_id, name FROM goods_skus;
CREATE TRIGGER goods_sku_names_insert AFTER INSERT ON goods_skus
BEGIN
  INSERT OR IGNORE INTO goods_sku_names (company_id, name) VALUES (NEW.company_id, NEW.name);
END;
CREATE TRIGGER goods_sku_names_update AFTER UPDATE OF company_id, name ON goods_skus
WHEN OLD.company_id IS NOT NEW.company_id OR OLD.name IS NOT NEW.name
BEGIN
  INSERT OR IGNORE INTO goods_sku_names (company_id, name) VALUES (NEW.company_id, NEW.name);
END
)sql"_s;
    return uR"sql(
CREATE TABLE goods_sku_names (
  company_id TEXT NOT NULL,
  name TEXT NOT NULL,
  PRIMARY KEY (company_id, name)
);
INSERT INTO goods_sku_names (company_id, name) SELECT DISTINCT company_id, name FROM goods_skus;
CREATE FUNCTION goods_sku_names_keep() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO goods_sku_names (company_id, name) VALUES (NEW.company_id, NEW.name) ON CONFLICT DO NOTHING;
  RETURN NULL;
END $$;
CREATE TRIGGER goods_sku_names_insert AFTER INSERT ON goods_skus
  FOR EACH ROW EXECUTE FUNCTION goods_sku_names_keep();
CREATE TRIGGER goods_sku_names_update AFTER UPDATE OF company_id, name ON goods_skus
  FOR EACH ROW WHEN (OLD.company_id IS DISTINCT FROM NEW.company_id OR OLD.name IS DISTINCT FROM NEW.name)
  EXECUTE FUNCTION goods_sku_names_keep()
)sql"_s;
}

// goods_versions: per company, raised by every statement that inserts,
// changes or deletes any of its goods, whatever column and whoever writes.
// A document save reads its lines' goods from a cache kept under the version
// read in the same statement, so while the version stands a save reads one
// row instead of every goods of its lines (a 200-line order read 200 goods
// rows with their unit and SKU lists). SQLite per row; PostgreSQL per
// statement over its transition tables, the companies in key order.
QString goodsVersionsScript(Engine engine)
{
    if (engine == Engine::Sqlite)
        return uR"sql(
CREATE TABLE goods_versions (
  company_id TEXT PRIMARY KEY,
  v INTEGER NOT NULL
) WITHOUT ROWID;
CREATE TRIGGER goods_versions_insert AFTER INSERT ON goods
BEGIN
  INSERT INTO goods_versions (company_id, v) VALUES (NEW.company_id, 1)
  ON CONFLICT (company_id) DO UPDATE SET v = v + 1;
END;
CREATE TRIGGER goods_versions_update AFTER UPDATE ON goods
BEGIN
  INSERT INTO goods_versions (company_id, v) VALUES (NEW.company_id, 1)
  ON CONFLICT (company_id) DO UPDATE SET v = v + 1;
  INSERT INTO goods_versions (company_id, v) SELECT OLD.company_id, 1 WHERE OLD.company_id IS NOT NEW.company_id
  ON CONFLICT (company_id) DO UPDATE SET v = v + 1;
END;
CREATE TRIGGER goods_versions_delete AFTER DELETE ON goods
BEGIN
  INSERT INTO goods_versions (company_id, v) VALUES (OLD.company_id, 1)
  ON CONFLICT (company_id) DO UPDATE SET v = v + 1;
END
)sql"_s;
    return uR"sql(
CREATE TABLE goods_versions (
  company_id TEXT PRIMARY KEY,
  v BIGINT NOT NULL
);
CREATE FUNCTION goods_versions_keep() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    INSERT INTO goods_versions (company_id, v) SELECT DISTINCT company_id, 1 FROM new_rows ORDER BY 1
    ON CONFLICT (company_id) DO UPDATE SET v = goods_versions.v + 1;
  ELSIF TG_OP = 'DELETE' THEN
    INSERT INTO goods_versions (company_id, v) SELECT DISTINCT company_id, 1 FROM old_rows ORDER BY 1
    ON CONFLICT (company_id) DO UPDATE SET v = goods_versions.v + 1;
  ELSE
    INSERT INTO goods_versions (company_id, v)
      SELECT company_id, 1 FROM (SELECT company_id FROM old_rows UNION SELECT company_id FROM new_rows) c ORDER BY 1
    ON CONFLICT (company_id) DO UPDATE SET v = goods_versions.v + 1;
  END IF;
  RETURN NULL;
END
$$;
)sql"_s
        + transitionTriggers(u"goods_versions"_s, u"goods"_s, u"goods_versions_keep"_s);
}

// SQLite: the company's live goods counted per block of their creation
// time at the three sizes of stock_page_blocks, so that a deep page of the
// stock goods list skips whole blocks by their counts instead of stepping
// through every goods before it in the index. Kept by triggers on goods.
// (PostgreSQL keeps the same counts in per-connection slots, below.)
QString goodsPageBlocksScript()
{
    const auto share = [](const QString &r, const QString &sign) {
        return uR"sql(
  INSERT INTO goods_page_blocks (company_id, level, block, n)
    SELECT R.company_id, l.level, R.create_time / l.size, SIGN
    FROM (SELECT 1 AS level, 1024 AS size UNION ALL SELECT 2, 1048576 UNION ALL SELECT 3, 1073741824) l
    WHERE R.is_deleted = 0
    ON CONFLICT (company_id, level, block) DO UPDATE SET n = goods_page_blocks.n + excluded.n;
)sql"_s.replace(u"SIGN"_s, sign)
            .replace(u"R."_s, r + u'.');
    };
    return uR"sql(
CREATE TABLE goods_page_blocks (
  company_id TEXT NOT NULL,
  level INTEGER NOT NULL,
  block INTEGER NOT NULL,
  n INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (company_id, level, block)
) WITHOUT ROWID;
INSERT INTO goods_page_blocks (company_id, level, block, n)
  SELECT g.company_id, l.level, g.create_time / l.size, COUNT(*)
  FROM goods g CROSS JOIN (SELECT 1 AS level, 1024 AS size UNION ALL SELECT 2, 1048576
    UNION ALL SELECT 3, 1073741824) l
  WHERE g.is_deleted = 0
  GROUP BY g.company_id, l.level, g.create_time / l.size;
CREATE TRIGGER goods_page_blocks_made AFTER INSERT ON goods BEGIN)sql"_s
        + share(u"NEW"_s, u"1"_s) + u"END;\nCREATE TRIGGER goods_page_blocks_removed AFTER DELETE ON goods BEGIN"_s
        + share(u"OLD"_s, u"-1"_s)
        + u"END;\nCREATE TRIGGER goods_page_blocks_moved AFTER UPDATE OF company_id, is_deleted, create_time ON goods\n"
          "WHEN OLD.company_id IS NOT NEW.company_id OR OLD.is_deleted IS NOT NEW.is_deleted\n"
          "  OR OLD.create_time IS NOT NEW.create_time BEGIN"_s
        + share(u"OLD"_s, u"-1"_s) + share(u"NEW"_s, u"1"_s) + u"END"_s;
}

// PostgreSQL: the same counts of live goods per block of creation time,
// with the slot of document_counts: every connection adds into its own row
// (its backend's process id modulo 64), so saves of goods made at once by
// many connections do not queue on the rows of the newest blocks, and the
// rows one change writes (a goods re-dated or moved leaves one block for
// another) are written in key order, so two connections sharing a slot
// queue instead of deadlocking. Readers sum the slots of a block.
QString goodsPageBlocksPgScript()
{
    return uR"sql(
CREATE TABLE goods_page_blocks (
  company_id TEXT NOT NULL,
  level INTEGER NOT NULL,
  block BIGINT NOT NULL,
  slot INTEGER NOT NULL,
  n BIGINT NOT NULL,
  PRIMARY KEY (company_id, level, block, slot)
);
INSERT INTO goods_page_blocks (company_id, level, block, slot, n)
  SELECT g.company_id, l.level, g.create_time / l.size, 0, COUNT(*)
  FROM goods g CROSS JOIN (VALUES (1, 1024), (2, 1048576), (3, 1073741824)) l(level, size)
  WHERE g.is_deleted = 0
  GROUP BY g.company_id, l.level, g.create_time / l.size;
CREATE FUNCTION goods_page_blocks_keep() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  oc TEXT; ot BIGINT; nc TEXT; nt BIGINT;
BEGIN
  IF TG_OP <> 'INSERT' THEN
    IF OLD.is_deleted = 0 THEN oc := OLD.company_id; ot := OLD.create_time; END IF;
  END IF;
  IF TG_OP <> 'DELETE' THEN
    IF NEW.is_deleted = 0 THEN nc := NEW.company_id; nt := NEW.create_time; END IF;
  END IF;
  INSERT INTO goods_page_blocks (company_id, level, block, slot, n)
    SELECT r.c, l.level, r.t / l.size, pg_backend_pid() % 64, SUM(r.d)
    FROM (VALUES (oc, ot, -1), (nc, nt, 1)) r(c, t, d)
      CROSS JOIN (VALUES (1, 1024), (2, 1048576), (3, 1073741824)) l(level, size)
    WHERE r.c IS NOT NULL
    GROUP BY r.c, l.level, r.t / l.size
    HAVING SUM(r.d) <> 0
    ORDER BY 1, 2, 3
  ON CONFLICT (company_id, level, block, slot) DO UPDATE SET n = goods_page_blocks.n + excluded.n;
  RETURN NULL;
END $$;
CREATE TRIGGER goods_page_blocks_made AFTER INSERT OR DELETE ON goods
  FOR EACH ROW EXECUTE FUNCTION goods_page_blocks_keep();
CREATE TRIGGER goods_page_blocks_moved AFTER UPDATE OF company_id, is_deleted, create_time ON goods
  FOR EACH ROW WHEN (OLD.company_id IS DISTINCT FROM NEW.company_id OR OLD.is_deleted IS DISTINCT FROM NEW.is_deleted
    OR OLD.create_time IS DISTINCT FROM NEW.create_time)
  EXECUTE FUNCTION goods_page_blocks_keep()
)sql"_s;
}

// PostgreSQL: the stock pages' kept counts (stock_page_counts,
// stock_page_dropped, stock_page_blocks) and the records per day
// (stock_record_days) in per-connection slots, as document_counts and
// goods_page_blocks keep theirs. The first stock-in of goods into a
// warehouse makes balance keys, and every such booking of the company added
// into the same few rows of that warehouse (its count row and the blocks of
// the newest goods); every booking of the company added into its one row of
// the day; so bookings queued on them until each other's COMMIT. Readers sum
// the slots. A new key raises its warehouse's
// count row before any block row, so two connections sharing a slot meet
// first on that one row and queue there instead of deadlocking over blocks
// taken in different orders.
QString stockCountSlotsPgScript()
{
    return uR"sql(
ALTER TABLE stock_page_counts ADD COLUMN slot INTEGER NOT NULL DEFAULT 0;
ALTER TABLE stock_page_counts DROP CONSTRAINT stock_page_counts_pkey;
ALTER TABLE stock_page_counts ADD PRIMARY KEY (company_id, warehouse_id, slot);
ALTER TABLE stock_page_dropped ADD COLUMN slot INTEGER NOT NULL DEFAULT 0;
ALTER TABLE stock_page_dropped DROP CONSTRAINT stock_page_dropped_pkey;
ALTER TABLE stock_page_dropped ADD PRIMARY KEY (company_id, warehouse_id, slot);
ALTER TABLE stock_page_blocks ADD COLUMN slot INTEGER NOT NULL DEFAULT 0;
ALTER TABLE stock_page_blocks DROP CONSTRAINT stock_page_blocks_pkey;
ALTER TABLE stock_page_blocks ADD PRIMARY KEY (company_id, level, warehouse_id, block, slot);
ALTER TABLE stock_record_days ADD COLUMN slot INTEGER NOT NULL DEFAULT 0;
ALTER TABLE stock_record_days DROP CONSTRAINT stock_record_days_pkey;
ALTER TABLE stock_record_days ADD PRIMARY KEY (company_id, day, outbound, slot);
CREATE OR REPLACE FUNCTION stock_record_days_keep() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  oc TEXT; od BIGINT; ob INTEGER;
  nc TEXT; nd BIGINT; nb INTEGER;
BEGIN
  IF TG_OP <> 'INSERT' AND OLD.state = 1 AND OLD.is_deleted = 0 THEN
    oc := OLD.company_id; od := OLD.opt_time / 86400000; ob := CASE WHEN OLD.opt_type < 0 THEN 1 ELSE 0 END;
  END IF;
  IF TG_OP <> 'DELETE' AND NEW.state = 1 AND NEW.is_deleted = 0 THEN
    nc := NEW.company_id; nd := NEW.opt_time / 86400000; nb := CASE WHEN NEW.opt_type < 0 THEN 1 ELSE 0 END;
  END IF;
  INSERT INTO stock_record_days (company_id, day, outbound, slot, n)
    SELECT r.c, r.day, r.outbound, pg_backend_pid() % 64, SUM(r.d)
    FROM (VALUES (oc, od, ob, -1), (nc, nd, nb, 1)) r(c, day, outbound, d)
    WHERE r.c IS NOT NULL
    GROUP BY r.c, r.day, r.outbound
    HAVING SUM(r.d) <> 0
    ORDER BY 1, 2, 3
  ON CONFLICT (company_id, day, outbound, slot) DO UPDATE SET n = stock_record_days.n + excluded.n;
  RETURN NULL;
END $$;
CREATE OR REPLACE FUNCTION stock_page_keys_keep() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  r stock_balances%ROWTYPE;
  d INTEGER;
  alone INTEGER;
BEGIN
  IF TG_OP = 'INSERT' THEN r := NEW; d := 1; ELSE r := OLD; d := -1; END IF;
  -- A goods is counted in a warehouse with its first key there and
  -- uncounted with its last.
  alone := CASE WHEN EXISTS (SELECT 1 FROM stock_page_keys o WHERE o.company_id = r.company_id
    AND o.goods_id = r.goods_id AND o.warehouse_id = r.warehouse_id AND o.sku_id <> r.sku_id) THEN 0 ELSE 1 END;
  INSERT INTO stock_page_counts (company_id, warehouse_id, slot, balances, goods)
    VALUES (r.company_id, r.warehouse_id, pg_backend_pid() % 64, d, d * alone)
    ON CONFLICT (company_id, warehouse_id, slot) DO UPDATE
    SET balances = stock_page_counts.balances + excluded.balances, goods = stock_page_counts.goods + excluded.goods;
  IF TG_OP = 'INSERT' THEN
    INSERT INTO stock_page_keys (company_id, goods_id, sku_id, warehouse_id, goods_time, live)
      SELECT r.company_id, r.goods_id, r.sku_id, r.warehouse_id, COALESCE(MAX(g.create_time), 0),
        COALESCE(MAX(1 - g.is_deleted), 0)
      FROM goods g WHERE g._id = r.goods_id AND g.company_id = r.company_id;
  END IF;
  IF EXISTS (SELECT 1 FROM stock_page_keys k WHERE k.company_id = r.company_id AND k.goods_id = r.goods_id
      AND k.sku_id = r.sku_id AND k.warehouse_id = r.warehouse_id AND k.live = 0) THEN
    INSERT INTO stock_page_dropped (company_id, warehouse_id, slot, balances, goods)
      VALUES (r.company_id, r.warehouse_id, pg_backend_pid() % 64, d, d * alone)
      ON CONFLICT (company_id, warehouse_id, slot) DO UPDATE
      SET balances = stock_page_dropped.balances + excluded.balances, goods = stock_page_dropped.goods + excluded.goods;
  END IF;
  IF TG_OP = 'DELETE' THEN
    DELETE FROM stock_page_keys WHERE company_id = r.company_id AND goods_id = r.goods_id AND sku_id = r.sku_id
      AND warehouse_id = r.warehouse_id;
  END IF;
  RETURN NULL;
END $$;
CREATE OR REPLACE FUNCTION stock_page_keys_goods() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  -- A goods deleted (restored) moves its keys to (from) the dropped counts.
  INSERT INTO stock_page_dropped (company_id, warehouse_id, slot, balances, goods)
    SELECT company_id, warehouse_id, pg_backend_pid() % 64, (2 * NEW.is_deleted - 1) * COUNT(*),
      2 * NEW.is_deleted - 1
    FROM stock_page_keys WHERE company_id = NEW.company_id AND goods_id = NEW._id AND live = NEW.is_deleted
    GROUP BY company_id, warehouse_id ORDER BY warehouse_id
    ON CONFLICT (company_id, warehouse_id, slot) DO UPDATE
    SET balances = stock_page_dropped.balances + excluded.balances, goods = stock_page_dropped.goods + excluded.goods;
  UPDATE stock_page_keys SET live = 1 - NEW.is_deleted, goods_time = NEW.create_time
    WHERE company_id = NEW.company_id AND goods_id = NEW._id;
  RETURN NULL;
END $$;
CREATE OR REPLACE FUNCTION stock_page_blocks_keep() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
  oc TEXT; ow TEXT; ot BIGINT; og INTEGER;
  nc TEXT; nw TEXT; nt BIGINT; ng INTEGER;
BEGIN
  -- A key made or removed carries its goods when no other key of the goods
  -- is in the warehouse; on a change of time or state, the goods moves with
  -- its key of the lowest SKU id.
  IF TG_OP <> 'INSERT' AND OLD.live = 1 THEN
    oc := OLD.company_id; ow := OLD.warehouse_id; ot := OLD.goods_time;
    og := CASE WHEN EXISTS (SELECT 1 FROM stock_page_keys o WHERE o.company_id = OLD.company_id
      AND o.goods_id = OLD.goods_id AND o.warehouse_id = OLD.warehouse_id
      AND (o.sku_id < OLD.sku_id OR (TG_OP = 'DELETE' AND o.sku_id > OLD.sku_id))) THEN 0 ELSE 1 END;
  END IF;
  IF TG_OP <> 'DELETE' AND NEW.live = 1 THEN
    nc := NEW.company_id; nw := NEW.warehouse_id; nt := NEW.goods_time;
    ng := CASE WHEN EXISTS (SELECT 1 FROM stock_page_keys o WHERE o.company_id = NEW.company_id
      AND o.goods_id = NEW.goods_id AND o.warehouse_id = NEW.warehouse_id
      AND (o.sku_id < NEW.sku_id OR (TG_OP = 'INSERT' AND o.sku_id > NEW.sku_id))) THEN 0 ELSE 1 END;
  END IF;
  INSERT INTO stock_page_blocks (company_id, level, warehouse_id, block, slot, balances, goods)
    SELECT r.c, l.level, r.w, r.t / l.size, pg_backend_pid() % 64, SUM(r.d), SUM(r.d * r.g)
    FROM (VALUES (oc, ow, ot, -1, og), (nc, nw, nt, 1, ng)) r(c, w, t, d, g)
      CROSS JOIN (VALUES (1, 1024), (2, 1048576), (3, 1073741824)) l(level, size)
    WHERE r.c IS NOT NULL
    GROUP BY r.c, l.level, r.w, r.t / l.size
    HAVING SUM(r.d) <> 0 OR SUM(r.d * r.g) <> 0
    ORDER BY 1, 2, 3, 4
  ON CONFLICT (company_id, level, warehouse_id, block, slot) DO UPDATE
    SET balances = stock_page_blocks.balances + excluded.balances, goods = stock_page_blocks.goods + excluded.goods;
  RETURN NULL;
END $$
)sql"_s;
}

// PostgreSQL count slots numbered once per connection. The kept counts
// (document_counts, goods_page_blocks, the stock page counts and blocks,
// stock_record_days) are added into one row per slot so that connections
// writing at once do not queue on one row. The slot was the backend's process
// id modulo 64; process ids are handed out by the whole machine, so among a
// pool of sixteen connections two shared a slot more often than not, and every
// booking of one waited for the other's COMMIT. A slot now comes from a
// sequence the first time a connection needs one and is kept in a session
// setting, so live connections take different slots until 64 of them are
// open at once. The setting is cleared again if the transaction that set it
// rolls back; the connection then simply takes another number.
QString countSlotsPgScript()
{
    return uR"sql(
CREATE SEQUENCE count_slot_numbers;
CREATE FUNCTION count_slot() RETURNS integer LANGUAGE plpgsql AS $$
DECLARE s text := current_setting('mercavo.count_slot', true);
BEGIN
  IF s IS NULL OR s = '' THEN
    s := (nextval('count_slot_numbers') % 64)::text;
    PERFORM set_config('mercavo.count_slot', s, false);
  END IF;
  RETURN s::integer;
END $$;
DO $$
DECLARE f oid;
BEGIN
  FOR f IN SELECT p.oid FROM pg_proc p
      WHERE p.pronamespace = current_schema()::regnamespace AND p.prosrc LIKE '%pg_backend_pid() % 64%' LOOP
    EXECUTE replace(pg_get_functiondef(f), 'pg_backend_pid() % 64', 'count_slot()');
  END LOOP;
END $$
)sql"_s;
}

// The order-count trigger on PostgreSQL returns at once from an update that
// moves no order between counts. Transition tables allow no column list, so
// it runs for every update of an order: a receipt claiming twenty orders, a
// stock-out writing its record's id. Looking for a changed row first takes
// about a quarter of the time of running the summing upsert over none.
QString documentCountsQuickUpdatePgScript()
{
    return uR"sql(
CREATE OR REPLACE FUNCTION document_counts_sum() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    INSERT INTO document_counts (company_id, doc_table, state, settle_state, slot, n)
      SELECT company_id, TG_TABLE_NAME::text, state, settle_state, count_slot(), COUNT(*) FROM new_rows
      WHERE is_deleted = 0 GROUP BY company_id, state, settle_state ORDER BY company_id, state, settle_state
    ON CONFLICT (company_id, doc_table, state, settle_state, slot) DO UPDATE SET n = document_counts.n + excluded.n;
  ELSIF TG_OP = 'DELETE' THEN
    INSERT INTO document_counts (company_id, doc_table, state, settle_state, slot, n)
      SELECT company_id, TG_TABLE_NAME::text, state, settle_state, count_slot(), -COUNT(*) FROM old_rows
      WHERE is_deleted = 0 GROUP BY company_id, state, settle_state ORDER BY company_id, state, settle_state
    ON CONFLICT (company_id, doc_table, state, settle_state, slot) DO UPDATE SET n = document_counts.n + excluded.n;
  ELSIF EXISTS (SELECT 1 FROM old_rows o JOIN new_rows n ON n._id = o._id
      WHERE (o.company_id, o.state, o.settle_state, o.is_deleted)
        IS DISTINCT FROM (n.company_id, n.state, n.settle_state, n.is_deleted)) THEN
    WITH changed AS (
      SELECT o.company_id AS oc, o.state AS os, o.settle_state AS oss, o.is_deleted AS od,
        n.company_id AS nc, n.state AS ns, n.settle_state AS nss, n.is_deleted AS nd
      FROM old_rows o JOIN new_rows n ON n._id = o._id
      WHERE (o.company_id, o.state, o.settle_state, o.is_deleted)
        IS DISTINCT FROM (n.company_id, n.state, n.settle_state, n.is_deleted)),
    moves AS (
      SELECT oc AS company_id, os AS state, oss AS settle_state, -1 AS d FROM changed WHERE od = 0
      UNION ALL
      SELECT nc, ns, nss, 1 FROM changed WHERE nd = 0)
    INSERT INTO document_counts (company_id, doc_table, state, settle_state, slot, n)
      SELECT company_id, TG_TABLE_NAME::text, state, settle_state, count_slot(), SUM(d) FROM moves
      GROUP BY company_id, state, settle_state HAVING SUM(d) <> 0 ORDER BY company_id, state, settle_state
    ON CONFLICT (company_id, doc_table, state, settle_state, slot) DO UPDATE SET n = document_counts.n + excluded.n;
  END IF;
  RETURN NULL;
END
$$
)sql"_s;
}

// A party's balance rows on PostgreSQL folded into slot 0. For a while every
// booking went to its connection's slot, so a party gathered a row per slot
// its bookings had used, which the balance pages then all read; bookings now
// leave slot 0 only while another transaction holds it.
QString partnerSlotsFoldPgScript()
{
    QStringList yearCols, yearSums, yearSets;
    for (const QString &figure : {u"should"_s, u"actual"_s, u"discount"_s}) {
        for (int m = 1; m <= 12; ++m) {
            const QString col = figure + u'_' + QString::number(m);
            yearCols.append(col);
            yearSums.append(u"SUM("_s + col + u')');
            yearSets.append(col + u" = partner_balance_years."_s + col + u" + excluded."_s + col);
        }
    }
    return u"INSERT INTO partner_balance_years (company_id, party_type, year, party_id, slot, "_s + yearCols.join(u", "_s)
        + u")\nSELECT company_id, party_type, year, party_id, 0, "_s + yearSums.join(u", "_s)
        + u"\nFROM partner_balance_years WHERE slot <> 0 GROUP BY company_id, party_type, year, party_id\n"
          "ON CONFLICT (company_id, party_type, year, party_id, slot) DO UPDATE SET "_s
        + yearSets.join(u", "_s)
        + u";\nDELETE FROM partner_balance_years WHERE slot <> 0;\n"
          "INSERT INTO partner_balances (company_id, party_type, bucket, party_id, slot, should_amount, "
          "actual_amount, discount_amount)\nSELECT company_id, party_type, bucket, party_id, 0, SUM(should_amount), "
          "SUM(actual_amount), SUM(discount_amount)\nFROM partner_balances WHERE slot <> 0 "
          "GROUP BY company_id, party_type, bucket, party_id\n"
          "ON CONFLICT (company_id, party_type, bucket, party_id, slot) DO UPDATE SET "
          "should_amount = partner_balances.should_amount + excluded.should_amount, "
          "actual_amount = partner_balances.actual_amount + excluded.actual_amount, "
          "discount_amount = partner_balances.discount_amount + excluded.discount_amount;\n"
          "DELETE FROM partner_balances WHERE slot <> 0"_s;
}

} // namespace

const QList<Migration> &migrations()
{
    static const QList<Migration> all = {
        {1, uR"sql(
CREATE TABLE users (
  _id TEXT PRIMARY KEY,
  username TEXT NOT NULL UNIQUE,
  nickname TEXT NOT NULL DEFAULT '',
  mobile TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  avatar TEXT NOT NULL DEFAULT '',
  password_hash TEXT NOT NULL,
  last_company_id TEXT NOT NULL DEFAULT '',
  create_time BIGINT NOT NULL
);
CREATE TABLE tokens (
  token_hash TEXT PRIMARY KEY,
  uid TEXT NOT NULL,
  expires_at BIGINT NOT NULL,
  create_time BIGINT NOT NULL
);
CREATE INDEX tokens_uid ON tokens(uid);
CREATE TABLE companies (
  _id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  trade INTEGER,
  contact TEXT NOT NULL DEFAULT '',
  telephone TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  admin_name TEXT NOT NULL DEFAULT '',
  timezone TEXT NOT NULL DEFAULT '+08:00',
  theme_data TEXT NOT NULL DEFAULT '{}',
  print_data TEXT NOT NULL DEFAULT '{}',
  create_time BIGINT NOT NULL,
  create_uid TEXT NOT NULL,
  update_time BIGINT NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0
);
CREATE TABLE members (
  _id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  uid TEXT,
  member_name TEXT NOT NULL,
  member_mobile TEXT NOT NULL DEFAULT '',
  member_code TEXT NOT NULL DEFAULT '',
  department_ids TEXT NOT NULL DEFAULT '[]',
  telephone TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  state INTEGER NOT NULL DEFAULT 1,
  remark TEXT NOT NULL DEFAULT '',
  role_ids TEXT NOT NULL DEFAULT '[]',
  role_name TEXT NOT NULL DEFAULT '',
  permissions TEXT NOT NULL DEFAULT '[]',
  warehouse_ids TEXT NOT NULL DEFAULT '[]',
  area_ids TEXT NOT NULL DEFAULT '[]',
  area_names TEXT NOT NULL DEFAULT '[]',
  create_time BIGINT NOT NULL,
  create_uid TEXT NOT NULL DEFAULT '',
  update_time BIGINT NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX members_company ON members(company_id);
CREATE INDEX members_uid ON members(uid, company_id);
CREATE TABLE roles (
  _id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  role_name TEXT NOT NULL,
  remark TEXT NOT NULL DEFAULT '',
  state INTEGER NOT NULL DEFAULT 1,
  permission TEXT NOT NULL DEFAULT '[]',
  create_time BIGINT NOT NULL,
  create_uid TEXT NOT NULL DEFAULT '',
  update_time BIGINT NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX roles_company ON roles(company_id);
CREATE TABLE login_failures (
  username TEXT NOT NULL,
  at_ms BIGINT NOT NULL
);
CREATE INDEX login_failures_user ON login_failures(username, at_ms);
CREATE TABLE captchas (
  _id TEXT PRIMARY KEY,
  device TEXT NOT NULL,
  scene TEXT NOT NULL,
  answer_hash TEXT NOT NULL,
  expires_at BIGINT NOT NULL,
  used INTEGER NOT NULL DEFAULT 0,
  create_time BIGINT NOT NULL
);
CREATE INDEX captchas_device ON captchas(device, create_time);
CREATE TABLE qr_scenes (
  scene_id TEXT PRIMARY KEY,
  state INTEGER NOT NULL,
  uid TEXT,
  expires_at BIGINT NOT NULL,
  delivered INTEGER NOT NULL DEFAULT 0,
  create_time BIGINT NOT NULL
)
)sql"_s,
            {}},
        // Catalogue, partners, warehouses and the stock ledger. Money is kept
        // in tenths of a cent, quantities in hundredths, base-unit stock in
        // ten-thousandths: exact integers on both engines.
        {2, uR"sql(
CREATE TABLE warehouses (
  _id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  name TEXT NOT NULL,
  remark TEXT NOT NULL DEFAULT '',
  state INTEGER NOT NULL DEFAULT 1,
  create_time BIGINT NOT NULL,
  create_uid TEXT NOT NULL DEFAULT '',
  update_time BIGINT NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX warehouses_company ON warehouses(company_id, create_time);
CREATE TABLE suppliers (
  _id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  name TEXT NOT NULL,
  code TEXT NOT NULL DEFAULT '',
  remark TEXT NOT NULL DEFAULT '',
  state INTEGER NOT NULL DEFAULT 1,
  contact TEXT NOT NULL DEFAULT '',
  telephone TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  location TEXT NOT NULL DEFAULT '',
  qq TEXT NOT NULL DEFAULT '',
  weixin TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  postal TEXT NOT NULL DEFAULT '',
  create_time BIGINT NOT NULL,
  create_uid TEXT NOT NULL DEFAULT '',
  update_time BIGINT NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX suppliers_company ON suppliers(company_id, create_time);
CREATE TABLE goods_categories (
  _id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  name TEXT NOT NULL,
  pid TEXT NOT NULL DEFAULT '',
  sort INTEGER NOT NULL DEFAULT 0,
  create_time BIGINT NOT NULL,
  create_uid TEXT NOT NULL DEFAULT '',
  update_time BIGINT NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX goods_categories_company ON goods_categories(company_id, pid, sort);
CREATE TABLE goods_brands (
  _id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  brand_name TEXT NOT NULL,
  sort INTEGER NOT NULL DEFAULT 0,
  create_time BIGINT NOT NULL,
  create_uid TEXT NOT NULL DEFAULT '',
  update_time BIGINT NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX goods_brands_company ON goods_brands(company_id, sort);
CREATE TABLE goods_units (
  _id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  name TEXT NOT NULL,
  sort INTEGER NOT NULL DEFAULT 0,
  create_time BIGINT NOT NULL,
  create_uid TEXT NOT NULL DEFAULT '',
  update_time BIGINT NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX goods_units_company ON goods_units(company_id, sort);
CREATE TABLE goods_props (
  _id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  code TEXT NOT NULL DEFAULT '',
  name TEXT NOT NULL,
  value_list TEXT NOT NULL DEFAULT '[]',
  create_time BIGINT NOT NULL,
  create_uid TEXT NOT NULL DEFAULT '',
  update_time BIGINT NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX goods_props_company ON goods_props(company_id, create_time);
CREATE TABLE goods (
  _id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  name TEXT NOT NULL,
  code TEXT NOT NULL,
  img TEXT NOT NULL DEFAULT '',
  imgs TEXT NOT NULL DEFAULT '[]',
  cids TEXT NOT NULL DEFAULT '[]',
  cid TEXT NOT NULL DEFAULT '',
  cid2 TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL,
  unit_list TEXT NOT NULL DEFAULT '[]',
  unit_desc TEXT NOT NULL DEFAULT '',
  spec TEXT NOT NULL DEFAULT '',
  spec_list TEXT NOT NULL DEFAULT '[]',
  sku_datas TEXT NOT NULL DEFAULT '[]',
  price BIGINT NOT NULL DEFAULT 0,
  market_price BIGINT NOT NULL DEFAULT 0,
  bid_price BIGINT NOT NULL DEFAULT 0,
  min_price BIGINT NOT NULL DEFAULT 0,
  price_range_text TEXT NOT NULL DEFAULT '',
  unit_prices TEXT NOT NULL DEFAULT '[]',
  brand_id TEXT NOT NULL DEFAULT '',
  brand_name TEXT NOT NULL DEFAULT '',
  weight BIGINT NOT NULL DEFAULT 0,
  warranty BIGINT NOT NULL DEFAULT 0,
  supplier_id TEXT NOT NULL DEFAULT '',
  supplier_name TEXT NOT NULL DEFAULT '',
  producer TEXT NOT NULL DEFAULT '',
  state INTEGER NOT NULL DEFAULT 1,
  remark TEXT NOT NULL DEFAULT '',
  description TEXT NOT NULL DEFAULT '',
  search_text TEXT NOT NULL DEFAULT '',
  create_time BIGINT NOT NULL,
  create_uid TEXT NOT NULL DEFAULT '',
  update_time BIGINT NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX goods_company ON goods(company_id, is_deleted, create_time);
CREATE INDEX goods_company_cid ON goods(company_id, cid);
CREATE INDEX goods_company_cid2 ON goods(company_id, cid2);
CREATE UNIQUE INDEX goods_code ON goods(company_id, code) WHERE is_deleted = 0;
CREATE TABLE goods_skus (
  sku_id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  goods_id TEXT NOT NULL,
  name TEXT NOT NULL DEFAULT '',
  unit TEXT NOT NULL DEFAULT '',
  code TEXT NOT NULL DEFAULT '',
  retired INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX goods_skus_goods ON goods_skus(goods_id);
CREATE INDEX goods_skus_code ON goods_skus(company_id, code);
CREATE TABLE stock_balances (
  company_id TEXT NOT NULL,
  goods_id TEXT NOT NULL,
  sku_id TEXT NOT NULL DEFAULT '',
  warehouse_id TEXT NOT NULL,
  remain_count BIGINT NOT NULL DEFAULT 0,
  cost_price BIGINT NOT NULL DEFAULT 0,
  update_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, goods_id, sku_id, warehouse_id)
);
CREATE INDEX stock_balances_warehouse ON stock_balances(company_id, warehouse_id);
CREATE TABLE stock_records (
  _id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  opt_no TEXT NOT NULL,
  opt_time BIGINT NOT NULL,
  opt_type INTEGER NOT NULL,
  warehouse_id TEXT NOT NULL,
  warehouse_name TEXT NOT NULL DEFAULT '',
  rel_extend TEXT NOT NULL DEFAULT '',
  goods_total_count BIGINT NOT NULL DEFAULT 0,
  goods_total_money BIGINT NOT NULL DEFAULT 0,
  total_price BIGINT NOT NULL DEFAULT 0,
  rel_orders_id TEXT NOT NULL DEFAULT '',
  rel_orders_no TEXT NOT NULL DEFAULT '',
  rel_orders_type TEXT NOT NULL DEFAULT '',
  state INTEGER NOT NULL DEFAULT 1,
  remark TEXT NOT NULL DEFAULT '',
  create_uid TEXT NOT NULL DEFAULT '',
  create_uname TEXT NOT NULL DEFAULT '',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX stock_records_no ON stock_records(company_id, opt_no);
CREATE INDEX stock_records_time ON stock_records(company_id, opt_time);
CREATE TABLE stock_record_lines (
  _id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  record_id TEXT NOT NULL,
  line_no INTEGER NOT NULL,
  goods_id TEXT NOT NULL,
  goods_sku_id TEXT NOT NULL DEFAULT '',
  goods_no TEXT NOT NULL DEFAULT '',
  goods_img TEXT NOT NULL DEFAULT '',
  goods_name TEXT NOT NULL DEFAULT '',
  goods_spec TEXT NOT NULL DEFAULT '',
  goods_unit TEXT NOT NULL DEFAULT '',
  goods_cnt BIGINT NOT NULL DEFAULT 0,
  goods_price BIGINT NOT NULL DEFAULT 0,
  total_money BIGINT NOT NULL DEFAULT 0,
  scale BIGINT NOT NULL DEFAULT 100,
  base_cnt BIGINT NOT NULL DEFAULT 0,
  cost_price BIGINT NOT NULL DEFAULT 0,
  remark TEXT NOT NULL DEFAULT ''
);
CREATE INDEX stock_record_lines_record ON stock_record_lines(record_id, line_no);
CREATE INDEX stock_record_lines_goods ON stock_record_lines(company_id, goods_id)
)sql"_s,
            {}},
        // The goods keyword index (see server/domain/goodssearch.h): trigrams
        // of the name and number, and their one- and two-character pieces.
        {3, uR"sql(
ALTER TABLE goods ADD COLUMN search_pieces TEXT NOT NULL DEFAULT '';
CREATE VIRTUAL TABLE goods_trigrams USING fts5(body, tokenize = 'trigram');
CREATE VIRTUAL TABLE goods_pieces USING fts5(body, tokenize = 'unicode61 remove_diacritics 0')
)sql"_s,
            uR"sql(
ALTER TABLE goods ADD COLUMN search_pieces TEXT NOT NULL DEFAULT '';
CREATE EXTENSION IF NOT EXISTS pg_trgm;
CREATE INDEX goods_search_trgm ON goods USING gin (search_text gin_trgm_ops);
CREATE INDEX goods_search_pieces ON goods USING gin (string_to_array(search_pieces, ' '))
)sql"_s},
        // Live goods per company and state, so an unfiltered goods list
        // answers its total without counting every row; an index that serves
        // the pickers' enabled-goods lists in order.
        {4, uR"sql(
CREATE TABLE goods_counts (
  company_id TEXT NOT NULL,
  state INTEGER NOT NULL,
  n BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (company_id, state)
);
INSERT INTO goods_counts (company_id, state, n) SELECT company_id, state, COUNT(*) FROM goods WHERE is_deleted = 0 GROUP BY company_id, state;
CREATE INDEX goods_company_state ON goods(company_id, is_deleted, state, create_time)
)sql"_s,
            {}},
        // Sign-in failures become counters per user name, device and address,
        // raised before the password is checked.
        {5, uR"sql(
DROP TABLE login_failures;
CREATE TABLE login_counters (
  counter_key TEXT PRIMARY KEY,
  failures INTEGER NOT NULL,
  last_at BIGINT NOT NULL
);
CREATE INDEX login_counters_last ON login_counters(last_at)
)sql"_s,
            {}},
        // Customers, sales orders, idempotent replays, export files and the
        // national area list (its rows are added by areaRows() below).
        {6, uR"sql(
CREATE TABLE stores (
  _id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  name TEXT NOT NULL,
  code TEXT NOT NULL DEFAULT '',
  area_id TEXT NOT NULL DEFAULT '',
  area_ids TEXT NOT NULL DEFAULT '[]',
  area_name TEXT NOT NULL DEFAULT '',
  sale_mid TEXT NOT NULL DEFAULT '',
  state INTEGER NOT NULL DEFAULT 1,
  remark TEXT NOT NULL DEFAULT '',
  sale_grade INTEGER NOT NULL DEFAULT 0,
  max_debt_amount BIGINT NOT NULL DEFAULT 0,
  contact TEXT NOT NULL DEFAULT '',
  telephone TEXT NOT NULL DEFAULT '',
  address TEXT NOT NULL DEFAULT '',
  location TEXT NOT NULL DEFAULT '',
  qq TEXT NOT NULL DEFAULT '',
  weixin TEXT NOT NULL DEFAULT '',
  email TEXT NOT NULL DEFAULT '',
  postal TEXT NOT NULL DEFAULT '',
  create_time BIGINT NOT NULL,
  create_uid TEXT NOT NULL DEFAULT '',
  update_time BIGINT NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX stores_company ON stores(company_id, is_deleted, create_time);
CREATE TABLE sales_orders (
  _id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  orders_no TEXT NOT NULL,
  orders_date BIGINT NOT NULL DEFAULT 0,
  orders_type INTEGER NOT NULL DEFAULT 1,
  state INTEGER NOT NULL DEFAULT 0,
  receiver_id TEXT NOT NULL DEFAULT '',
  receiver TEXT NOT NULL DEFAULT '{}',
  sale_manid TEXT NOT NULL DEFAULT '',
  sales_name TEXT NOT NULL DEFAULT '',
  orders_goods TEXT NOT NULL DEFAULT '[]',
  goods_total_count BIGINT NOT NULL DEFAULT 0,
  goods_original_money BIGINT NOT NULL DEFAULT 0,
  goods_discount_money BIGINT NOT NULL DEFAULT 0,
  goods_total_money BIGINT NOT NULL DEFAULT 0,
  orders_extend_fee BIGINT NOT NULL DEFAULT 0,
  orders_discount_money BIGINT NOT NULL DEFAULT 0,
  orders_total_money BIGINT NOT NULL DEFAULT 0,
  orders_remark TEXT NOT NULL DEFAULT '',
  create_remark TEXT NOT NULL DEFAULT '',
  prepare_id TEXT NOT NULL DEFAULT '',
  orders_identifys TEXT NOT NULL DEFAULT '[]',
  settle_state INTEGER NOT NULL DEFAULT 0,
  settle_money BIGINT NOT NULL DEFAULT 0,
  settle_discount_money BIGINT NOT NULL DEFAULT 0,
  settle_chargeoff_money BIGINT NOT NULL DEFAULT 0,
  settle_orders_ids TEXT NOT NULL DEFAULT '[]',
  stock_ids TEXT NOT NULL DEFAULT '[]',
  rel_stock_id TEXT NOT NULL DEFAULT '',
  warehouse_id TEXT NOT NULL DEFAULT '',
  approved_uid TEXT NOT NULL DEFAULT '',
  approved_uname TEXT NOT NULL DEFAULT '',
  approved_time BIGINT NOT NULL DEFAULT 0,
  save_digest TEXT NOT NULL DEFAULT '',
  create_uid TEXT NOT NULL DEFAULT '',
  create_uname TEXT NOT NULL DEFAULT '',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX sales_orders_no ON sales_orders(company_id, orders_no);
CREATE INDEX sales_orders_date ON sales_orders(company_id, orders_date);
CREATE TABLE idempotent_replies (
  company_id TEXT NOT NULL,
  idem_key TEXT NOT NULL,
  uid TEXT NOT NULL,
  action TEXT NOT NULL,
  reply TEXT NOT NULL DEFAULT '',
  create_time BIGINT NOT NULL,
  PRIMARY KEY (company_id, idem_key)
);
CREATE INDEX idempotent_replies_time ON idempotent_replies(create_time);
CREATE TABLE export_files (
  _id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  file_name TEXT NOT NULL,
  content TEXT NOT NULL,
  sig_hash TEXT NOT NULL,
  expires_at BIGINT NOT NULL,
  create_uid TEXT NOT NULL DEFAULT '',
  create_time BIGINT NOT NULL
);
CREATE INDEX export_files_expiry ON export_files(expires_at);
CREATE TABLE areas (
  _id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  parent_id TEXT NOT NULL DEFAULT '',
  sort INTEGER NOT NULL
)
)sql"_s + areaRows(),
            {}},
        // Daily sequences of stock record numbers, taken by an atomic upsert
        // so concurrent bookings never draw the same number.
        {7, uR"sql(
CREATE TABLE number_counters (
  company_id TEXT NOT NULL,
  counter_key TEXT NOT NULL,
  n BIGINT NOT NULL,
  PRIMARY KEY (company_id, counter_key)
)
)sql"_s,
            {}},
        // The goods keyword index keyed by company and enabled state (see
        // goodsSearchScript); PostgreSQL's indexes follow the row.
        {8, goodsSearchScript(), u"SELECT 1"_s},
        // The stock pages: records in the stream's orders with what its
        // filters read, so a page is chosen in the index alone; balances of
        // one warehouse in goods order; a category's goods newest first; the
        // approved sales orders whose lines hold stock.
        {9, uR"sql(
CREATE INDEX stock_records_stream ON stock_records(company_id, is_deleted, state, opt_time, _id, opt_type);
CREATE INDEX stock_records_stream_no ON stock_records(company_id, is_deleted, state, opt_no, _id, opt_type, opt_time);
DROP INDEX stock_balances_warehouse;
CREATE INDEX stock_balances_warehouse ON stock_balances(company_id, warehouse_id, goods_id, sku_id);
CREATE INDEX goods_company_cid_time ON goods(company_id, cid, is_deleted, create_time);
CREATE INDEX sales_orders_open ON sales_orders(company_id) WHERE state = 1 AND is_deleted = 0
)sql"_s,
            {}},
        // Purchase orders: goods bought from a supplier, put into stock by
        // the ledger. The settlement columns are kept by the payments.
        {10, uR"sql(
CREATE TABLE purchase_orders (
  _id TEXT PRIMARY KEY,
  company_id TEXT NOT NULL,
  orders_no TEXT NOT NULL,
  orders_date BIGINT NOT NULL DEFAULT 0,
  orders_type INTEGER NOT NULL DEFAULT 1,
  state INTEGER NOT NULL DEFAULT 0,
  supplier_id TEXT NOT NULL DEFAULT '',
  supplier TEXT NOT NULL DEFAULT '{}',
  sale_manid TEXT NOT NULL DEFAULT '',
  sales_name TEXT NOT NULL DEFAULT '',
  orders_goods TEXT NOT NULL DEFAULT '[]',
  goods_total_count BIGINT NOT NULL DEFAULT 0,
  goods_original_money BIGINT NOT NULL DEFAULT 0,
  goods_discount_money BIGINT NOT NULL DEFAULT 0,
  goods_total_money BIGINT NOT NULL DEFAULT 0,
  orders_extend_fee BIGINT NOT NULL DEFAULT 0,
  orders_discount_money BIGINT NOT NULL DEFAULT 0,
  orders_total_money BIGINT NOT NULL DEFAULT 0,
  orders_remark TEXT NOT NULL DEFAULT '',
  create_remark TEXT NOT NULL DEFAULT '',
  settle_state INTEGER NOT NULL DEFAULT 0,
  settle_money BIGINT NOT NULL DEFAULT 0,
  settle_discount_money BIGINT NOT NULL DEFAULT 0,
  settle_chargeoff_money BIGINT NOT NULL DEFAULT 0,
  settle_orders_ids TEXT NOT NULL DEFAULT '[]',
  stock_ids TEXT NOT NULL DEFAULT '[]',
  rel_stock_id TEXT NOT NULL DEFAULT '',
  warehouse_id TEXT NOT NULL DEFAULT '',
  approved_uid TEXT NOT NULL DEFAULT '',
  approved_uname TEXT NOT NULL DEFAULT '',
  approved_time BIGINT NOT NULL DEFAULT 0,
  save_digest TEXT NOT NULL DEFAULT '',
  create_uid TEXT NOT NULL DEFAULT '',
  create_uname TEXT NOT NULL DEFAULT '',
  create_time BIGINT NOT NULL,
  update_time BIGINT NOT NULL,
  is_deleted INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX purchase_orders_no ON purchase_orders(company_id, orders_no);
CREATE INDEX purchase_orders_date ON purchase_orders(company_id, orders_date, _id);
CREATE INDEX purchase_orders_supplier ON purchase_orders(company_id, supplier_id, orders_date)
)sql"_s,
            {}},
        // Receipts and payments, the source orders each one settles, and the
        // partners' balances (see settleScript).
        {11, settleScript(Engine::Sqlite), settleScript(Engine::Postgres)},
        // Live stock records per company, day (UTC, opt_time / 86400000) and
        // direction, kept by triggers so that no booking or voiding can leave
        // them behind: the movement list counts its matches and finds a deep
        // page's day from them instead of walking every record. Goods lists
        // newest first with their tie-break in the index, so a deep page is
        // skipped in the index without reading the goods.
        {12, uR"sql(
CREATE INDEX goods_company_newest ON goods(company_id, is_deleted, create_time, _id);
DROP INDEX goods_company_cid_time;
CREATE INDEX goods_company_cid_newest ON goods(company_id, cid, is_deleted, create_time, _id);
CREATE TABLE stock_record_days (
  company_id TEXT NOT NULL,
  day BIGINT NOT NULL,
  outbound INTEGER NOT NULL,
  n BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (company_id, day, outbound)
);
INSERT INTO stock_record_days (company_id, day, outbound, n)
  SELECT company_id, opt_time / 86400000, CASE WHEN opt_type < 0 THEN 1 ELSE 0 END, COUNT(*) FROM stock_records
  WHERE state = 1 AND is_deleted = 0 GROUP BY company_id, opt_time / 86400000, CASE WHEN opt_type < 0 THEN 1 ELSE 0 END;
CREATE TRIGGER stock_record_days_insert AFTER INSERT ON stock_records WHEN NEW.state = 1 AND NEW.is_deleted = 0
BEGIN
  INSERT INTO stock_record_days (company_id, day, outbound, n)
    VALUES (NEW.company_id, NEW.opt_time / 86400000, CASE WHEN NEW.opt_type < 0 THEN 1 ELSE 0 END, 1)
    ON CONFLICT (company_id, day, outbound) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER stock_record_days_update AFTER UPDATE OF company_id, opt_time, opt_type, state, is_deleted ON stock_records
BEGIN
  UPDATE stock_record_days SET n = n - 1
    WHERE OLD.state = 1 AND OLD.is_deleted = 0 AND company_id = OLD.company_id AND day = OLD.opt_time / 86400000
    AND outbound = CASE WHEN OLD.opt_type < 0 THEN 1 ELSE 0 END;
  INSERT INTO stock_record_days (company_id, day, outbound, n)
    SELECT NEW.company_id, NEW.opt_time / 86400000, CASE WHEN NEW.opt_type < 0 THEN 1 ELSE 0 END, 1
    WHERE NEW.state = 1 AND NEW.is_deleted = 0
    ON CONFLICT (company_id, day, outbound) DO UPDATE SET n = n + 1;
END;
CREATE TRIGGER stock_record_days_delete AFTER DELETE ON stock_records WHEN OLD.state = 1 AND OLD.is_deleted = 0
BEGIN
  UPDATE stock_record_days SET n = n - 1 WHERE company_id = OLD.company_id AND day = OLD.opt_time / 86400000
    AND outbound = CASE WHEN OLD.opt_type < 0 THEN 1 ELSE 0 END;
END
)sql"_s,
            uR"sql(
CREATE INDEX goods_company_newest ON goods(company_id, is_deleted, create_time, _id);
DROP INDEX goods_company_cid_time;
CREATE INDEX goods_company_cid_newest ON goods(company_id, cid, is_deleted, create_time, _id);
CREATE TABLE stock_record_days (
  company_id TEXT NOT NULL,
  day BIGINT NOT NULL,
  outbound INTEGER NOT NULL,
  n BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (company_id, day, outbound)
);
INSERT INTO stock_record_days (company_id, day, outbound, n)
  SELECT company_id, opt_time / 86400000, CASE WHEN opt_type < 0 THEN 1 ELSE 0 END, COUNT(*) FROM stock_records
  WHERE state = 1 AND is_deleted = 0 GROUP BY company_id, opt_time / 86400000, CASE WHEN opt_type < 0 THEN 1 ELSE 0 END;
CREATE FUNCTION stock_record_days_keep() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP IN ('UPDATE', 'DELETE') AND OLD.state = 1 AND OLD.is_deleted = 0 THEN
    UPDATE stock_record_days SET n = n - 1 WHERE company_id = OLD.company_id AND day = OLD.opt_time / 86400000
      AND outbound = CASE WHEN OLD.opt_type < 0 THEN 1 ELSE 0 END;
  END IF;
  IF TG_OP IN ('INSERT', 'UPDATE') AND NEW.state = 1 AND NEW.is_deleted = 0 THEN
    INSERT INTO stock_record_days (company_id, day, outbound, n)
      VALUES (NEW.company_id, NEW.opt_time / 86400000, CASE WHEN NEW.opt_type < 0 THEN 1 ELSE 0 END, 1)
      ON CONFLICT (company_id, day, outbound) DO UPDATE SET n = stock_record_days.n + 1;
  END IF;
  RETURN NULL;
END
$$;
CREATE TRIGGER stock_record_days_keep AFTER INSERT OR DELETE OR UPDATE OF company_id, opt_time, opt_type, state, is_deleted
  ON stock_records FOR EACH ROW EXECUTE FUNCTION stock_record_days_keep()
)sql"_s},
        // The stock pages' own keys and counts (see stockPagesScript) and an
        // index of the record numbers' trigrams for the movement list's
        // number search.
        {13, stockPagesScript(Engine::Sqlite), stockPagesScript(Engine::Postgres)},
        // A keyword search of the SKU rows reads the keys of the goods and
        // SKUs it finds by goods and by SKU, and scans only the company's SKU
        // names.
        {14, uR"sql(
CREATE INDEX stock_page_keys_sku ON stock_page_keys(company_id, sku_id);
CREATE INDEX goods_skus_names ON goods_skus(company_id, name, sku_id)
)sql"_s,
            {}},
        // A new balance asks whether its goods already has another key in the
        // warehouse; with only the warehouse's index to hand SQLite walked
        // every key of the warehouse for it, twice per balance made.
        {15, uR"sql(
CREATE INDEX stock_page_keys_goods ON stock_page_keys(company_id, goods_id, warehouse_id)
)sql"_s,
            {}},
        // A customer's sales orders newest first: the source-order pickers
        // of receipts and returns list one customer's open orders, which
        // otherwise meant walking all of the company's orders.
        {16, uR"sql(
CREATE INDEX sales_orders_receiver ON sales_orders(company_id, receiver_id, orders_date, _id)
)sql"_s,
            {}},
        {17, partnerYearsScript(Engine::Sqlite), partnerYearsScript(Engine::Postgres)},
        // The SKU page of one category pages the keys of that category's
        // goods: each key carries its goods' category, set as the key is
        // made and followed when the goods moves to another.
        {18, uR"sql(
ALTER TABLE stock_page_keys ADD COLUMN cid TEXT NOT NULL DEFAULT '';
UPDATE stock_page_keys SET cid = COALESCE((SELECT g.cid FROM goods g WHERE g._id = stock_page_keys.goods_id), '');
CREATE INDEX stock_page_keys_category
  ON stock_page_keys(company_id, cid, live, goods_time DESC, goods_id DESC, sku_id, warehouse_id);
CREATE TRIGGER stock_page_keys_category_new AFTER INSERT ON stock_page_keys BEGIN
  UPDATE stock_page_keys SET cid = COALESCE((SELECT g.cid FROM goods g WHERE g._id = NEW.goods_id), '')
    WHERE company_id = NEW.company_id AND goods_id = NEW.goods_id AND sku_id = NEW.sku_id
    AND warehouse_id = NEW.warehouse_id;
END;
CREATE TRIGGER stock_page_keys_category AFTER UPDATE OF cid ON goods WHEN OLD.cid IS NOT NEW.cid BEGIN
  UPDATE stock_page_keys SET cid = COALESCE(NEW.cid, '') WHERE company_id = NEW.company_id AND goods_id = NEW._id;
END
)sql"_s,
            uR"sql(
ALTER TABLE stock_page_keys ADD COLUMN cid TEXT NOT NULL DEFAULT '';
UPDATE stock_page_keys k SET cid = g.cid FROM goods g WHERE g._id = k.goods_id AND g.cid IS NOT NULL AND g.cid <> '';
CREATE INDEX stock_page_keys_category
  ON stock_page_keys(company_id, cid, live, goods_time DESC, goods_id DESC, sku_id, warehouse_id);
CREATE FUNCTION stock_page_keys_category_new() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  NEW.cid := COALESCE((SELECT g.cid FROM goods g WHERE g._id = NEW.goods_id), '');
  RETURN NEW;
END
$$;
CREATE TRIGGER stock_page_keys_category_new BEFORE INSERT ON stock_page_keys
  FOR EACH ROW EXECUTE FUNCTION stock_page_keys_category_new();
CREATE FUNCTION stock_page_keys_category() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  UPDATE stock_page_keys SET cid = COALESCE(NEW.cid, '') WHERE company_id = NEW.company_id AND goods_id = NEW._id;
  RETURN NULL;
END
$$;
CREATE TRIGGER stock_page_keys_category AFTER UPDATE OF cid ON goods FOR EACH ROW
  WHEN (OLD.cid IS DISTINCT FROM NEW.cid) EXECUTE FUNCTION stock_page_keys_category()
)sql"_s},
        // Export files kept as bytes: their Base64 text (content, now left
        // empty) was a third larger and held twice over in memory as text.
        {19, uR"sql(
ALTER TABLE export_files ADD COLUMN bytes BLOB NOT NULL DEFAULT x''
)sql"_s,
            uR"sql(
ALTER TABLE export_files ADD COLUMN bytes BYTEA NOT NULL DEFAULT ''::bytea
)sql"_s},
        // Fragments of goods numbers found by the start of what follows them
        // (see goodsNumbersScript); PostgreSQL's trigram index serves them.
        {20, goodsNumbersScript(), u"SELECT 1"_s},
        // A party's balance rows by party: what a customer owed before a
        // period is read for the few parties of one page, which otherwise
        // meant walking every party's rows of the earlier years and days.
        {21, uR"sql(
CREATE INDEX partner_balance_years_party ON partner_balance_years(company_id, party_type, party_id, year);
CREATE INDEX partner_balances_party ON partner_balances(company_id, party_type, party_id, bucket)
)sql"_s,
            {}},
        // Live orders per company, state and settlement state for the order
        // lists' totals (see documentCountsScript).
        {22, documentCountsScript(Engine::Sqlite), documentCountsScript(Engine::Postgres)},
        // Deep stock pages skip whole blocks of keys by their counts
        // (see stockPageBlocksScript).
        {23, stockPageBlocksScript(Engine::Sqlite), stockPageBlocksScript(Engine::Postgres)},
        {24, u"SELECT 1"_s, goodsPieceCountsScript()},
        {25, u"SELECT 1"_s, goodsNumbersPgScript()},
        // The distinct SKU names the stock page's keyword looks through.
        {26, skuNamesScript(Engine::Sqlite), skuNamesScript(Engine::Postgres)},
        // Deep pages of the stock goods list on SQLite (see goodsPageBlocksScript).
        {27, goodsPageBlocksScript(), u"SELECT 1"_s},
        // Order counts on PostgreSQL kept per statement
        // (see documentCountsStatementScript).
        {28, u"SELECT 1"_s, documentCountsStatementScript()},
        {29, u"SELECT 1"_s, goodsPageBlocksPgScript()},
        // Settlement rewrites rows in place. A receipt row's state (pending,
        // booked, voided) leaves the by-order index, which then serves the
        // reservations by order alone, so booking or voiding a row no longer
        // writes an index entry. On PostgreSQL a rewritten row stays on its
        // page, with no new index entries, only when the page has room: the
        // receipt rows and the source orders (whose settlement figures a
        // receipt rewrites when it is made, approved and voided) leave room
        // on every page they fill from now on.
        {30, uR"sql(
DROP INDEX settle_rows_order;
CREATE INDEX settle_rows_order ON settle_rows(orders_id)
)sql"_s,
            uR"sql(
DROP INDEX settle_rows_order;
CREATE INDEX settle_rows_order ON settle_rows(orders_id);
ALTER TABLE settle_rows SET (fillfactor = 70);
ALTER TABLE sales_orders SET (fillfactor = 80);
ALTER TABLE purchase_orders SET (fillfactor = 80)
)sql"_s},
        // Stock record lines lose their index by goods: nothing reads lines
        // by goods (a goods' stock is its balances), and a 20-line booking
        // wrote twenty leaf pages of it, one per line, all over the index.
        // PostgreSQL keeps the stock pages' counts per connection
        // (see stockCountSlotsPgScript).
        {31, u"DROP INDEX stock_record_lines_goods"_s,
            u"DROP INDEX stock_record_lines_goods;\n"_s + stockCountSlotsPgScript()},
        // Every stock booking rewrites its balance rows (PostgreSQL: locked by
        // one upsert, written by another). A rewritten row stays on its page,
        // with no new index entries, only when the page has room: balance
        // pages leave room from now on.
        {32, u"SELECT 1"_s, u"ALTER TABLE stock_balances SET (fillfactor = 70)"_s},
        {33, u"SELECT 1"_s, countSlotsPgScript()},
        // A party's balance rows on PostgreSQL, one per connection slot
        // (count_slot(), see countSlotsPgScript), summed when read: every
        // purchase save of one supplier booked its one row of the year and
        // held it until COMMIT, so concurrent saves queued there.
        {34, u"SELECT 1"_s, uR"sql(
ALTER TABLE partner_balance_years ADD COLUMN slot INTEGER NOT NULL DEFAULT 0;
ALTER TABLE partner_balance_years DROP CONSTRAINT partner_balance_years_pkey;
ALTER TABLE partner_balance_years ADD PRIMARY KEY (company_id, party_type, year, party_id, slot);
ALTER TABLE partner_balances ADD COLUMN slot INTEGER NOT NULL DEFAULT 0;
ALTER TABLE partner_balances DROP CONSTRAINT partner_balances_pkey;
ALTER TABLE partner_balances ADD PRIMARY KEY (company_id, party_type, bucket, party_id, slot)
)sql"_s},
        // Fewer b-trees written per new balance key (see
        // stockKeysLeanSqliteScript); PostgreSQL drops the same indexes.
        {35, stockKeysLeanSqliteScript(), uR"sql(
DROP INDEX stock_balances_warehouse;
DROP INDEX stock_page_keys_sku;
DROP INDEX stock_page_keys_goods
)sql"_s},
        // Goods read by documents are kept per company version (see goodsVersionsScript).
        {36, goodsVersionsScript(Engine::Sqlite), goodsVersionsScript(Engine::Postgres)},
        // Partner balance rows folded into slot 0 (see partnerSlotsFoldPgScript).
        {37, u"SELECT 1"_s, partnerSlotsFoldPgScript()},
        {38, u"SELECT 1"_s, documentCountsQuickUpdatePgScript()},
    };
    return all;
}

} // namespace mercavo::server
