#include "server/domain/orderdocs.h"

#include "server/domain/crypto.h"
#include "server/domain/idempotency.h"
#include "server/domain/readscope.h"
#include "server/domain/records.h"
#include "server/storage/dialect.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QMutex>
#include <QSet>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::docs {

QJsonArray jsonArray(const QVariant &text)
{
    return QJsonDocument::fromJson(text.toString().toUtf8()).array();
}

QJsonObject jsonObject(const QVariant &text)
{
    return QJsonDocument::fromJson(text.toString().toUtf8()).object();
}

Decimal decimalOf(const QJsonValue &v)
{
    if (v.isString())
        return Decimal::fromString(v.toString());
    if (v.isDouble())
        return Decimal::fromDouble(v.toDouble());
    return Decimal(0);
}

const GoodsInfo::Sku *GoodsInfo::skuRow(const QString &skuId, const QString &spec, const QString &unit) const
{
    if (!skuId.isEmpty()) {
        for (const Sku &s : skus) {
            if (s.id == skuId)
                return &s;
        }
    }
    for (const Sku &s : skus) {
        if (s.unit == unit && (!hasProperties || s.name == spec))
            return &s;
    }
    return nullptr;
}

std::optional<QString> GoodsInfo::balanceSku(const QString &skuId, const QString &spec) const
{
    if (!hasProperties)
        return QString();
    const Sku *chosen = skuRow(skuId, spec, baseUnit);
    const Sku *base = skuRow({}, chosen ? chosen->name : spec, baseUnit);
    if (!base)
        return std::nullopt;
    return base->id;
}

Decimal GoodsInfo::minPriceFor(const QString &skuId, const QString &spec, const QString &unit) const
{
    const Sku *chosen = skuRow(skuId, spec, unit);
    const QString &name = chosen ? chosen->name : spec;
    if (const Sku *row = skuRow({}, name, unit))
        return row->minPrice;
    const Sku *base = skuRow({}, name, baseUnit);
    const Decimal baseMin = base ? base->minPrice : minPrice;
    return baseMin * scales.value(unit, Decimal(1));
}

namespace {

// The goods columns a document line is checked against, in the order
// lookUpGoods reads them.
enum GoodsColumn { GId, GCompany, GDeleted, GName, GCode, GUnit, GUnitList, GSpecList, GSkuDatas, GMinPrice, GVersion };
const QString kGoodsColumns
    = u"_id, company_id, is_deleted, name, code, unit, unit_list, spec_list, sku_datas, min_price"_s;
// The company's goods version (see GoodsInfoCache), bound to the company id.
const QString kGoodsVersion = u"COALESCE((SELECT v FROM goods_versions WHERE company_id = ?), 0)"_s;

GoodsInfo goodsInfo(const QVariantList &r)
{
    GoodsInfo g;
    g.id = r[GId].toString();
    g.name = r[GName].toString();
    g.code = r[GCode].toString();
    g.baseUnit = r[GUnit].toString();
    for (const QJsonValue &u : jsonArray(r[GUnitList]))
        g.scales.insert(u[u"unit"_s].toString(), decimalOf(u[u"scale"_s]));
    g.scales.insert(g.baseUnit, Decimal(1));
    // Most goods have no properties: their list is "[]" (or empty) and is
    // not parsed.
    const QString specs = r[GSpecList].toString().trimmed();
    g.hasProperties = !specs.isEmpty() && specs != u"[]"_s && !jsonArray(specs).isEmpty();
    for (const QJsonValue &v : jsonArray(r[GSkuDatas])) {
        g.skus.append({v[u"sku_id"_s].toString(), v[u"name"_s].toString(), v[u"unit"_s].toString(),
            decimalOf(v[u"min_price"_s])});
    }
    g.minPrice = unscaled(r[GMinPrice], kMoneyPlaces);
    return g;
}

// What a goods row is made into, kept by goods id under the company's goods
// version (goods_versions, raised by every write of any of its goods) read in
// the statement that read the row: every save and stock step needs its
// lines' goods, and reading and parsing their rows cost more than the rest
// of checking the lines. An entry is used only while the company's version
// is the one it was read under, so a save whose goods are all kept reads
// one row, the version, to know that they are still right.
class GoodsInfoCache {
public:
    // The kept goods of `ids` (distinct) under the company's latest version
    // seen, and the ids not kept. Nothing is kept before a version is seen.
    qint64 split(const QString &companyId, const QStringList &ids, QHash<QString, GoodsInfo> &kept, QStringList &missing)
    {
        QMutexLocker lock(&m_mutex);
        const qint64 version = m_versions.value(companyId, -1);
        for (const QString &id : ids) {
            auto it = m_entries.constFind(id);
            if (version >= 0 && it != m_entries.cend() && it->version == version && it->companyId == companyId)
                kept.insert(id, it->info);
            else
                missing.append(id);
        }
        return version;
    }
    void keep(const QString &companyId, qint64 version, const GoodsInfo &g)
    {
        QMutexLocker lock(&m_mutex);
        if (m_entries.size() >= kMaxEntries)
            m_entries.clear();
        m_entries.insert(g.id, {companyId, version, g});
    }
    void seen(const QString &companyId, qint64 version)
    {
        QMutexLocker lock(&m_mutex);
        qint64 &known = m_versions[companyId];
        known = std::max(known, version);
    }

private:
    static constexpr qsizetype kMaxEntries = 20000;
    struct Entry {
        QString companyId;
        qint64 version = 0;
        GoodsInfo info;
    };
    QMutex m_mutex;
    QHash<QString, Entry> m_entries;
    QHash<QString, qint64> m_versions;
};

GoodsInfoCache &goodsInfoCache()
{
    static GoodsInfoCache cache;
    return cache;
}

// An IN list of the distinct `values`, padded by repeating the last one to
// one of a few lengths (up to 8 as they are, then 8, 10, 12, 16, 20, 24, 32,
// ...: at most a quarter more): each length is a statement text of its own,
// which a connection prepares once and keeps, so lines of every count would
// otherwise prepare a new statement for nearly every document.
struct InList {
    QString marks; // "?, ?, ..."
    QVariantList args;
};
InList inList(const QStringList &values)
{
    InList in;
    const QStringList distinct(QSet<QString>(values.cbegin(), values.cend()).values());
    if (distinct.isEmpty())
        return in;
    qsizetype n = distinct.size();
    for (qsizetype p = 8; n > 8; p *= 2) {
        if (const qsizetype step = n <= p ? p : n <= p * 5 / 4 ? p * 5 / 4 : n <= p * 3 / 2 ? p * 3 / 2 : 0) {
            n = step;
            break;
        }
    }
    in.args.reserve(n);
    for (const QString &v : distinct)
        in.args.append(v);
    while (in.args.size() < n)
        in.args.append(distinct.last());
    in.marks = QStringList(n, u"?"_s).join(u", "_s);
    return in;
}

bool within(const Decimal &a, const Decimal &b, const Decimal &tolerance)
{
    return (a - b).abs() <= tolerance;
}

} // namespace

GoodsLookup lookUpGoods(Database &db, const QString &companyId, const QStringList &ids, const QStringList &codes)
{
    GoodsLookup out;
    GoodsInfoCache &cache = goodsInfoCache();
    const QStringList distinct(QSet<QString>(ids.cbegin(), ids.cend()).values());
    QStringList missing;
    const qint64 keptUnder = cache.split(companyId, distinct, out.byId, missing);
    // Rows of goods by id or by number, each statement reading the company's
    // goods version beside them (one snapshot, so the rows are exactly those
    // of that version); -1 when no row came back.
    auto load = [&](const QString &column, const QStringList &values) -> qint64 {
        InList in = inList(values);
        if (in.args.isEmpty())
            return -1;
        // By id the primary key alone finds the rows (a planner offered the
        // company's index as well may walk every goods of the company);
        // company and deletion are checked on what comes back.
        QString where = u"_id IN ("_s + in.marks + u')';
        QVariantList &args = in.args;
        if (column != u"_id"_s) {
            where = u"company_id = ? AND is_deleted = 0 AND code IN ("_s + in.marks + u')';
            args.prepend(companyId);
        }
        args.prepend(companyId);
        qint64 version = -1;
        // Values in column order, not a map per row: a 200-line order
        // reads 200 goods.
        db.eachRow(u"SELECT "_s + kGoodsColumns + u", "_s + kGoodsVersion + u" FROM goods WHERE "_s + where, args,
            [&](const QVariantList &r) {
                version = r[GVersion].toLongLong();
                if (r[GCompany].toString() != companyId || r[GDeleted].toInt() != 0)
                    return;
                GoodsInfo g = goodsInfo(r);
                cache.keep(companyId, version, g);
                out.byId.insert(g.id, std::move(g));
            });
        return version;
    };
    qint64 version = -1;
    if (!missing.isEmpty())
        version = load(u"_id"_s, missing);
    if (version < 0 && !out.byId.isEmpty()) {
        const auto row = db.selectOne(u"SELECT "_s + kGoodsVersion + u" AS v"_s, {companyId});
        version = row ? row->value(u"v"_s).toLongLong() : -1;
    }
    if (version >= 0 && version != keptUnder && missing.size() < distinct.size()) {
        // A goods of the company was written since the kept ones were read:
        // read them all again.
        out.byId.clear();
        version = load(u"_id"_s, distinct);
    }
    if (version >= 0)
        cache.seen(companyId, version);
    const qint64 byCode = load(u"code"_s, codes);
    if (byCode >= 0)
        cache.seen(companyId, byCode);
    // Numbers from the goods as finally read or kept (a goods read again
    // after a write keeps only its new number).
    for (const GoodsInfo &g : std::as_const(out.byId))
        out.idByCode.insert(g.code, g.id);
    return out;
}

QJsonObject lineJson(const Line &l, bool withOriginal)
{
    QJsonObject o{
        {u"goods_id"_s, l.goodsId},
        {u"goods_sku_id"_s, l.skuId},
        {u"goods_no"_s, l.goodsNo},
        {u"goods_name"_s, l.goodsName},
        {u"goods_spec"_s, l.goodsSpec},
        {u"goods_unit"_s, l.goodsUnit},
        {u"goods_img"_s, l.goodsImg},
        {u"goods_cnt"_s, jsonNumber(l.count)},
        {u"goods_price"_s, jsonNumber(l.price)},
        {u"total_money"_s, jsonNumber(l.total)},
        {u"remark"_s, l.remark},
        {u"refund_cnt"_s, 0},
    };
    if (withOriginal) {
        o.insert(u"goods_ori_price"_s, jsonNumber(l.oriPrice));
        o.insert(u"total_ori_money"_s, jsonNumber(l.oriTotal));
        o.insert(u"goods_rate"_s, jsonNumber(l.rate));
    }
    return o;
}

namespace {

void appendString(QString &out, QStringView text)
{
    out += u'"';
    // Runs of plain characters are appended whole; only quotes, backslashes
    // and control characters are written escaped.
    qsizetype plain = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= 0x20 && c != u'"' && c != u'\\')
            continue;
        out += text.sliced(plain, i - plain);
        plain = i + 1;
        switch (c) {
        case u'"':
            out += u"\\\""_s;
            break;
        case u'\\':
            out += u"\\\\"_s;
            break;
        case u'\n':
            out += u"\\n"_s;
            break;
        case u'\r':
            out += u"\\r"_s;
            break;
        case u'\t':
            out += u"\\t"_s;
            break;
        default:
            out += u"\\u00"_s + QString::number(c, 16).rightJustified(2, u'0');
        }
    }
    out += text.sliced(plain);
    out += u'"';
}

// As jsonNumber writes it: the figure as a double, whole numbers without a
// fraction.
void appendNumber(QString &out, const Decimal &value)
{
    // A figure of at most 15 digits, not below 0.0001, reads back from a
    // double as the same digits, which the decimal prints directly (no
    // trailing zeros, no exponent); others go through the double.
    const QString text = value.isNaN() ? QString() : value.toString();
    const bool fraction = text.contains(u'.');
    qsizetype digits = 0;
    qsizetype leadingZeros = 0;
    for (const QChar c : text) {
        if (!c.isDigit())
            continue;
        if (digits > 0 || c != u'0')
            ++digits;
        else if (fraction)
            ++leadingZeros;
    }
    if (value.isZero() || (digits > 0 && digits <= 15 && leadingZeros <= 4)) {
        out += text;
        return;
    }
    const double v = value.toDouble();
    if (!std::isfinite(v))
        out += u"null"_s;
    else if (v == std::trunc(v) && std::abs(v) < 9007199254740992.0)
        out += QString::number(qint64(v));
    else
        out += QString::number(v, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString linesColumn(const QList<Line> &lines, bool withOriginal)
{
    QString out;
    out.reserve(lines.size() * 320);
    out += u'[';
    // Each key is written with its quotes, colon and the comma before it in
    // one piece.
    auto text = [&](QStringView keyed, const QString &value) {
        out += keyed;
        appendString(out, value);
    };
    auto number = [&](QStringView keyed, const Decimal &value) {
        out += keyed;
        appendNumber(out, value);
    };
    for (const Line &l : lines) {
        text(out.size() > 1 ? u",{\"goods_id\":" : u"{\"goods_id\":", l.goodsId);
        text(u",\"goods_sku_id\":", l.skuId);
        text(u",\"goods_no\":", l.goodsNo);
        text(u",\"goods_name\":", l.goodsName);
        text(u",\"goods_spec\":", l.goodsSpec);
        text(u",\"goods_unit\":", l.goodsUnit);
        text(u",\"goods_img\":", l.goodsImg);
        number(u",\"goods_cnt\":", l.count);
        number(u",\"goods_price\":", l.price);
        number(u",\"total_money\":", l.total);
        text(u",\"remark\":", l.remark);
        out += u",\"refund_cnt\":0";
        if (withOriginal) {
            number(u",\"goods_ori_price\":", l.oriPrice);
            number(u",\"total_ori_money\":", l.oriTotal);
            number(u",\"goods_rate\":", l.rate);
        }
        out += u'}';
    }
    out += u']';
    return out;
}

std::optional<Reply> checkLines(
    Database &db, const QString &companyId, QList<Line> &lines, const Totals &t, bool freeText, const LineRule &rule)
{
    if (lines.isEmpty())
        return Reply::error(err::InvalidParam, u"商品清单为空"_s);
    QStringList ids;
    QStringList codes;
    for (const Line &l : std::as_const(lines)) {
        if (!l.goodsId.isEmpty())
            ids.append(l.goodsId);
        else if (!l.goodsNo.isEmpty())
            codes.append(l.goodsNo);
    }
    const GoodsLookup goods = lookUpGoods(db, companyId, ids, codes);
    Decimal sumCount, sumTotal, sumOri;
    bool anyOri = false;
    for (Line &l : lines) {
        const QString what = u"商品「"_s + l.goodsName + u"」"_s;
        // A line typed or imported without the goods' id is matched by the
        // goods number; otherwise it stays free text and carries no stock.
        if (l.goodsId.isEmpty() && goods.idByCode.contains(l.goodsNo))
            l.goodsId = goods.idByCode.value(l.goodsNo);
        if (l.goodsId.isEmpty() && !freeText)
            return Reply::error(err::InvalidParam, what + u"不在商品资料中"_s);
        if (!l.goodsId.isEmpty()) {
            auto it = goods.byId.constFind(l.goodsId);
            if (it == goods.byId.cend())
                return Reply::error(err::NotFound, what + u"不存在或已删除"_s);
            const GoodsInfo &g = *it;
            if (!g.scales.contains(l.goodsUnit))
                return Reply::error(err::InvalidParam, what + u"没有单位「"_s + l.goodsUnit + u"」"_s);
            if (!g.balanceSku(l.skuId, l.goodsSpec))
                return Reply::error(err::InvalidParam, what + u"的规格「"_s + l.goodsSpec + u"」不存在"_s);
            const GoodsInfo::Sku *sku = g.skuRow(l.skuId, l.goodsSpec, l.goodsUnit);
            if (l.skuId.isEmpty() && sku)
                l.skuId = sku->id;
            if (rule) {
                if (auto refusal = rule(g, l))
                    return refusal;
            }
        }
        // The client multiplies in binary floating point and rounds to the
        // cent: a line may differ from the exact product by one cent.
        if (!within(l.total, l.count * l.price, Decimal(1)))
            return Reply::error(err::InvalidParam, what + u"的金额与数量、单价不符"_s);
        if (!l.oriPrice.isZero() && !within(l.oriTotal, l.count * l.oriPrice, Decimal(1)))
            return Reply::error(err::InvalidParam, what + u"的原价金额与数量、原价不符"_s);
        sumCount += l.count;
        sumTotal += l.total;
        sumOri += l.oriTotal;
        anyOri = anyOri || !l.oriTotal.isZero();
    }
    const Decimal n(qint64(lines.size()));
    if (!within(t.goodsTotalCount, sumCount, n * Decimal::fromString(u"0.01")))
        return Reply::error(err::InvalidParam, u"商品总数与明细不符"_s);
    if (!within(t.goodsTotalMoney, sumTotal, n))
        return Reply::error(err::InvalidParam, u"商品金额与明细不符"_s);
    if (anyOri && !within(t.goodsOriginalMoney, sumOri, n))
        return Reply::error(err::InvalidParam, u"商品原价金额与明细不符"_s);
    if (t.discountMoney > t.goodsTotalMoney)
        return Reply::error(err::InvalidParam, u"整单优惠不能大于商品金额"_s);
    if (!within(t.totalMoney, t.goodsTotalMoney + t.extendFee - t.discountMoney, Decimal(1)))
        return Reply::error(err::InvalidParam, u"订单金额与商品金额、其他费用、整单优惠不符"_s);
    return std::nullopt;
}

QString draftDigest(const QVariantMap &columns, const QStringList &copied)
{
    // Every key and value in UTF-8 with its length before it, so that no two
    // drafts give the same bytes (the lines' text is most of a draft: its
    // UTF-8 is half the bytes of the text as held, and hashing it costs a
    // third of encoding the whole request).
    QCryptographicHash hash(QCryptographicHash::Blake2b_256);
    auto piece = [&](QStringView text) {
        const QByteArray bytes = text.toUtf8();
        const qint64 n = bytes.size();
        hash.addData(QByteArrayView(reinterpret_cast<const char *>(&n), sizeof n));
        hash.addData(bytes);
    };
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        if (copied.contains(it.key()))
            continue;
        piece(it.key());
        piece(it.value().toString());
    }
    return QString::fromLatin1(hash.result().toHex());
}

QVariantMap totalsColumns(const Totals &t)
{
    return {
        {u"goods_total_count"_s, scaled(t.goodsTotalCount, kQuantityPlaces)},
        {u"goods_original_money"_s, scaled(t.goodsOriginalMoney, kMoneyPlaces)},
        {u"goods_discount_money"_s, scaled(t.goodsDiscountMoney, kMoneyPlaces)},
        {u"goods_total_money"_s, scaled(t.goodsTotalMoney, kMoneyPlaces)},
        {u"orders_extend_fee"_s, scaled(t.extendFee, kMoneyPlaces)},
        {u"orders_discount_money"_s, scaled(t.discountMoney, kMoneyPlaces)},
        {u"orders_total_money"_s, scaled(t.totalMoney, kMoneyPlaces)},
    };
}

Reply stateChanged()
{
    return Reply::error(err::InvalidState, u"单据状态已变化，请刷新"_s);
}

std::optional<Row> lock(Database &db, const Kind &k, const QString &companyId, const QString &id)
{
    if (id.isEmpty())
        return std::nullopt;
    return db.selectOne(u"SELECT * FROM "_s + k.table + u" WHERE _id = ? AND company_id = ? AND is_deleted = 0"_s
            + dialect::lockRows(db.engine()),
        {id, companyId});
}

bool visible(const Membership &m, const Kind &k, const Row &doc)
{
    return scope::mayReadDocument(
        m, k.queryAllCode, doc.value(u"create_uid"_s).toString(), doc.value(u"sale_manid"_s).toString());
}

Reply read(Database &db, const Kind &k, const ColumnMap &map, const Membership &m, const QString &id)
{
    auto row = CompanyQuery(db, k.table, map, m.companyId).byId(id);
    if (!row || !visible(m, k, *row))
        return Reply::error(err::NotFound, k.notFound);
    QJsonObject rec = map.record(*row);
    if (rec.value(u"rel_stock_id"_s).toString().isEmpty())
        rec.remove(u"rel_stock_id"_s);
    return Reply::ok(rec);
}

std::optional<QString> insertNumbered(Database &db, const Kind &k, QVariantMap columns, const QString &number,
    const QString &uid, const QString &digest, bool *replayed)
{
    columns.insert(u"save_digest"_s, digest);
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString no = attempt == 1 ? number : number + u'-' + QString::number(attempt);
        const QString id = newId();
        columns.insert(u"_id"_s, id);
        columns.insert(u"orders_no"_s, no);
        QStringList cols;
        QVariantList args;
        for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
            cols.append(it.key());
            args.append(it.value());
        }
        const QStringList marks(cols.size(), u"?"_s);
        if (db.exec(u"INSERT INTO "_s + k.table + u" ("_s + cols.join(u", "_s) + u") VALUES ("_s + marks.join(u", "_s)
                    + u") ON CONFLICT (company_id, orders_no) DO NOTHING"_s,
                args)
            == 1)
            return id;
        auto held = db.selectOne(
            u"SELECT _id, create_uid, save_digest FROM "_s + k.table + u" WHERE company_id = ? AND orders_no = ?"_s,
            {columns.value(u"company_id"_s), no});
        if (held && held->value(u"create_uid"_s).toString() == uid
            && held->value(u"save_digest"_s).toString() == digest) {
            if (replayed)
                *replayed = true;
            return held->value(u"_id"_s).toString();
        }
    }
    return std::nullopt;
}

bool updateInState(
    Database &db, const Kind &k, const QString &companyId, const QString &id, int expectedState, QVariantMap sets)
{
    sets.insert(u"update_time"_s, nowMs());
    QStringList parts;
    QVariantList args;
    for (auto it = sets.cbegin(); it != sets.cend(); ++it) {
        parts.append(it.key() + u" = ?"_s);
        args.append(it.value());
    }
    args << id << companyId << expectedState;
    return db.exec(u"UPDATE "_s + k.table + u" SET "_s + parts.join(u", "_s)
                   + u" WHERE _id = ? AND company_id = ? AND state = ?"_s,
               args)
        == 1;
}

Reply replayable(Database &db, const Membership &m, const QString &key, const QString &action, const Prepare &prepare,
    const Write &write)
{
    auto prepared = prepare();
    if (std::holds_alternative<Reply>(prepared) && key.isEmpty())
        return std::get<Reply>(prepared);
    Transaction tx(db);
    if (!key.isEmpty()) {
        if (auto first = idempotency::claim(db, m.companyId, key, m.uid, action))
            return *first;
    }
    if (std::holds_alternative<Reply>(prepared)) {
        prepared = prepare();
        if (std::holds_alternative<Reply>(prepared))
            return std::get<Reply>(prepared); // rolled back, the key's claim with it
    }
    Reply r = write(std::move(std::get<QVariantMap>(prepared)));
    if (r.failed())
        return r; // rolled back, the key's claim with it
    if (!key.isEmpty())
        idempotency::remember(db, m.companyId, key, r);
    tx.commit();
    return r;
}

Reply transition(Database &db, const Kind &k, const Membership &m, const QString &id, const QList<int> &from, int to,
    const Effect &effect, const std::function<bool(const Row &)> &mayAct)
{
    Transaction tx(db);
    auto doc = lock(db, k, m.companyId, id);
    if (!doc || !(mayAct ? mayAct(*doc) : visible(m, k, *doc)))
        return Reply::error(err::NotFound, k.notFound);
    const int st = doc->value(u"state"_s).toInt();
    if (!from.contains(st))
        return stateChanged();
    QVariantMap sets{{u"state"_s, to}};
    if (effect) {
        if (auto refusal = effect(*doc, sets))
            return *refusal;
    }
    if (!updateInState(db, k, m.companyId, id, st, sets))
        return stateChanged();
    tx.commit();
    return Reply::ok();
}

namespace {

QStringList lineGoodsIds(const QJsonArray &lines)
{
    QStringList ids;
    for (const QJsonValue &v : lines) {
        const QString id = v[u"goods_id"_s].toString();
        if (!id.isEmpty())
            ids.append(id);
    }
    return ids;
}

// Whether all of the (distinct) goods are still live goods of the company
// (one count, reached by id alone: with the company and state in the WHERE
// SQLite walked the company's goods instead).
bool allLive(Database &db, const QString &companyId, const QStringList &ids)
{
    const InList in = inList(ids);
    if (in.args.isEmpty())
        return true;
    QVariantList args{companyId};
    args.append(in.args);
    const auto row = db.selectOne(u"SELECT SUM(CASE WHEN company_id = ? AND is_deleted = 0 THEN 1 ELSE 0 END) AS n "
                                  "FROM goods WHERE _id IN ("_s
            + in.marks + u')',
        args);
    return row && row->value(u"n"_s).toLongLong() == ids.size();
}

// The movement lines of the document's goods lines (count > 0) and the
// lines' new column text, or the refusal of a line: goods gone, a unit or
// variant they do not have. Each booked line keeps its rate and base
// quantity; its cost after booking goes where the text is cut, first in its
// object (the object written without it, its opening brace replaced).
std::variant<Reply, StockLines> makeStockLines(const QJsonArray &lines, const GoodsLookup &goods)
{
    StockLines out;
    QString piece = u"["_s;
    for (int i = 0; i < lines.size(); ++i) {
        QJsonObject l = lines[i].toObject();
        if (i > 0)
            piece += u',';
        const Decimal count = decimalOf(l[u"goods_cnt"_s]);
        if (l[u"goods_id"_s].toString().isEmpty() || count.isZero()) {
            piece += jsonColumn(l);
            continue;
        }
        const QString what = u"商品「"_s + l[u"goods_name"_s].toString() + u"」"_s;
        auto g = goods.byId.constFind(l[u"goods_id"_s].toString());
        if (g == goods.byId.cend())
            return Reply::error(err::NotFound, what + u"不存在或已删除"_s);
        const QString unit = l[u"goods_unit"_s].toString();
        if (!g->scales.contains(unit))
            return Reply::error(err::InvalidParam, what + u"没有单位「"_s + unit + u"」"_s);
        auto sku = g->balanceSku(l[u"goods_sku_id"_s].toString(), l[u"goods_spec"_s].toString());
        if (!sku)
            return Reply::error(
                err::InvalidParam, what + u"的规格「"_s + l[u"goods_spec"_s].toString() + u"」不存在"_s);
        StockLine s;
        s.goodsId = g->id;
        s.skuId = *sku;
        s.goodsNo = l[u"goods_no"_s].toString();
        s.goodsName = l[u"goods_name"_s].toString();
        s.goodsSpec = l[u"goods_spec"_s].toString();
        s.goodsUnit = unit;
        s.goodsImg = l[u"goods_img"_s].toString();
        s.remark = l[u"remark"_s].toString();
        s.count = count;
        s.scale = g->scales.value(unit);
        s.price = decimalOf(l[u"goods_price"_s]);
        if (!out.goodsIds.contains(s.goodsId))
            out.goodsIds.append(s.goodsId);
        l.insert(u"scale"_s, jsonNumber(s.scale));
        l.insert(u"base_cnt"_s, jsonNumber((s.count * s.scale).rounded(kBaseQtyPlaces)));
        l.remove(u"cost_price"_s);
        out.lines.append(s);
        piece += u"{\"cost_price\":"_s;
        out.pieces.append(piece);
        piece = u","_s + QStringView(jsonColumn(l)).mid(1);
    }
    piece += u']';
    out.pieces.append(piece);
    return out;
}

} // namespace

std::optional<StockPlan> planStock(
    Database &db, const Kind &k, const QString &companyId, const QString &id, int optType)
{
    if (id.isEmpty())
        return std::nullopt;
    auto row = db.selectOne(
        u"SELECT orders_goods FROM "_s + k.table + u" WHERE _id = ? AND company_id = ? AND is_deleted = 0"_s,
        {id, companyId});
    if (!row)
        return std::nullopt;
    StockPlan plan;
    plan.linesText = row->value(u"orders_goods"_s).toString();
    const QJsonArray lines = jsonArray(plan.linesText);
    auto made = makeStockLines(lines, lookUpGoods(db, companyId, lineGoodsIds(lines), {}));
    if (auto *ok = std::get_if<StockLines>(&made))
        plan.made = std::move(*ok);
    plan.optNo = StockLedger(db, companyId).numberAhead(optType);
    return plan;
}

std::optional<Reply> bookLines(
    Database &db, const Membership &m, const Row &doc, StockMovement mv, QVariantMap &sets, const StockPlan *plan)
{
    auto wh = CompanyTable(db, u"warehouses"_s, m.companyId).find(mv.warehouseId, u"name"_s);
    if (!wh)
        return Reply::error(err::NotFound, u"仓库不存在"_s);
    mv.warehouseName = wh->value(u"name"_s).toString();
    mv.relOrdersId = doc.value(u"_id"_s).toString();
    mv.relOrdersNo = doc.value(u"orders_no"_s).toString();
    mv.createUid = m.uid;
    mv.createUname = m.memberName;
    if (plan)
        mv.optNo = plan->optNo;
    if (!mv.optTime)
        mv.optTime = nowMs();
    // The plan's lines while the document still holds the lines it read and
    // their goods are all live; otherwise (goods deleted since, a line the
    // plan refused) made again here, which answers the refusal.
    const QString linesText = doc.value(u"orders_goods"_s).toString();
    std::optional<StockLines> made;
    if (plan && plan->made && plan->linesText == linesText && allLive(db, m.companyId, plan->made->goodsIds))
        made = plan->made;
    if (!made) {
        const QJsonArray lines = jsonArray(linesText);
        auto fresh = makeStockLines(lines, lookUpGoods(db, m.companyId, lineGoodsIds(lines), {}));
        if (auto *refusal = std::get_if<Reply>(&fresh))
            return *refusal;
        made = std::move(std::get<StockLines>(fresh));
    }
    QString column = made->pieces.first();
    QJsonArray stockIds = jsonArray(doc.value(u"stock_ids"_s));
    if (!made->lines.isEmpty()) {
        mv.lines = made->lines;
        QString refusal;
        StockLedger ledger(db, m.companyId);
        auto done = ledger.book(mv, &refusal);
        if (!done)
            return Reply::error(err::StockInsufficient, refusal);
        // Each booked line keeps the average cost after it was booked (for
        // profit figures and an exact undo).
        for (int k = 0; k < made->lines.size(); ++k)
            column += done->lineCosts[k].toString() + made->pieces[k + 1];
        stockIds.append(done->id);
        sets.insert(u"rel_stock_id"_s, done->id);
    }
    sets.insert(u"orders_goods"_s, column);
    sets.insert(u"stock_ids"_s, jsonColumn(stockIds));
    sets.insert(u"warehouse_id"_s, mv.warehouseId);
    return std::nullopt;
}

std::optional<Reply> voidStock(
    Database &db, const Membership &m, const Row &doc, QVariantMap &sets, const QString &returned)
{
    const QJsonArray stored = jsonArray(doc.value(u"orders_goods"_s));
    for (const QJsonValue &line : stored) {
        if (line[u"refund_cnt"_s].toDouble() > 0)
            return Reply::error(err::InUse, returned);
    }
    StockLedger ledger(db, m.companyId);
    for (const QJsonValue &id : jsonArray(doc.value(u"stock_ids"_s))) {
        QString refusal;
        if (!ledger.voidRecord(id.toString(), &refusal))
            return Reply::error(err::StockInsufficient, refusal);
    }
    sets.insert(u"stock_ids"_s, u"[]"_s);
    sets.insert(u"rel_stock_id"_s, QString());
    sets.insert(u"warehouse_id"_s, QString());
    QJsonArray lines;
    for (const QJsonValue &v : stored) {
        QJsonObject l = v.toObject();
        l.remove(u"cost_price"_s);
        l.remove(u"base_cnt"_s);
        l.remove(u"scale"_s);
        lines.append(l);
    }
    sets.insert(u"orders_goods"_s, jsonColumn(lines));
    return std::nullopt;
}

void applyFilter(CompanyQuery &q, const ListFilter &f)
{
    auto in = [&](const QString &column, const QList<int> &values) {
        QVariantList args;
        for (int v : values)
            args.append(v);
        q.whereIn(column, args);
    };
    if (!f.states.isEmpty())
        in(u"t.state"_s, f.states);
    if (f.unsettled)
        q.where(u"t.settle_state <> 9 AND t.state <> -1"_s);
    else if (!f.settleStates.isEmpty())
        in(u"t.settle_state"_s, f.settleStates);
    constexpr qint64 kDay = 86'400'000;
    if (f.dateRange) {
        q.where(u"t.orders_date >= ? AND t.orders_date < ?"_s, {f.startDay, f.endDay + kDay});
    }
    if (!f.ordersNo.isEmpty())
        q.contains({u"t.orders_no"_s}, f.ordersNo);
    if (!f.partyId.isEmpty() && !f.partyColumn.isEmpty())
        q.where(u"t."_s + f.partyColumn + u" = ?"_s, {f.partyId});
    // Lines are stored as compact JSON; a goods id is 24 hex characters, so
    // its key and value appear in the text exactly so.
    if (!f.goodsId.isEmpty())
        q.where(u"t.orders_goods LIKE ? ESCAPE '\\'"_s,
            {QString(u"%\"goods_id\":\""_s + likeEscaped(f.goodsId) + u"\"%"_s)});
    if (!f.memberIds.isEmpty()) {
        const QString marks = QStringList(f.memberIds.size(), u"?"_s).join(u", "_s);
        QVariantList args;
        for (int pass = 0; pass < 2; ++pass) {
            for (const QString &id : f.memberIds)
                args.append(id);
        }
        q.where(u"(t.sale_manid IN ("_s + marks
                + u") OR t.create_uid IN (SELECT mb.uid FROM members mb WHERE mb.company_id = t.company_id "
                  "AND mb.is_deleted = 0 AND mb._id IN ("_s
                + marks + u")))"_s,
            args);
    }
    if (!f.warehouseIds.isEmpty())
        q.whereIn(u"t.warehouse_id"_s, QVariantList(f.warehouseIds.cbegin(), f.warehouseIds.cend()));
    // A customer's area_ids is its path (province, city, district) as JSON
    // text, so an area of any level is one quoted element of it.
    if (!f.areaId.isEmpty() && !f.partyColumn.isEmpty())
        q.where(u"t."_s + f.partyColumn
                + u" IN (SELECT st._id FROM stores st WHERE st.company_id = t.company_id "
                  "AND st.area_ids LIKE ? ESCAPE '\\')"_s,
            {QString(u"%\""_s + likeEscaped(f.areaId) + u"\"%"_s)});
}

CompanyQuery listQuery(Database &db, const Kind &k, const ColumnMap &map, const Membership &m, const ListFilter &f)
{
    CompanyQuery q(db, k.table, map, m.companyId);
    const scope::Condition c = scope::documents(m, k.queryAllCode);
    if (!c.isEmpty())
        q.where(c.sql, c.args);
    applyFilter(q, f);
    return q;
}

namespace {

// The number of the company's documents a list of all of them, or of some
// order and settlement states, holds: summed from the kept per-state counts
// (document_counts) instead of counting every document. Nothing when the
// member reads only some documents or another filter narrows the list.
std::optional<qint64> keptTotal(Database &db, const Kind &k, const Membership &m, const ListFilter &f)
{
    if (!scope::documents(m, k.queryAllCode).isEmpty() || f.dateRange || !f.ordersNo.isEmpty() || !f.partyId.isEmpty()
        || !f.goodsId.isEmpty() || !f.memberIds.isEmpty() || !f.warehouseIds.isEmpty() || !f.areaId.isEmpty())
        return std::nullopt;
    QString sql = u"SELECT CAST(COALESCE(SUM(n), 0) AS BIGINT) AS n FROM document_counts "
                  "WHERE company_id = ? AND doc_table = ?"_s;
    QVariantList args{m.companyId, k.table};
    auto in = [&](const QString &column, const QList<int> &values) {
        sql += u" AND "_s + column + u" IN ("_s + QStringList(values.size(), u"?"_s).join(u", "_s) + u')';
        for (int v : values)
            args.append(v);
    };
    if (!f.states.isEmpty())
        in(u"state"_s, f.states);
    if (f.unsettled)
        sql += u" AND settle_state <> 9 AND state <> -1"_s;
    else if (!f.settleStates.isEmpty())
        in(u"settle_state"_s, f.settleStates);
    auto row = db.selectOne(sql, args);
    return row ? row->value(u"n"_s).toLongLong() : 0;
}

} // namespace

Reply list(Database &db, const Kind &k, const ColumnMap &map, const Membership &m, const ListFilter &f, int pageNo,
    int pageSize)
{
    CompanyQuery q = listQuery(db, k, map, m, f);
    q.sortBy(u"t.orders_date"_s, true);
    const auto page = q.page(pageNo, pageSize, keptTotal(db, k, m, f));
    QJsonArray rows;
    for (const QJsonValue &v : page.data) {
        QJsonObject r = v.toObject();
        // A document never put into or out of stock has no stock record.
        if (r.value(u"rel_stock_id"_s).toString().isEmpty())
            r.remove(u"rel_stock_id"_s);
        rows.append(r);
    }
    return Reply::list(rows, page.totalCount);
}

} // namespace mercavo::server::docs
