#include "client/layout/layouticons.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

// Every drawing works on a 24 x 24 grid.
using Draw = void (*)(QPainter &);

void compass(QPainter &p)
{
    p.drawEllipse(QPointF(12, 12), 9, 9);
    QPainterPath n;
    n.moveTo(15.5, 8.5);
    n.lineTo(13.2, 13.2);
    n.lineTo(8.5, 15.5);
    n.lineTo(10.8, 10.8);
    n.closeSubpath();
    p.drawPath(n);
}
void document(QPainter &p)
{
    QPainterPath d;
    d.moveTo(6, 3);
    d.lineTo(14, 3);
    d.lineTo(19, 8);
    d.lineTo(19, 21);
    d.lineTo(6, 21);
    d.closeSubpath();
    p.drawPath(d);
    p.drawLine(QPointF(14, 3), QPointF(14, 8));
    p.drawLine(QPointF(14, 8), QPointF(19, 8));
    p.drawLine(QPointF(9, 12), QPointF(16, 12));
    p.drawLine(QPointF(9, 16), QPointF(16, 16));
}
void goods(QPainter &p)
{
    p.drawRoundedRect(QRectF(4, 8, 16, 13), 1.5, 1.5);
    p.drawArc(QRectF(8, 3, 8, 9), 0, 180 * 16);
}
void cart(QPainter &p)
{
    QPainterPath c;
    c.moveTo(2.5, 4);
    c.lineTo(5.5, 4);
    c.lineTo(8, 15);
    c.lineTo(18.5, 15);
    c.lineTo(20.5, 7.5);
    c.lineTo(6.5, 7.5);
    p.drawPath(c);
    p.drawEllipse(QPointF(9, 19), 1.5, 1.5);
    p.drawEllipse(QPointF(17, 19), 1.5, 1.5);
}
void coin(QPainter &p)
{
    p.drawEllipse(QRectF(5, 3, 14, 5));
    p.drawLine(QPointF(5, 5.5), QPointF(5, 18.5));
    p.drawLine(QPointF(19, 5.5), QPointF(19, 18.5));
    p.drawArc(QRectF(5, 9.5, 14, 5), 180 * 16, 180 * 16);
    p.drawArc(QRectF(5, 16, 14, 5), 180 * 16, 180 * 16);
}
void user(QPainter &p)
{
    p.drawEllipse(QPointF(12, 8), 4, 4);
    p.drawArc(QRectF(4.5, 14, 15, 14), 0, 180 * 16);
}
void money(QPainter &p)
{
    p.drawRoundedRect(QRectF(2.5, 6, 19, 12), 1.5, 1.5);
    p.drawEllipse(QPointF(12, 12), 3, 3);
    p.drawLine(QPointF(5.5, 9), QPointF(5.5, 9));
    p.drawLine(QPointF(18.5, 15), QPointF(18.5, 15));
}
void chart(QPainter &p)
{
    p.drawLine(QPointF(3.5, 20.5), QPointF(20.5, 20.5));
    p.drawLine(QPointF(6.5, 17), QPointF(6.5, 12));
    p.drawLine(QPointF(11, 17), QPointF(11, 6));
    p.drawLine(QPointF(15.5, 17), QPointF(15.5, 10));
    p.drawLine(QPointF(20, 17), QPointF(20, 4));
}
void gear(QPainter &p)
{
    p.drawEllipse(QPointF(12, 12), 3, 3);
    QPainterPath g;
    for (int i = 0; i < 16; ++i) {
        const qreal a = i * M_PI / 8.0 - M_PI / 16.0;
        const qreal r = (i % 2 == 0) ? 9.0 : 7.0;
        const QPointF a1(12 + r * qCos(a), 12 + r * qSin(a));
        const QPointF a2(12 + r * qCos(a + M_PI / 8.0), 12 + r * qSin(a + M_PI / 8.0));
        if (i == 0)
            g.moveTo(a1);
        else
            g.lineTo(a1);
        g.lineTo(a2);
    }
    g.closeSubpath();
    p.drawPath(g);
}
void plus(QPainter &p)
{
    p.drawLine(QPointF(12, 5), QPointF(12, 19));
    p.drawLine(QPointF(5, 12), QPointF(19, 12));
}
void hamburger(QPainter &p)
{
    p.drawLine(QPointF(4, 6), QPointF(20, 6));
    p.drawLine(QPointF(10, 12), QPointF(20, 12));
    p.drawLine(QPointF(4, 18), QPointF(20, 18));
    QPainterPath a;
    a.moveTo(7, 9.5);
    a.lineTo(4, 12);
    a.lineTo(7, 14.5);
    p.drawPath(a);
}
void search(QPainter &p)
{
    p.drawEllipse(QPointF(10.5, 10.5), 6, 6);
    p.drawLine(QPointF(15, 15), QPointF(20, 20));
}
void bug(QPainter &p)
{
    p.drawRoundedRect(QRectF(7.5, 8, 9, 12), 4.5, 4.5);
    p.drawArc(QRectF(9, 4, 6, 6), 0, 180 * 16);
    p.drawLine(QPointF(12, 12), QPointF(12, 20));
    for (qreal y : {10.5, 14.0, 17.5}) {
        p.drawLine(QPointF(4, y), QPointF(7.5, y));
        p.drawLine(QPointF(16.5, y), QPointF(20, y));
    }
}
void fullscreen(QPainter &p)
{
    for (const auto &[x, y, dx, dy] : {std::tuple{4, 4, 1, 1}, {20, 4, -1, 1}, {4, 20, 1, -1}, {20, 20, -1, -1}}) {
        p.drawLine(QPointF(x, y), QPointF(x + 5 * dx, y));
        p.drawLine(QPointF(x, y), QPointF(x, y + 5 * dy));
    }
}
void exitFullscreen(QPainter &p)
{
    for (const auto &[x, y, dx, dy] : {std::tuple{9, 9, -1, -1}, {15, 9, 1, -1}, {9, 15, -1, 1}, {15, 15, 1, 1}}) {
        p.drawLine(QPointF(x, y), QPointF(x + 5 * dx, y));
        p.drawLine(QPointF(x, y), QPointF(x, y + 5 * dy));
    }
}
void size(QPainter &p)
{
    QPainterPath a;
    a.moveTo(3, 19);
    a.lineTo(8.5, 5);
    a.lineTo(14, 19);
    p.drawPath(a);
    p.drawLine(QPointF(5.2, 14), QPointF(11.8, 14));
    QPainterPath b;
    b.moveTo(14, 19);
    b.lineTo(17.5, 10);
    b.lineTo(21, 19);
    p.drawPath(b);
}
void closeMark(QPainter &p)
{
    p.drawLine(QPointF(6, 6), QPointF(18, 18));
    p.drawLine(QPointF(18, 6), QPointF(6, 18));
}
void arrowDown(QPainter &p)
{
    QPainterPath a;
    a.moveTo(6, 9);
    a.lineTo(12, 15);
    a.lineTo(18, 9);
    p.drawPath(a);
}
void arrowRight(QPainter &p)
{
    QPainterPath a;
    a.moveTo(9, 6);
    a.lineTo(15, 12);
    a.lineTo(9, 18);
    p.drawPath(a);
}
void building(QPainter &p)
{
    p.drawRect(QRectF(5, 3.5, 10, 17));
    p.drawRect(QRectF(15, 9.5, 4.5, 11));
    for (qreal y : {7.5, 11.5, 15.5}) {
        p.drawLine(QPointF(8, y), QPointF(9, y));
        p.drawLine(QPointF(11, y), QPointF(12, y));
    }
    p.drawLine(QPointF(3, 20.5), QPointF(21, 20.5));
}
void refresh(QPainter &p)
{
    p.drawArc(QRectF(4.5, 4.5, 15, 15), 30 * 16, 300 * 16);
    QPainterPath a;
    a.moveTo(19.5, 4.5);
    a.lineTo(19, 9);
    a.lineTo(14.5, 8.5);
    p.drawPath(a);
}
void dashboard(QPainter &p)
{
    p.drawRect(QRectF(4, 4, 7, 9));
    p.drawRect(QRectF(13, 4, 7, 5));
    p.drawRect(QRectF(4, 15, 7, 5));
    p.drawRect(QRectF(13, 11, 7, 9));
}
void dot(QPainter &p)
{
    p.drawEllipse(QPointF(12, 12), 3.5, 3.5);
}
void home(QPainter &p)
{
    QPainterPath h;
    h.moveTo(3.5, 11.5);
    h.lineTo(12, 4);
    h.lineTo(20.5, 11.5);
    p.drawPath(h);
    p.drawPolyline(QPolygonF({QPointF(6, 10), QPointF(6, 20), QPointF(18, 20), QPointF(18, 10)}));
}
void logout(QPainter &p)
{
    p.drawPolyline(QPolygonF({QPointF(13, 4), QPointF(5, 4), QPointF(5, 20), QPointF(13, 20)}));
    p.drawLine(QPointF(10, 12), QPointF(20, 12));
    p.drawPolyline(QPolygonF({QPointF(16.5, 8.5), QPointF(20, 12), QPointF(16.5, 15.5)}));
}

const QHash<QString, Draw> &drawings()
{
    static const QHash<QString, Draw> table = {
        {u"el-icon-discover"_s, compass},
        {u"el-icon-document"_s, document},
        {u"documentation"_s, document},
        {u"el-icon-goods"_s, goods},
        {u"shopping"_s, goods},
        {u"el-icon-shopping-cart-1"_s, cart},
        {u"el-icon-coin"_s, coin},
        {u"el-icon-user"_s, user},
        {u"user"_s, user},
        {u"people"_s, user},
        {u"el-icon-money"_s, money},
        {u"money"_s, money},
        {u"el-icon-data-analysis"_s, chart},
        {u"chart"_s, chart},
        {u"el-icon-setting"_s, gear},
        {u"gear"_s, gear},
        {u"el-icon-plus"_s, plus},
        {u"hamburger"_s, hamburger},
        {u"search"_s, search},
        {u"el-icon-search"_s, search},
        {u"bug"_s, bug},
        {u"fullscreen"_s, fullscreen},
        {u"exit-fullscreen"_s, exitFullscreen},
        {u"size"_s, size},
        {u"el-icon-close"_s, closeMark},
        {u"close"_s, closeMark},
        {u"el-icon-arrow-down"_s, arrowDown},
        {u"el-icon-arrow-right"_s, arrowRight},
        {u"el-icon-office-building"_s, building},
        {u"el-icon-refresh"_s, refresh},
        {u"dashboard"_s, dashboard},
        {u"el-icon-s-home"_s, home},
        {u"exit"_s, logout},
    };
    return table;
}

} // namespace

bool hasLayoutIcon(const QString &name)
{
    return drawings().contains(name);
}

QPixmap layoutPixmap(const QString &name, const QColor &color, int px, qreal dpr)
{
    QPixmap pm(QSize(px, px) * dpr);
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(px / 24.0, px / 24.0);
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    drawings().value(name, dot)(p);
    return pm;
}

QIcon layoutIcon(const QString &name, const QColor &color, int px)
{
    return QIcon(layoutPixmap(name, color, px));
}

} // namespace mercavo
