/*
 * Draws the sign-in captcha and QR codes with QPainter and returns each one as a base64 PNG data
 * address. The captcha picks four random characters and paints noise, rotated and sheared glyphs,
 * and curves, then shifts each pixel row sideways. QR codes come from libqrencode, with each
 * module scaled up into a black square.
 */
#include "server/domain/images.h"

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <qrencode.h>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

// Encodes the image as PNG into memory, then base64-encodes it behind the data address prefix.
QString pngDataUrl(const QImage &img)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return u"data:image/png;base64,"_s + QString::fromLatin1(bytes.toBase64());
}

} // namespace

Captcha makeCaptcha()
{
    // The alphabet has 32 characters and leaves out 0, O, 1 and I; each of the four picks is
    // uniform over it.
    static const QString alphabet = u"ABCDEFGHJKLMNPQRSTUVWXYZ23456789"_s;
    auto *rng = QRandomGenerator::system();
    Captcha c;
    for (int i = 0; i < 4; ++i)
        c.answer.append(alphabet.at(int(rng->bounded(alphabet.size()))));

    const int w = 120, h = 40;
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(240 + int(rng->bounded(16)), 244, 248));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Noise behind the text.
    for (int i = 0; i < 40; ++i) {
        p.setPen(QColor(int(rng->bounded(200)), int(rng->bounded(200)), int(rng->bounded(200))));
        p.drawPoint(int(rng->bounded(w)), int(rng->bounded(h)));
    }
    // QFont and text paths need a GUI application object; without one, the captcha has noise and
    // lines but no glyphs.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QFont font(u"DejaVu Sans"_s);
        font.setPixelSize(26);
        font.setBold(true);
        for (int i = 0; i < 4; ++i) {
            p.save();
            // Each glyph gets a 26-pixel slot; for i = 2 its origin falls at x 66..71 and y
            // 26..31, which is the baseline.
            p.translate(14 + i * 26 + int(rng->bounded(6)), 29 + int(rng->bounded(6)) - 3);
            p.rotate(double(int(rng->bounded(50)) - 25));
            p.shear(double(int(rng->bounded(40)) - 20) / 100.0, 0);
            QPainterPath path;
            path.addText(0, 0, font, c.answer.mid(i, 1));
            p.fillPath(path, QColor(20 + int(rng->bounded(120)), 30 + int(rng->bounded(100)), 60 + int(rng->bounded(150))));
            p.restore();
        }
    }
    // Lines across the text.
    for (int i = 0; i < 4; ++i) {
        p.setPen(QPen(QColor(int(rng->bounded(180)), int(rng->bounded(180)), int(rng->bounded(180))), 1.5));
        QPainterPath curve(QPointF(0, rng->bounded(h)));
        curve.cubicTo(QPointF(w / 3.0, rng->bounded(h)), QPointF(2 * w / 3.0, rng->bounded(h)), QPointF(w, rng->bounded(h)));
        p.drawPath(curve);
    }
    p.end();
    // A gentle wave through the rows makes the glyphs harder to segment.
    QImage warped(w, h, QImage::Format_RGB32);
    const double phase = rng->bounded(6.28);
    for (int y = 0; y < h; ++y) {
        // The shift stays within -2..2 pixels, and source columns past either edge are clamped to
        // the first or last column.
        const int shift = int(2.5 * std::sin(phase + y / 5.0));
        for (int x = 0; x < w; ++x)
            warped.setPixel(x, y, img.pixel(qBound(0, x + shift, w - 1), y));
    }
    c.dataUrl = pngDataUrl(warped);
    return c;
}

QString qrDataUrl(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // Version 0 lets libqrencode choose the smallest size that fits, at error-correction level M,
    // in case-sensitive 8-bit mode; a null result gives an empty string.
    QRcode *code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_M, QR_MODE_8, 1);
    if (!code)
        return {};
    const int modules = code->width;
    const int scale = 6, margin = 4;
    // A quiet zone of 4 modules on each side, at 6 pixels per module: a 21-module code gives (21 +
    // 8) × 6 = 174 pixels.
    const int size = (modules + 2 * margin) * scale;
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // Bit 0 of each module byte marks a dark module.
            if (code->data[y * modules + x] & 1)
                p.fillRect((x + margin) * scale, (y + margin) * scale, scale, scale, Qt::black);
        }
    }
    p.end();
    QRcode_free(code);
    return pngDataUrl(img);
}

} // namespace mercavo::server
