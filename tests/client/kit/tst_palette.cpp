#include "client/kit/palette.h"
#include "client/kit/widgetkit.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

class TestPalette : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void derivedRoles_data();
    void derivedRoles();
    void fill();
    void recolourReachesThemedWidgets();
};

void TestPalette::derivedRoles_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("hover");
    QTest::addColumn<QString>("lighter");
    QTest::addColumn<QString>("dark");
    QTest::newRow("kit blue") << u"#409EFF"_s << u"#66b1ff"_s << u"#ecf5ff"_s << u"#3a8ee6"_s;
    // A channel below 16 after darkening still reads as a proper colour.
    QTest::newRow("green") << u"#11a983"_s << u"#41ba9c"_s << u"#e7f6f3"_s << u"#0f9876"_s;
    QTest::newRow("black") << u"#000000"_s << u"#333333"_s << u"#e6e6e6"_s << u"#000000"_s;
}

void TestPalette::derivedRoles()
{
    QFETCH(QString, theme);
    QFETCH(QString, hover);
    QFETCH(QString, lighter);
    QFETCH(QString, dark);
    const Palette p{QColor(theme)};
    QCOMPARE(p.css(ColorRole::Primary), theme.toLower());
    QCOMPARE(p.css(ColorRole::PrimaryHover), hover);
    QCOMPARE(p.css(ColorRole::PrimaryLighter), lighter);
    QCOMPARE(p.css(ColorRole::PrimaryDark), dark);
    QCOMPARE(p.color(ColorRole::MenuActiveText), QColor(theme));
    // Status colours and greys do not move with the theme.
    QCOMPARE(p.css(ColorRole::Danger), u"#f56c6c"_s);
    QCOMPARE(p.css(ColorRole::TextRegular), u"#606266"_s);
}

void TestPalette::fill()
{
    const Palette p{QColor(u"#409EFF"_s)};
    // Longer words are not cut at a shorter role's name; unknown words, CSS
    // blocks and colours written out stay as they are.
    QCOMPARE(p.fill(u"a{color:@primary;border:1px solid @primaryLighter} b{color:@nosuch;background:#123456}"_s),
        u"a{color:#409eff;border:1px solid #ecf5ff} b{color:@nosuch;background:#123456}"_s);
    QCOMPARE(p.fill(u"x{background:@mask}"_s), u"x{background:rgba(0,0,0,0.30)}"_s);
    QCOMPARE(Palette(QColor()).theme(), Palette::defaultTheme());
    for (int i = 0; i < colorRoleCount; ++i)
        QCOMPARE(Palette::roleNamed(Palette::roleName(ColorRole(i))), std::optional(ColorRole(i)));
}

void TestPalette::recolourReachesThemedWidgets()
{
    QLabel label;
    setThemedStyleSheet(&label, u"QLabel{color:@primary;background:@surface}"_s);
    QCOMPARE(label.styleSheet(), u"QLabel{color:#1890ff;background:#ffffff}"_s);
    auto *gone = new QLabel;
    setThemedStyleSheet(gone, u"QLabel{color:@primary}"_s);
    delete gone; // a widget that is gone is no longer restyled
    WidgetKit::installStyleSheet(WidgetKit::Size::Medium);

    Palette::setCurrentTheme(QColor(u"#f5222d"_s));
    QCOMPARE(label.styleSheet(), u"QLabel{color:#f5222d;background:#ffffff}"_s);
    QVERIFY(qApp->styleSheet().contains(u"#f5222d"_s));
    QVERIFY(!qApp->styleSheet().contains(u"#1890ff"_s));
    // A new template replaces the old one and is itself followed.
    setThemedStyleSheet(&label, u"QLabel{border-color:@primaryDark}"_s);
    Palette::setCurrentTheme(Palette::defaultTheme());
    QCOMPARE(label.styleSheet(), u"QLabel{border-color:#1682e6}"_s);
}

QTEST_MAIN(TestPalette)
#include "tst_palette.moc"
