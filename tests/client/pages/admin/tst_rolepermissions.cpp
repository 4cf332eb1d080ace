// The permission page's group boxes: what they stand for, how they show and
// what a click does to the role's list.
#include "client/base/permissioncatalogue.h"
#include "client/pages/admin/rolepermissions.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using rolepermissions::GroupState;

Q_DECLARE_METATYPE(rolepermissions::GroupState)

class TestRolePermissions : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The customer menu counts its unlabelled code store-query-all: the box
    // is checked only with it, and a click on a half-checked box adds it.
    void groupBoxes_data()
    {
        QTest::addColumn<QStringList>("held");
        QTest::addColumn<GroupState>("shown");
        QTest::addColumn<QStringList>("afterClick");
        const QStringList all{u"store-manage"_s, u"store-query"_s, u"store-edit"_s, u"store-delete"_s,
            u"store-export"_s, u"store-query-all"_s};
        QTest::newRow("none") << QStringList{u"goods-query"_s} << GroupState::None
                              << (QStringList{u"goods-query"_s} + all);
        QTest::newRow("labelled ones only") << all.mid(0, 5) << GroupState::Partial << all;
        QTest::newRow("all: a click takes them all, others stay")
            << (QStringList{u"x-foreign"_s} + all) << GroupState::All << QStringList{u"x-foreign"_s};
    }

    void groupBoxes()
    {
        QFETCH(QStringList, held);
        QFETCH(GroupState, shown);
        QFETCH(QStringList, afterClick);
        const catalogue::PermissionMenu *menu = catalogue::findMenu(u"m-store-index"_s);
        QVERIFY(menu);
        QCOMPARE(rolepermissions::stateOf(menu->permission, held), shown);
        QCOMPARE(rolepermissions::toggleGroup(menu->permission, held), afterClick);
    }

    // A module stands for the union of its menus' codes; codes outside the
    // catalogue are left alone by every box.
    void moduleAndSingleCodes()
    {
        const auto &modules = catalogue::modules();
        auto store = std::find_if(modules.cbegin(), modules.cend(),
            [](const catalogue::PermissionModule &m) { return m.module == u"store"_s; });
        QVERIFY(store != modules.cend());
        QStringList codes = rolepermissions::moduleCodes(*store);
        QVERIFY(codes.contains(u"store-query-all"_s));
        QVERIFY(codes.contains(u"store-setting"_s));
        QCOMPARE(codes.removeDuplicates(), 0);

        QStringList held{u"x-foreign"_s};
        held = rolepermissions::setCode(u"store-edit"_s, true, held);
        held = rolepermissions::setCode(u"store-edit"_s, true, held);
        QCOMPARE(held, (QStringList{u"x-foreign"_s, u"store-edit"_s}));
        QCOMPARE(rolepermissions::setCode(u"store-edit"_s, false, held), QStringList{u"x-foreign"_s});
        QCOMPARE(rolepermissions::stateOf({}, held), GroupState::None);
    }
};

QTEST_GUILESS_MAIN(TestRolePermissions)
#include "tst_rolepermissions.moc"
