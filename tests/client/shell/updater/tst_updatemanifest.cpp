/*
 * Table-driven tests of compareVersions, UpdateManifest::parse and UpdateSettings::manifestUrlFor.
 * Each _data slot builds rows, and the slot of the same name fetches them by column name, so the
 * columns added and the values streamed per row must match in order and type.
 */
#include "client/shell/update/updatemanifest.h"
#include "client/shell/update/updater.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

namespace {

// JSON samples written with single quotes, to keep the table readable.
QByteArray json(const char *text)
{
    // Every single quote becomes a double quote, so a sample can't hold a literal apostrophe
    // inside a string.
    return QByteArray(text).replace('\'', '"');
}

} // namespace

class TestUpdateManifest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void compare_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("expected"); // 2: not comparable
        // Parts compare as numbers, so 10 beats 9 although "10" sorts before "9" as text.
        QTest::newRow("numeric, not text") << u"1.5.10"_s << u"1.5.9"_s << 1;
        QTest::newRow("equal") << u"1.5.5"_s << u"1.5.5"_s << 0;
        QTest::newRow("older") << u"1.5.4"_s << u"1.5.5"_s << -1;
        QTest::newRow("missing part is zero") << u"1.5"_s << u"1.5.0"_s << 0;
        QTest::newRow("major wins") << u"2.0.0"_s << u"1.99.99"_s << 1;
        QTest::newRow("leading v") << u"v1.6.0"_s << u"1.5.5"_s << 1;
        // A pre-release sorts below the plain release of the same numbers, and its dotted parts
        // compare numerically too: beta.10 beats beta.9.
        QTest::newRow("pre-release before release") << u"1.6.0-beta.2"_s << u"1.6.0"_s << -1;
        QTest::newRow("pre-release numeric order") << u"1.6.0-beta.10"_s << u"1.6.0-beta.9"_s << 1;
        QTest::newRow("build data ignored") << u"1.5.5+abc"_s << u"1.5.5"_s << 0;
        QTest::newRow("words") << u"latest"_s << u"1.5.5"_s << 2;
        // An empty part or a signed part makes the whole string unusable, not a zero.
        QTest::newRow("empty part") << u"1..5"_s << u"1.5.5"_s << 2;
        QTest::newRow("negative") << u"1.-5.5"_s << u"1.5.5"_s << 2;
    }
    void compare()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, expected);
        const auto result = compareVersions(a, b);
        // Rows marked 2 expect an empty optional, meaning no ordering exists at all.
        if (expected == 2) {
            QVERIFY(!result);
            return;
        }
        QVERIFY(result);
        QCOMPARE(*result, expected);
        // Swapping the operands must flip the sign: 1.5.4 against 1.5.5 gives -1, the reverse 1.
        // For the equal rows this checks that 0 stays 0 both ways.
        QCOMPARE(*compareVersions(b, a), -expected);
    }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("valid");
        // The one valid sample mixes an absolute and a relative package URL; both are kept as
        // written, as the windows entry's check shows.
        QTest::newRow("complete") << json("{'version':'1.5.6','notes':'修复打印','pub_date':'2024-05-01T08:00:00Z', 'platforms':{'linux-x86_64':{'url':'https://u.example/m','signature':'c2ln'}, 'windows-x86_64':{'url':'/pkg/m.exe','signature':'c2ln'}}}") << true;
        QTest::newRow("not JSON") << QByteArray("<html>") << false;
        QTest::newRow("no version") << json("{'platforms':{'linux-x86_64':{'url':'u','signature':'s'}}}") << false;
        QTest::newRow("bad version") << json("{'version':'next','platforms':{'linux-x86_64':{'url':'u','signature':'s'}}}") << false;
        QTest::newRow("no platforms") << json("{'version':'1.5.6','platforms':{}}") << false;
        // A platform entry without a signature voids the whole manifest, not just that entry.
        QTest::newRow("unsigned package") << json("{'version':'1.5.6','platforms':{'linux-x86_64':{'url':'u'}}}") << false;
    }
    void parse()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, valid);
        QString error;
        const auto manifest = UpdateManifest::parse(json, &error);
        QCOMPARE(manifest.has_value(), valid);
        // An error text is expected exactly when parsing fails, so after success it stays empty.
        QCOMPARE(error.isEmpty(), valid);
        if (valid) {
            QCOMPARE(manifest->version, u"1.5.6"_s);
            QCOMPARE(manifest->notes, u"修复打印"_s);
            QCOMPARE(manifest->pubDate, u"2024-05-01T08:00:00Z"_s);
            QCOMPARE(manifest->platforms.value(u"windows-x86_64"_s).url, u"/pkg/m.exe"_s);
            QCOMPARE(manifest->platforms.value(u"linux-x86_64"_s).signature, u"c2ln"_s);
        }
    }

    void manifestAddress_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("manifest");
        QTest::newRow("bare") << u"http://127.0.0.1:8080"_s << u"http://127.0.0.1:8080/package/updater.json"_s;
        QTest::newRow("trailing slash") << u"https://erp.example/"_s << u"https://erp.example/package/updater.json"_s;
        // The query is dropped and the existing trailing slash isn't doubled: /mercavo/?x=1
        // becomes /mercavo/package/updater.json.
        QTest::newRow("path prefix") << u"https://h.example/mercavo/?x=1"_s << u"https://h.example/mercavo/package/updater.json"_s;
    }
    void manifestAddress()
    {
        QFETCH(QString, server);
        QFETCH(QString, manifest);
        QCOMPARE(UpdateSettings::manifestUrlFor(QUrl(server)).toString(), manifest);
    }
};

QTEST_GUILESS_MAIN(TestUpdateManifest)
#include "tst_updatemanifest.moc"
