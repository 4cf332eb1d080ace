/*
 * Drives DragTree with synthetic drag events and checks sibling order, the nodeDropped and
 * orderChanged signals, drag guards, delayed refusal reports, and the buildTree and nodesOnPath
 * helpers. init builds a fresh tree (A, B with B1 to B3, C), expands it and waits for it to be
 * exposed, so row geometry is real. dragOnto sends enter, move and drop at one point inside the
 * target row and reports whether the drop was accepted.
 */
#include "client/kit/dragtree.h"

#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>

using namespace mercavo;
using namespace Qt::Literals::StringLiterals;

namespace {

TreeNode node(const QString &id, QList<TreeNode> children = {})
{
    // The id doubles as the label, and the last member is left default.
    return {id, id, children, {}};
}

// Drags `dragId` over `targetId` (upper or lower half of its row) and drops
// it there, with the same events a real drag delivers to the view.
bool dragOnto(DragTree &tree, const QString &dragId, const QString &targetId, bool upperHalf)
{
    QMimeData data;
    // The dragged node's id travels as UTF-8 under the tree's own MIME type.
    data.setData(QString::fromLatin1(DragTree::mimeType), dragId.toUtf8());
    const QRect rect = tree.visualItemRect(tree.itemById(targetId));
    // Staying 2 px inside the row edge picks a half. For example, a row with top 20 and bottom 39
    // gives y = 22 for the upper half and y = 37 for the lower one.
    const QPointF pos(rect.center().x(), upperHalf ? rect.top() + 2 : rect.bottom() - 2);
    QWidget *viewport = tree.viewport();
    QDragEnterEvent enter(pos.toPoint(), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(pos.toPoint(), Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &move);
    QDropEvent drop(pos, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(viewport, &drop);
    // A refused drop leaves the event unaccepted, so the helper returns false.
    return drop.isAccepted();
}

} // namespace

class TstDragTree : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before every test function and data row, so each starts with the same expanded, shown
    // tree.
    void init()
    {
        m_tree = std::make_unique<DragTree>();
        m_tree->setNodes({node(u"A"_s), node(u"B"_s, {node(u"B1"_s), node(u"B2"_s), node(u"B3"_s)}),
                          node(u"C"_s)});
        m_tree->expandAll();
        m_tree->resize(300, 300);
        m_tree->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_tree.get()));
    }
    void cleanup() { m_tree.reset(); }

    void dropReordersSiblings_data()
    {
        QTest::addColumn<QString>("drag");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("upperHalf");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QString>("type"); // empty: refused
        QTest::newRow("last before first")
            << u"C"_s << u"A"_s << true << u""_s << QStringList{u"C"_s, u"A"_s, u"B"_s} << u"before"_s;
        QTest::newRow("first after last")
            << u"A"_s << u"C"_s << false << u""_s << QStringList{u"B"_s, u"C"_s, u"A"_s} << u"after"_s;
        QTest::newRow("child before first child")
            << u"B3"_s << u"B1"_s << true << u"B"_s << QStringList{u"B3"_s, u"B1"_s, u"B2"_s} << u"before"_s;
        QTest::newRow("child after next child")
            << u"B1"_s << u"B2"_s << false << u"B"_s << QStringList{u"B2"_s, u"B1"_s, u"B3"_s} << u"after"_s;
        // Drops across levels, and a drop onto the dragged row itself, are refused and leave the
        // order as it was.
        QTest::newRow("child onto another level")
            << u"B1"_s << u"A"_s << true << u"B"_s << QStringList{u"B1"_s, u"B2"_s, u"B3"_s} << QString();
        QTest::newRow("top row into children")
            << u"C"_s << u"B2"_s << false << u""_s << QStringList{u"A"_s, u"B"_s, u"C"_s} << QString();
        QTest::newRow("onto itself")
            << u"A"_s << u"A"_s << false << u""_s << QStringList{u"A"_s, u"B"_s, u"C"_s} << QString();
    }
    void dropReordersSiblings()
    {
        QFETCH(QString, drag);
        QFETCH(QString, target);
        QFETCH(bool, upperHalf);
        QFETCH(QString, parent);
        QFETCH(QStringList, order);
        QFETCH(QString, type);
        // The spies are attached before the drag so they catch signals emitted during the drop.
        QSignalSpy dropped(m_tree.get(), &DragTree::nodeDropped);
        QSignalSpy reordered(m_tree.get(), &DragTree::orderChanged);

        QCOMPARE(dragOnto(*m_tree, drag, target, upperHalf), !type.isEmpty());
        QCOMPARE(m_tree->siblingIds(parent), order);
        if (type.isEmpty()) {
            QVERIFY(dropped.isEmpty());
            return;
        }
        QCOMPARE(dropped.size(), 1);
        // nodeDropped carries the dragged id, the target id and the placement.
        QCOMPARE(dropped.first(), (QVariantList{drag, target, type}));
        // orderChanged carries the parent id (empty for the top level) and the new sibling order.
        QCOMPARE(reordered.first(), (QVariantList{parent, order}));
        // A moved parent keeps its children and stays open.
        QVERIFY(m_tree->itemById(u"B"_s)->isExpanded());
        QCOMPARE(m_tree->siblingIds(u"B"_s).size(), 3);
    }

    void rowsThatMayNotMove()
    {
        // A is refused as a drag source. After setSortable(false), C is refused too, so the top
        // level stays A, B, C.
        m_tree->setDragAllowed([](const QString &id) { return id != u"A"_s; });
        QVERIFY(!dragOnto(*m_tree, u"A"_s, u"C"_s, false));
        m_tree->setSortable(false);
        QVERIFY(!dragOnto(*m_tree, u"C"_s, u"B"_s, true));
        QCOMPARE(m_tree->siblingIds({}), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
    }

    // Hovering across levels is refused once, after the hovering stops.
    void refusalReportedOnceAfterHovering()
    {
        // Three refused hovers within the 50 ms delay produce no signal at first. QTRY waits for
        // exactly one, the 100 ms wait proves no second arrives, and the report names the last
        // target, A.
        m_tree->setRefusalDelay(50);
        QSignalSpy refused(m_tree.get(), &DragTree::dropRefused);
        for (const QString &target : {u"A"_s, u"C"_s, u"A"_s})
            dragOnto(*m_tree, u"B2"_s, target, true);
        QVERIFY(refused.isEmpty());
        QTRY_COMPARE(refused.size(), 1);
        QTest::qWait(100);
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused.first(), (QVariantList{u"B2"_s, u"A"_s}));
    }

    void treeFromFlatRecords()
    {
        // Builds a flat record with id, name and parent id columns.
        auto rec = [](const char *id, const char *pid) {
            return QVariantMap{{u"_id"_s, QString::fromLatin1(id)},
                               {u"name"_s, QString::fromLatin1(id)},
                               {u"pid"_s, QString::fromLatin1(pid)}};
        };
        // Mixed input: a child before its parent, a parent that does not exist ("lost"), a
        // two-node cycle (x and y) and a record with no pid or name. Only a, b and nopid become
        // roots, in input order, and b keeps b1 and b2 in input order.
        const QList<QVariantMap> flat{rec("b1", "b"), rec("a", ""), rec("b", ""), rec("b2", "b"),
                                      rec("lost", "gone"), rec("x", "y"), rec("y", "x"),
                                      QVariantMap{{u"_id"_s, u"nopid"_s}}};
        const QList<TreeNode> tree = buildTree(flat, u"_id"_s, u"pid"_s, u"name"_s);
        QStringList top;
        for (const TreeNode &n : tree)
            top.append(n.id);
        QCOMPARE(top, (QStringList{u"a"_s, u"b"_s, u"nopid"_s}));
        QCOMPARE(tree.at(1).children.size(), 2);
        QCOMPARE(tree.at(1).children.at(0).id, u"b1"_s);
        // Each node keeps its full source record.
        QCOMPARE(tree.at(1).children.at(1).record.value(u"pid"_s).toString(), u"b"_s);
        QVERIFY(tree.at(0).children.isEmpty());
        // nodesOnPath returns the nodes matched along the id path. The unmatched "zz" adds
        // nothing, giving 1.
        QCOMPARE(nodesOnPath(tree, {u"b"_s, u"b2"_s}).size(), 2);
        QCOMPARE(nodesOnPath(tree, {u"b"_s, u"zz"_s}).size(), 1);
    }

private:
    std::unique_ptr<DragTree> m_tree;
};

QTEST_MAIN(TstDragTree)
#include "tst_dragtree.moc"
