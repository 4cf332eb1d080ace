#pragma once
// What the goods pickers show of a goods row: its properties as text and its
// prices in yuan; and what they hand on for a chosen SKU.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace mercavo::goodsrows {

// One entry per property, "name：values joined by /", joined by
// `separator`; the free `spec` text for a goods without properties.
QString specText(const QJsonObject &goods, QChar separator = u' ');
// A price field in yuan.
QString yuan(const QJsonObject &goods, const QString &field);
// A SKU choice made into a picked item: the choice plus the goods' `_id`,
// `name` and `img` (no goods number).
QJsonObject skuItem(const QJsonObject &goods, const QJsonObject &choice);
// The id the pickers key a goods by (`goods_id`, else `_id`).
QString goodsIdOf(const QJsonObject &goods);

} // namespace mercavo::goodsrows
