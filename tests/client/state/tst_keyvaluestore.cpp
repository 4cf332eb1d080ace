/*
 * Tests KeyValueStore, a store of text values kept in a file under a given directory. Values
 * written by one instance are read by a new instance on the same directory. A file that isn't a
 * JSON object gives an empty store, non-text entries are dropped, and the next write replaces the
 * file.
 */
#include "client/state/keyvaluestore.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

class TestKeyValueStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void valuesSurviveANewInstance()
    {
        QTemporaryDir dir;
        {
            KeyValueStore kv(dir.path());
            kv.setValue(storagekeys::token, u"tok-1"_s);
            kv.setValue(storagekeys::companyInfo, u"{\"name\":\"华东贸易\"}"_s);
            kv.setValue(u"gone"_s, u"x"_s);
            kv.remove(u"gone"_s);
        }
        KeyValueStore reopened(dir.path());
        QCOMPARE(reopened.value(storagekeys::token), u"tok-1"_s);
        QCOMPARE(reopened.value(storagekeys::companyInfo), u"{\"name\":\"华东贸易\"}"_s);
        QVERIFY(!reopened.contains(u"gone"_s));
        QCOMPARE(reopened.value(u"gone"_s), QString());
        QVERIFY(!reopened.lastWriteFailed());
    }

    void corruptFileStartsEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("garbage") << QByteArray("{\"uni_id_token\": \"tok");
        // Valid JSON that isn't an object counts as corrupt too.
        QTest::newRow("array") << QByteArray("[\"uni_id_token\"]");
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe", 3);
    }
    void corruptFileStartsEmpty()
    {
        QFETCH(QByteArray, content);
        QTemporaryDir dir;
        // A throwaway instance only supplies the file path, so the bad content lands where the
        // next store looks.
        const QString path = KeyValueStore(dir.path()).filePath();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        KeyValueStore kv(dir.path());
        QVERIFY(kv.keys().isEmpty());
        kv.setValue(storagekeys::size, u"small"_s); // replaces the broken file
        QCOMPARE(KeyValueStore(dir.path()).value(storagekeys::size), u"small"_s);
    }

    void nonTextValuesAreIgnored()
    {
        QTemporaryDir dir;
        const QString path = KeyValueStore(dir.path()).filePath();
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"size": 3, "sidebarStatus": "0", "x": null})");
        file.close();
        KeyValueStore kv(dir.path());
        // Only string values are kept: the number 3 and null are dropped.
        QCOMPARE(kv.keys(), QStringList{u"sidebarStatus"_s});
    }

    void signalsOnlyRealChanges()
    {
        QTemporaryDir dir;
        KeyValueStore kv(dir.path());
        QSignalSpy spy(&kv, &KeyValueStore::valueChanged);
        kv.setValue(u"k"_s, u"1"_s);
        kv.setValue(u"k"_s, u"1"_s);
        kv.remove(u"absent"_s);
        kv.remove(u"k"_s);
        // Setting the same value again and removing an absent key emit nothing; the two signals
        // are the first set and the removal, both for k.
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toString(), u"k"_s);
    }
};

QTEST_GUILESS_MAIN(TestKeyValueStore)
#include "tst_keyvaluestore.moc"
