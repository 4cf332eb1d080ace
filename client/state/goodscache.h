#pragma once
// The client-wide goods cache: the latest goods record seen under each goods
// id, and the goods categories seen, each in order of first storage. Filled by
// the goods list, the goods pickers and the order editors; read by the pickers
// (a picked goods' units, properties and SKUs come from here). Emptied with
// the rest of the user's data at sign-out, sign-in with a token and a company
// switch, so no record of another company survives.
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QStringList>
#include <optional>

namespace mercavo {

class GoodsCache : public QObject {
    Q_OBJECT
public:
    explicit GoodsCache(QObject *parent = nullptr);

    // A record replaces the one stored under the same `_id`, keeping its
    // place; records without an `_id` are not stored.
    void storeGoods(const QJsonObject &goods);
    void storeGoods(const QJsonArray &goods);
    std::optional<QJsonObject> goods(const QString &id) const;
    QJsonArray allGoods() const;
    int goodsCount() const { return int(m_goodsOrder.size()); }

    void storeCategories(const QJsonObject &category);
    void storeCategories(const QJsonArray &categories);
    QJsonArray allCategories() const;

    void clear();

Q_SIGNALS:
    void changed();

private:
    QStringList m_goodsOrder;
    QHash<QString, QJsonObject> m_goods;
    QStringList m_categoryOrder;
    QHash<QString, QJsonObject> m_categories;
};

} // namespace mercavo
