/*
 * Caches goods and categories as two separate pairs of an id hash plus a list of ids in
 * first-storage order, with the helpers put and listOf serving both pairs. Single and batch stores
 * emit changed once when at least one record was stored, while clear emits even when nothing was
 * held.
 */
#include "goodscache.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

// Returns false for a record whose _id is missing, empty or not text; a known id keeps its slot in
// the order and only its record is replaced.
bool put(QStringList &order, QHash<QString, QJsonObject> &map, const QJsonObject &record)
{
    const QString id = record.value(u"_id"_s).toString();
    if (id.isEmpty())
        return false;
    if (!map.contains(id))
        order.append(id);
    map.insert(id, record);
    return true;
}

QJsonArray listOf(const QStringList &order, const QHash<QString, QJsonObject> &map)
{
    QJsonArray out;
    for (const QString &id : order)
        out.append(map.value(id));
    return out;
}

} // namespace

GoodsCache::GoodsCache(QObject *parent)
    : QObject(parent)
{ }

void GoodsCache::storeGoods(const QJsonObject &goods)
{
    if (put(m_goodsOrder, m_goods, goods))
        Q_EMIT changed();
}

void GoodsCache::storeGoods(const QJsonArray &goods)
{
    bool any = false;
    // put is called before the || so that once any is true the later records are still stored.
    for (const QJsonValue &g : goods)
        any = put(m_goodsOrder, m_goods, g.toObject()) || any;
    if (any)
        Q_EMIT changed();
}

std::optional<QJsonObject> GoodsCache::goods(const QString &id) const
{
    const auto it = m_goods.constFind(id);
    if (it == m_goods.constEnd())
        return std::nullopt;
    return *it;
}

QJsonArray GoodsCache::allGoods() const
{
    return listOf(m_goodsOrder, m_goods);
}

void GoodsCache::storeCategories(const QJsonObject &category)
{
    if (put(m_categoryOrder, m_categories, category))
        Q_EMIT changed();
}

void GoodsCache::storeCategories(const QJsonArray &categories)
{
    bool any = false;
    for (const QJsonValue &c : categories)
        any = put(m_categoryOrder, m_categories, c.toObject()) || any;
    if (any)
        Q_EMIT changed();
}

QJsonArray GoodsCache::allCategories() const
{
    return listOf(m_categoryOrder, m_categories);
}

void GoodsCache::clear()
{
    m_goodsOrder.clear();
    m_goods.clear();
    m_categoryOrder.clear();
    m_categories.clear();
    Q_EMIT changed();
}

} // namespace mercavo
