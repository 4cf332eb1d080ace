/*
 * Table-driven test of isThemeColor: each row pairs a text with whether it should be accepted.
 * Every row also checks that all of themeChoices() pass.
 */
#include "client/base/themecolor.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo::theme;

class TestThemeColor : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void usableColours_data();
    void usableColours();
};

void TestThemeColor::usableColours_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("usable");
    // Rows accept six hex digits with or without a leading "#", even when surrounded by spaces.
    // Five digits, non-hex letters, a colour name and a null string are refused.
    QTest::newRow("with #") << u"#6959CD"_s << true;
    QTest::newRow("bare") << u"11a983"_s << true;
    QTest::newRow("padded") << u" #1890ff "_s << true;
    QTest::newRow("five digits") << u"#12345"_s << false;
    QTest::newRow("not hex") << u"#gg0000"_s << false;
    QTest::newRow("a name") << u"blue"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestThemeColor::usableColours()
{
    QFETCH(QString, text);
    QFETCH(bool, usable);
    QCOMPARE(isThemeColor(text), usable);
    // The themeChoices check is the same for every row, so it runs once per data row.
    for (const QString &c : themeChoices())
        QVERIFY(isThemeColor(c));
}

QTEST_GUILESS_MAIN(TestThemeColor)
#include "tst_themecolor.moc"
