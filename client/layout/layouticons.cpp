/*
 * Maps layout icon names, both the prefixed names and the short sprite names, to file names in the
 * kit's icon set through one static table, then passes lookup and drawing on to the kit's icon
 * functions. Several names share one file: "documentation" and "el-icon-document" both give
 * "document". An unknown name maps to an empty file name, and that is what the kit functions then
 * receive.
 */
#include "client/layout/layouticons.h"

#include "client/kit/icons.h"

#include <QHash>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

QString layoutIconFile(const QString &name)
{
    // The table is built once, on the first call. Keys match exactly and case-sensitively, so
    // "Search" is unknown while "search" is not.
    static const QHash<QString, QString> table = {
        {u"el-icon-discover"_s, u"compass"_s},
        {u"el-icon-document"_s, u"document"_s},
        {u"documentation"_s, u"document"_s},
        {u"el-icon-goods"_s, u"goods"_s},
        {u"shopping"_s, u"goods"_s},
        {u"el-icon-shopping-cart-1"_s, u"shopping-cart"_s},
        {u"el-icon-coin"_s, u"coin"_s},
        {u"el-icon-user"_s, u"user"_s},
        {u"user"_s, u"user"_s},
        {u"people"_s, u"user"_s},
        {u"el-icon-money"_s, u"money"_s},
        {u"money"_s, u"money"_s},
        {u"el-icon-data-analysis"_s, u"data-analysis"_s},
        {u"chart"_s, u"data-analysis"_s},
        {u"el-icon-setting"_s, u"setting"_s},
        {u"gear"_s, u"setting"_s},
        {u"el-icon-plus"_s, u"plus"_s},
        {u"hamburger"_s, u"fold"_s},
        {u"search"_s, u"search"_s},
        {u"el-icon-search"_s, u"search"_s},
        {u"bug"_s, u"warning"_s},
        {u"fullscreen"_s, u"full-screen"_s},
        {u"exit-fullscreen"_s, u"scale-to-original"_s},
        {u"size"_s, u"operation"_s},
        {u"el-icon-close"_s, u"close"_s},
        {u"close"_s, u"close"_s},
        {u"el-icon-arrow-down"_s, u"arrow-down"_s},
        {u"el-icon-arrow-right"_s, u"arrow-right"_s},
        {u"el-icon-office-building"_s, u"office-building"_s},
        {u"el-icon-refresh"_s, u"refresh"_s},
        {u"dashboard"_s, u"odometer"_s},
        {u"el-icon-s-home"_s, u"home-filled"_s},
        {u"exit"_s, u"switch-button"_s},
    };
    // QHash::value gives an empty QString for a missing key.
    return table.value(name);
}

bool hasLayoutIcon(const QString &name)
{
    // True only when the name is in the table and the kit reports an icon for the file it maps to.
    return hasIcon(layoutIconFile(name));
}

QPixmap layoutPixmap(const QString &name, const QColor &color, int px, qreal dpr)
{
    return iconPixmap(layoutIconFile(name), color, px, dpr);
}

QIcon layoutIcon(const QString &name, const QColor &color, int px)
{
    return icon(layoutIconFile(name), color, px);
}

} // namespace mercavo
