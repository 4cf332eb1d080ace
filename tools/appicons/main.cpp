// Renders the program's icon from its drawing (assets/icons/app/mercavo.svg)
// into the sizes desktops ask for, and a Windows .ico holding several of them.
// Run once by tools/make-app-icons.sh when the drawing changes; the images it
// writes are kept in the repository, so a build needs none of this.
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        fprintf(stderr, "usage: mercavo-appicons DRAWING.svg OUTPUT-DIR\n");
        return 2;
    }
    QSvgRenderer drawing(args.at(1));
    if (!drawing.isValid()) {
        fprintf(stderr, "cannot read %s\n", qPrintable(args.at(1)));
        return 1;
    }
    const QString out = args.at(2);
    auto render = [&drawing](int px) {
        QImage image(px, px, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        drawing.render(&p);
        return image;
    };
    for (int px : {16, 24, 32, 48, 64, 128, 256}) {
        const QString file = QStringLiteral("%1/mercavo-%2.png").arg(out).arg(px);
        if (!render(px).save(file)) {
            fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    // The .ico writer stores one image per size, largest last.
    QImageWriter ico(out + QStringLiteral("/mercavo.ico"), "ico");
    for (int px : {16, 24, 32, 48, 64, 128, 256}) {
        if (!ico.write(render(px))) {
            fprintf(stderr, "cannot write the .ico: %s\n", qPrintable(ico.errorString()));
            return 1;
        }
    }
    return 0;
}
