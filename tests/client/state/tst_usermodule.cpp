/*
 * Tests UserStore and Store on top of KeyValueStore. The tests cover which user fields reach
 * storage, what a fresh Store reads back, and what each way of ending a session clears. Store
 * exposes the user's fields and the tab store, and its token follows later writes to the key-value
 * store.
 */
#include "client/state/keyvaluestore.h"
#include "client/state/store.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

namespace {

// Stored as JSON text; the reopened store must return it unchanged.
const QJsonObject company{{u"_id"_s, u"c1"_s}, {u"name"_s, u"华东贸易"_s}, {u"role"_s, u"creater"_s}};

// Signs a user in and loads a company the way the session code does.
void signIn(UserStore &user)
{
    user.setUid(u"u1"_s);
    user.setToken(u"tok"_s);
    user.setName(u"张三"_s);
    user.setRoles({u"creater"_s});
    user.setPermissions({u"goods-query"_s});
    user.setCompanyInfo(company);
    user.setCompanyId(u"c1"_s);
}

} // namespace

class TestUserModule : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void mutationsPersistAndNextStartReadsThem()
    {
        QTemporaryDir dir;
        KeyValueStore kv(dir.path());
        {
            UserStore user(kv);
            signIn(user);
            // Each setter writes through at once, so these keys are stored before the UserStore
            // goes away.
            QCOMPARE(kv.value(storagekeys::token), u"tok"_s);
            QCOMPARE(kv.value(storagekeys::companyId), u"c1"_s);
            QCOMPARE(QJsonDocument::fromJson(kv.value(storagekeys::companyInfo).toUtf8()).object(), company);
        }
        KeyValueStore reopened(dir.path());
        Store store(reopened);
        QCOMPARE(store.token(), u"tok"_s);
        QCOMPARE(store.companyId(), u"c1"_s);
        QCOMPARE(store.companyInfo(), company);
        // Only the token and the company survive; the rest is loaded again.
        QVERIFY(store.roles().isEmpty());
        QVERIFY(store.uid().isEmpty());
        QVERIFY(store.permissions().isEmpty());

        reopened.setValue(storagekeys::token, u"renewed"_s); // a renewal by the gateway
        // Store isn't told of the write, yet returns the new token.
        QCOMPARE(store.token(), u"renewed"_s);
    }

    void unreadableCompanyRecordStartsEmpty()
    {
        QTemporaryDir dir;
        KeyValueStore kv(dir.path());
        // Text that isn't a JSON object gives an empty company record.
        kv.setValue(storagekeys::companyInfo, u"{not json"_s);
        QVERIFY(UserStore(kv).companyInfo().isEmpty());
    }

    // What each way of leaving a session keeps. The company keys never outlive
    // the sign-in, and the token's expiry key belongs to the token handling.
    void clearing_data()
    {
        // 0 is resetToken, 1 clearAllData, 2 clearCompanyData.
        QTest::addColumn<int>("how");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("uid");
        QTest::addColumn<QString>("companyId");
        QTest::addColumn<bool>("tabsClosed");
        // resetToken clears the token and the stored company keys, but uid and companyId stay in
        // the store and the tabs stay open.
        QTest::newRow("failed load") << 0 << QString() << u"u1"_s << u"c1"_s << false;
        QTest::newRow("sign-out") << 1 << QString() << QString() << QString() << true;
        QTest::newRow("company switch") << 2 << u"tok"_s << u"u1"_s << QString() << true;
    }
    void clearing()
    {
        QFETCH(int, how);
        QFETCH(QString, token);
        QFETCH(QString, uid);
        QFETCH(QString, companyId);
        QFETCH(bool, tabsClosed);

        QTemporaryDir dir;
        KeyValueStore kv(dir.path());
        // Set before the Store exists; every way of clearing must leave it.
        kv.setValue(storagekeys::tokenExpired, u"1700000000000"_s);
        Store store(kv);
        signIn(store.user());
        View home{u"/dashboard"_s, u"/dashboard"_s, u"主页"_s, {}, {}, {}};
        // affix keeps home through clearAllData and clearCompanyData, which close the other tab
        // and empty the cache.
        home.meta.affix = true;
        const View list{u"/goods/goods-list"_s, u"/goods/goods-list"_s, u"GoodsList"_s, {}, {}, {}};
        store.tagsView().addView(home);
        store.tagsView().addView(list);

        switch (how) {
        case 0: store.user().resetToken(); break;
        case 1: store.clearAllData(); break;
        case 2: store.clearCompanyData(); break;
        }

        QCOMPARE(store.token(), token);
        QCOMPARE(store.uid(), uid);
        QCOMPARE(store.companyId(), companyId);
        QVERIFY(store.roles().isEmpty()); // the next navigation loads the user again
        QCOMPARE(kv.value(storagekeys::token), token);
        QVERIFY(!kv.contains(storagekeys::companyId));
        QVERIFY(!kv.contains(storagekeys::companyInfo));
        QCOMPARE(kv.value(storagekeys::tokenExpired), u"1700000000000"_s);
        if (how != 0)
            QVERIFY(store.permissions().isEmpty() && store.companyInfo().isEmpty());
        // Closing tabs leaves only affix home, 1 of 2; after resetToken both remain.
        QCOMPARE(store.visitedViews().size(), tabsClosed ? 1 : 2);
        QCOMPARE(store.visitedViews().first().path, u"/dashboard"_s);
        QCOMPARE(store.cachedViews().isEmpty(), tabsClosed);
    }
};

QTEST_GUILESS_MAIN(TestUserModule)
#include "tst_usermodule.moc"
