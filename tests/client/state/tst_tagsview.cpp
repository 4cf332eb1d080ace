/*
 * Tests TagsViewStore, which keeps the open tabs in visitedViews and the names of pages whose
 * state is kept in cachedViews. Scripts name fixture routes by key, and run applies each step in
 * order. The resulting tab paths and cached names are then compared with the expected lists.
 */
#include "client/state/tagsview.h"

#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

namespace {

// Path and fullPath start equal and the query stays empty.
View route(const QString &path, const QString &name, const QString &title, bool affix = false,
           bool noCache = false)
{
    View v;
    v.path = path;
    v.fullPath = path;
    v.name = name;
    v.meta.title = title;
    v.meta.affix = affix;
    v.meta.noCache = noCache;
    return v;
}

// The routes the scripts below refer to by key.
View fixture(const QString &key)
{
    // Unknown keys reach qFatal and abort the run, so a misspelt key in a script can't pass
    // quietly.
    if (key == "home"_L1)
        return route(u"/dashboard"_s, u"主页"_s, u"主页"_s, true);
    if (key == "list"_L1)
        return route(u"/sales/orders/orders-list"_s, u"SalesOrdersList"_s, u"销售订单"_s);
    if (key == "detail1"_L1)
        return route(u"/sales/orders/orders-detail/1"_s, u"SalesOrdersDetail"_s, u"销售单详情"_s, false, true);
    if (key == "detail2"_L1)
        return route(u"/sales/orders/orders-detail/2"_s, u"SalesOrdersDetail"_s, u"销售单详情"_s, false, true);
    if (key == "goods"_L1)
        return route(u"/goods/goods-list"_s, u"GoodsList"_s, u"商品列表"_s);
    if (key == "untitled"_L1)
        return route(u"/x"_s, u"X"_s, QString());
    qFatal("unknown fixture");
}

// Runs "operation key" steps, e.g. "add list" or "delOthers goods".
void run(TagsViewStore &tags, const QStringList &script)
{
    for (const QString &step : script) {
        // Splits on single spaces. A step without a key gets an empty View, which only delAll and
        // delAllCached take.
        const QStringList parts = step.split(u' ');
        const QString op = parts.at(0);
        const View v = parts.size() > 1 ? fixture(parts.at(1)) : View{};
        if (op == "add"_L1) tags.addView(v);
        else if (op == "del"_L1) tags.delView(v);
        else if (op == "delOthers"_L1) tags.delOthersViews(v);
        else if (op == "delAll"_L1) tags.delAllViews();
        else if (op == "delAllCached"_L1) tags.delAllCachedViews();
        else if (op == "delCached"_L1) tags.delCachedView(v);
        else qFatal("unknown step");
    }
}

QStringList paths(const QList<View> &views)
{
    QStringList out;
    for (const View &v : views)
        out << v.path;
    return out;
}

} // namespace

class TestTagsView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void closingRules_data()
    {
        QTest::addColumn<QStringList>("script");
        QTest::addColumn<QStringList>("visited"); // fixture keys, in order
        QTest::addColumn<QStringList>("cached");

        const QStringList opened{u"add home"_s, u"add list"_s, u"add detail1"_s, u"add goods"_s};
        // Re-adding list leaves its tab where it was. Both detail pages are noCache, so each gets
        // its own tab by path but never enters the cache, which holds route names, not paths.
        QTest::newRow("one tab per path, detail pages never kept")
            << (opened + QStringList{u"add list"_s, u"add detail2"_s})
            << QStringList{u"home"_s, u"list"_s, u"detail1"_s, u"goods"_s, u"detail2"_s}
            << QStringList{u"主页"_s, u"SalesOrdersList"_s, u"GoodsList"_s};
        QTest::newRow("close one keeps order")
            << (opened + QStringList{u"del list"_s})
            << QStringList{u"home"_s, u"detail1"_s, u"goods"_s}
            << QStringList{u"主页"_s, u"GoodsList"_s};
        // home is affix, so delOthers keeps it beside the chosen tab, yet the cache keeps only the
        // chosen one's name.
        QTest::newRow("close others keeps fixed tab and chosen one")
            << (opened + QStringList{u"delOthers goods"_s})
            << QStringList{u"home"_s, u"goods"_s} << QStringList{u"GoodsList"_s};
        // detail1 is noCache, so nothing stays cached.
        QTest::newRow("close others from a page never kept")
            << (opened + QStringList{u"delOthers detail1"_s})
            << QStringList{u"home"_s, u"detail1"_s} << QStringList{};
        QTest::newRow("close others on the fixed tab")
            << (opened + QStringList{u"delOthers home"_s})
            << QStringList{u"home"_s} << QStringList{u"主页"_s};
        // delAll keeps affix tabs but empties the cache, home's name included.
        QTest::newRow("close all keeps only fixed tabs")
            << (opened + QStringList{u"delAll"_s})
            << QStringList{u"home"_s} << QStringList{};
        // affix only guards against the bulk closes; del removes the tab and its cached name.
        QTest::newRow("fixed tab closed directly still goes")
            << (opened + QStringList{u"del home"_s})
            << QStringList{u"list"_s, u"detail1"_s, u"goods"_s}
            << QStringList{u"SalesOrdersList"_s, u"GoodsList"_s};
        // delCached and delAllCached touch only the cache: all four tabs stay.
        QTest::newRow("refresh drops only the page")
            << (opened + QStringList{u"delCached list"_s, u"delAllCached"_s})
            << QStringList{u"home"_s, u"list"_s, u"detail1"_s, u"goods"_s} << QStringList{};
        // A re-added page goes to the end of both lists.
        QTest::newRow("reopened after closing goes last")
            << (opened + QStringList{u"del list"_s, u"add list"_s})
            << QStringList{u"home"_s, u"detail1"_s, u"goods"_s, u"list"_s}
            << QStringList{u"主页"_s, u"GoodsList"_s, u"SalesOrdersList"_s};
    }
    void closingRules()
    {
        QFETCH(QStringList, script);
        QFETCH(QStringList, visited);
        QFETCH(QStringList, cached);

        TagsViewStore tags;
        run(tags, script);
        QStringList expected;
        for (const QString &key : visited)
            expected << fixture(key).path;
        QCOMPARE(paths(tags.visitedViews()), expected);
        QCOMPARE(tags.cachedViews(), cached);
    }

    void tabTitleAndQueryUpdate()
    {
        TagsViewStore tags;
        tags.addView(fixture(u"untitled"_s));
        // An empty title becomes no-name.
        QCOMPARE(tags.visitedViews().first().title, u"no-name"_s);

        tags.addView(fixture(u"list"_s));
        View again = fixture(u"list"_s);
        again.fullPath = again.path + u"?state=2"_s;
        again.query = {{u"state"_s, u"2"_s}};
        again.meta.title = u"changed"_s;
        tags.addView(again); // same path: no new tab, the old address stays
        QCOMPARE(tags.findVisited(again.path)->fullPath, again.path);

        QSignalSpy spy(&tags, &TagsViewStore::visitedViewsChanged);
        // The tab with the same path takes the new fullPath and query and emits once, but its
        // title stays the first one; "changed" is not taken.
        tags.updateVisitedView(again);
        QCOMPARE(spy.count(), 1);
        const View *tab = tags.findVisited(again.path);
        QCOMPARE(tab->fullPath, again.fullPath);
        QCOMPARE(tab->query.value(u"state"_s).toString(), u"2"_s);
        QCOMPARE(tab->title, u"销售订单"_s);
        QCOMPARE(tags.visitedViews().size(), 2);

        tags.updateVisitedView(fixture(u"goods"_s)); // no such tab: nothing happens
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestTagsView)
#include "tst_tagsview.moc"
