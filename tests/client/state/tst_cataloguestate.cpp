// The dictionary module's fallback to the built-in units and the goods cache.
#include "client/state/dictionary.h"
#include "client/state/goodscache.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

namespace {
// Wraps each name as an object with a name field, the form unitNames reads names back from.
QJsonArray units(const QStringList &names)
{
    QJsonArray out;
    for (const QString &n : names)
        out.append(QJsonObject{{u"name"_s, n}});
    return out;
}
} // namespace

class TestCatalogueState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // DictionaryStore starts from the defaults. After clearDictionary the built-in units come back
    // only through applyLoadedUnits with an empty or missing list, while setGoodsUnits keeps
    // whatever it is given.
    void unitsFallBackOnlyThroughALoad()
    {
        // Two built-in units and one built-in property, color.
        const DictionaryDefaults defaults{units({u"箱"_s, u"个"_s}),
                                          {QJsonObject{{u"code"_s, u"color"_s}, {u"name"_s, u"颜色"_s}}}};
        DictionaryStore d(defaults);
        QCOMPARE(d.unitNames(), (QStringList{u"箱"_s, u"个"_s}));
        d.clearDictionary();
        QVERIFY(d.goodsUnits().isEmpty());
        QVERIFY(d.goodsProps().isEmpty());
        // A load answering no units offers the built-in ones; a missing list too.
        d.applyLoadedUnits(QJsonArray());
        QCOMPARE(d.unitNames(), (QStringList{u"箱"_s, u"个"_s}));
        d.applyLoadedUnits(units({u"千克"_s}));
        QCOMPARE(d.unitNames(), QStringList{u"千克"_s});
        d.applyLoadedUnits(QJsonValue());
        QCOMPARE(d.unitNames(), (QStringList{u"箱"_s, u"个"_s}));
        // A page's own read is taken as it is, empty included.
        d.setGoodsUnits({});
        QVERIFY(d.unitNames().isEmpty());
        // Properties: the system ones first; nothing appended without a list.
        d.applyLoadedProps(QJsonArray{QJsonObject{{u"_id"_s, u"p1"_s}, {u"name"_s, u"材质"_s}}});
        // 2 is the built-in color property plus p1, with the loaded one last.
        QCOMPARE(d.goodsProps().size(), 2);
        QCOMPARE(d.goodsProps().last().toObject().value(u"name"_s).toString(), u"材质"_s);
        d.applyLoadedProps(QJsonValue());
        // A missing list resets to the built-in property alone, dropping p1.
        QCOMPARE(d.goodsProps().size(), 1);
    }

    // GoodsCache keys goods by _id. Storing a known id again replaces that entry in its first
    // position, and an entry without _id isn't counted.
    void goodsCacheKeepsFirstStorageOrder()
    {
        GoodsCache cache;
        QSignalSpy changed(&cache, &GoodsCache::changed);
        cache.storeGoods(QJsonArray{QJsonObject{{u"_id"_s, u"a"_s}, {u"name"_s, u"A"_s}},
                                    QJsonObject{{u"_id"_s, u"b"_s}, {u"name"_s, u"B"_s}},
                                    QJsonObject{{u"name"_s, u"no id"_s}}});
        cache.storeGoods(QJsonObject{{u"_id"_s, u"a"_s}, {u"name"_s, u"A2"_s}});
        // a and b: the second a replaced the first, and the id-less entry is left out.
        QCOMPARE(cache.goodsCount(), 2);
        QCOMPARE(cache.allGoods().first().toObject().value(u"name"_s).toString(), u"A2"_s);
        QVERIFY(!cache.goods(u"c"_s));
        cache.storeCategories(QJsonObject{{u"_id"_s, u"c1"_s}, {u"name"_s, u"饮料"_s}});
        QCOMPARE(cache.allCategories().size(), 1);
        cache.clear();
        QCOMPARE(cache.goodsCount(), 0);
        QVERIFY(cache.allCategories().isEmpty());
        // changed fires once per storeGoods, storeCategories and clear call: 2 + 1 + 1 = 4.
        QCOMPARE(changed.count(), 4);
    }
};

QTEST_GUILESS_MAIN(TestCatalogueState)
#include "tst_cataloguestate.moc"
