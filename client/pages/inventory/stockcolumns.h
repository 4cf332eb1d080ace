#pragma once
// The columns the two stock pages share: the goods (name and number), its
// properties, and the stock figures as the back end states them. Quantities
// are shown as they come, in the row's unit; money in yuan; a figure the
// user may not see (null) stays blank.
#include "client/kit/jsontablemodel.h"

#include <QList>

namespace mercavo::stockcolumns {

// "商品名称": the name, and "No：" with the number when there is one.
JsonColumn goods(int width);
// One line per property: its name, "：" and its values joined by "/"; the
// free `spec` text (规格) for a goods without properties.
QString specLines(const QJsonObject &row);
// A quantity exactly as stated: 3.5 stays 3.5, 12 stays 12.
QString quantity(const QJsonValue &value);
// "实物库存" … "利润率", `width` pixels each from "成本价(元)" on.
QList<JsonColumn> figures(int quantityWidth, int width);

} // namespace mercavo::stockcolumns
