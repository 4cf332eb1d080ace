#include "client/kit/icons.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

using namespace Qt::Literals::StringLiterals;

// The resource lives in a static library: nothing refers to it, so it is
// registered by hand before the first icon is looked up.
static void initIconResource()
{
    Q_INIT_RESOURCE(icons);
}

namespace mercavo {

QString iconPath(const QString &name)
{
    static const bool registered = [] {
        initIconResource();
        return true;
    }();
    Q_UNUSED(registered);
    return u":/mercavo/icons/"_s + name + u".svg"_s;
}

namespace {

// One parsed drawing per icon, kept for the life of the program (the set is
// small and every icon is drawn again on each recolour).
QSvgRenderer *rendererOf(const QString &name)
{
    static QHash<QString, QSvgRenderer *> cache;
    if (auto *r = cache.value(name))
        return r;
    const QString path = iconPath(name);
    if (!QFile::exists(path))
        return nullptr;
    auto *r = new QSvgRenderer(path);
    if (!r->isValid()) {
        delete r;
        return nullptr;
    }
    cache.insert(name, r);
    return r;
}

} // namespace

bool hasIcon(const QString &name)
{
    return !name.isEmpty() && QFile::exists(iconPath(name));
}

QPixmap iconPixmap(const QString &name, const QColor &color, int px, qreal dpr)
{
    const QSize device = QSize(px, px) * dpr;
    QImage image(device, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (QSvgRenderer *renderer = name.isEmpty() ? nullptr : rendererOf(name)) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer->render(&p, QRectF(QPointF(0, 0), QSizeF(device)));
        // The drawing's shape, filled with the colour asked for.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    QPixmap pm = QPixmap::fromImage(image);
    pm.setDevicePixelRatio(dpr);
    return pm;
}

QIcon icon(const QString &name, const QColor &color, int px)
{
    QIcon result;
    for (qreal dpr : {1.0, 2.0})
        result.addPixmap(iconPixmap(name, color, px, dpr));
    return result;
}

QIcon icon(const QString &name, ColorRole role, int px)
{
    return icon(name, Palette::current().color(role), px);
}

} // namespace mercavo
