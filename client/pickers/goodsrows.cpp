/*
 * Helpers that turn a goods JSON row into what the goods pickers display, namely property text and
 * yuan prices, and into the item and key id they hand on for a picked SKU.
 */
#include "client/pickers/goodsrows.h"

#include "client/base/formatting.h"

#include <QStringList>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::goodsrows {

QString specText(const QJsonObject &goods, QChar separator)
{
    const QJsonArray props = goods.value(u"spec_list"_s).toArray();
    // Without a non-empty spec_list the free spec string is returned, which is empty when absent.
    if (props.isEmpty())
        return goods.value(u"spec"_s).toString();
    QStringList parts;
    for (const QJsonValue &v : props) {
        const QJsonObject p = v.toObject();
        QStringList values;
        for (const QJsonValue &x : p.value(u"values"_s).toArray())
            values.append(x.toString());
        // A property named Color with values [red, blue] gives "Color：red/blue"; several
        // properties are then joined by separator, which defaults to a space.
        parts.append(p.value(u"name"_s).toString() + u"："_s + values.join(u'/'));
    }
    return parts.join(separator);
}

QString yuan(const QJsonObject &goods, const QString &field)
{
    return cent2yuan(goods.value(field));
}

QJsonObject skuItem(const QJsonObject &goods, const QJsonObject &choice)
{
    // The choice's keys are kept, except _id, name and img, which the goods overwrite.
    QJsonObject item = choice;
    item.insert(u"_id"_s, goods.value(u"_id"_s));
    item.insert(u"name"_s, goods.value(u"name"_s));
    item.insert(u"img"_s, goods.value(u"img"_s));
    return item;
}

QString goodsIdOf(const QJsonObject &goods)
{
    const QString id = goods.value(u"goods_id"_s).toString();
    // A non-empty goods_id wins; rows without one are keyed by their own _id.
    return id.isEmpty() ? goods.value(u"_id"_s).toString() : id;
}

} // namespace mercavo::goodsrows
