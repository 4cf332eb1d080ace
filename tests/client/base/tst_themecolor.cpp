#include "client/base/themecolor.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo::theme;

class TestThemeColor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cluster_data();
    void cluster();
    void recolor();
    void recolorRoundTrip();
    void badColours();
};

void TestThemeColor::cluster_data()
{
    QTest::addColumn<QString>("color");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("kit default") << u"#409EFF"_s
                                 << QStringList{u"409EFF"_s,  u"64,158,255"_s, u"#53a8ff"_s, u"#66b1ff"_s,
                                                u"#79bbff"_s, u"#8cc5ff"_s,    u"#a0cfff"_s, u"#b3d8ff"_s,
                                                u"#c6e2ff"_s, u"#d9ecff"_s,    u"#ecf5ff"_s, u"#3a8ee6"_s};
    // A shade channel below 16 still gets two digits.
    const QStringList green = themeCluster(u"11a983"_s);
    QTest::newRow("dark channel") << u"11a983"_s << green;
}

void TestThemeColor::cluster()
{
    QFETCH(QString, color);
    QFETCH(QStringList, expected);
    const QStringList got = themeCluster(color);
    QCOMPARE(got.size(), 12);
    QCOMPARE(got, expected);
    if (color == u"11a983"_s) {
        QCOMPARE(got[1], u"17,169,131"_s);
        QCOMPARE(got[11], u"#0f9876"_s);
    }
}

void TestThemeColor::recolor()
{
    const QString sheet = u"QPushButton{color:#409EFF;background:rgba(64,158,255,0.1)}"
                          "QPushButton:hover{color:#66B1FF} QPushButton:pressed{color:#3a8ee6}"
                          "QLabel{color:#303133}"_s;
    const QString out = recolorStyleSheet(sheet, defaultColor(), u"#1890ff"_s);
    QCOMPARE(out, u"QPushButton{color:#1890ff;background:rgba(24,144,255,0.1)}"
                  "QPushButton:hover{color:#46a6ff} QPushButton:pressed{color:#1682e6}"
                  "QLabel{color:#303133}"_s);
}

void TestThemeColor::recolorRoundTrip()
{
    // Replacing in one pass keeps colours apart even when the new cluster
    // shares colours with the old one; going there and back restores the sheet.
    const QString sheet = u"a{color:#409eff} b{color:#ecf5ff} c{border:1px solid #79bbff} d{color:#3a8ee6}"_s;
    for (const QString &c : themeChoices()) {
        const QString there = recolorStyleSheet(sheet, u"#409eff"_s, c);
        QCOMPARE(recolorStyleSheet(there, c, u"#409eff"_s), sheet);
    }
}

void TestThemeColor::badColours()
{
    QVERIFY(themeCluster(u"#12345"_s).isEmpty());
    QVERIFY(themeCluster(u"blue"_s).isEmpty());
    QVERIFY(!isThemeColor(u"#gg0000"_s));
    QVERIFY(isThemeColor(u"#6959CD"_s));
    const QString sheet = u"a{color:#409EFF}"_s;
    QCOMPARE(recolorStyleSheet(sheet, defaultColor(), u"red"_s), sheet);
    QCOMPARE(replaceCluster(sheet, {u"409EFF"_s}, {}), sheet);
}

QTEST_GUILESS_MAIN(TestThemeColor)
#include "tst_themecolor.moc"
