/*
 * Tests AppStore and SettingsStore. AppStore reads the sidebar state and size from a KeyValueStore
 * when built and writes each change back, so a second store over the same directory sees them.
 * SettingsStore, built without storage, starts from defaults and applies changeSetting only for
 * known keys given a value of the right kind.
 */
#include "client/state/app.h"
#include "client/state/keyvaluestore.h"
#include "client/state/settings.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

class TestAppSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initialMenuState_data()
    {
        QTest::addColumn<QString>("stored"); // "-" for absent
        QTest::addColumn<bool>("opened");
        QTest::newRow("absent") << u"-"_s << true;
        QTest::newRow("1") << u"1"_s << true;
        // Any number other than 0 reads as opened, but text that isn't a number reads as closed:
        // "2" opens, "open" doesn't.
        QTest::newRow("other number") << u"2"_s << true;
        QTest::newRow("0") << u"0"_s << false;
        QTest::newRow("not a number") << u"open"_s << false;
    }
    void initialMenuState()
    {
        QFETCH(QString, stored);
        QFETCH(bool, opened);
        QTemporaryDir dir;
        KeyValueStore kv(dir.path());
        if (stored != "-"_L1)
            kv.setValue(storagekeys::sidebarStatus, stored);
        // withoutAnimation starts false and the device is desktop whatever was stored.
        AppStore app(kv);
        QCOMPARE(app.sidebar().opened, opened);
        QVERIFY(!app.sidebar().withoutAnimation);
        QCOMPARE(app.device(), u"desktop"_s);
    }

    void menuAndSizeSurviveRestart()
    {
        QTemporaryDir dir;
        {
            KeyValueStore kv(dir.path());
            AppStore app(kv);
            QCOMPARE(app.size(), u"medium"_s);
            // Each toggle writes "0" or "1" at once, while the store is still alive.
            app.toggleSidebar();
            QCOMPARE(kv.value(storagekeys::sidebarStatus), u"0"_s);
            app.toggleSidebar();
            QCOMPARE(kv.value(storagekeys::sidebarStatus), u"1"_s);
            // closeSidebar(true) also sets withoutAnimation; after the restart a toggle opens the
            // sidebar with that flag cleared again.
            app.closeSidebar(true);
            QVERIFY(!app.sidebar().opened);
            QVERIFY(app.sidebar().withoutAnimation);
            app.setSize(u"mini"_s);
            app.setSize(u"huge"_s); // not one of the four sizes: ignored
            QCOMPARE(app.size(), u"mini"_s);
        }
        KeyValueStore kv(dir.path());
        AppStore app(kv);
        QVERIFY(!app.sidebar().opened);
        QCOMPARE(app.size(), u"mini"_s);
        app.toggleSidebar();
        QVERIFY(app.sidebar().opened);
        QVERIFY(!app.sidebar().withoutAnimation);
    }

    void changeSetting_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("applied");
        QTest::newRow("switch") << u"fixedHeader"_s << QVariant(false) << true;
        QTest::newRow("theme") << u"theme"_s << QVariant(u"#13c2c2"_s) << true;
        QTest::newRow("unknown key") << u"title"_s << QVariant(u"x"_s) << false;
        // A text value for a boolean switch is rejected, not converted.
        QTest::newRow("wrong kind") << u"tagsView"_s << QVariant(u"no"_s) << false;
    }
    void changeSetting()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(bool, applied);
        SettingsStore settings;
        QCOMPARE(settings.theme(), u"#1890ff"_s);
        QCOMPARE(settings.changeSetting(key, value), applied);
        // Only the changed key leaves its default: fixedHeader starts true, theme #1890ff,
        // tagsView true.
        QCOMPARE(settings.fixedHeader(), !(applied && key == "fixedHeader"_L1));
        QCOMPARE(settings.theme(), applied && key == "theme"_L1 ? value.toString() : u"#1890ff"_s);
        QVERIFY(settings.tagsView());
    }
};

QTEST_GUILESS_MAIN(TestAppSettings)
#include "tst_appsettings.moc"
