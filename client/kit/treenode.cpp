/*
 * buildTree() groups record pointers by their parent-id text, then childrenOf() descends from the
 * empty id, tracking the ids on the current branch. nodesOnPath() walks down that result one level
 * per id.
 */
#include "treenode.h"

#include <QHash>
#include <QSet>

namespace mercavo {

namespace {

QList<TreeNode> childrenOf(const QString &parentId,
                           const QHash<QString, QList<const QVariantMap *>> &byParent,
                           const QString &idKey, const QString &labelKey,
                           QSet<QString> &onPath)
{
    QList<TreeNode> nodes;
    for (const QVariantMap *record : byParent.value(parentId)) {
        TreeNode node;
        node.id = record->value(idKey).toString();
        // Records with an empty id are skipped. An id already on the branch is skipped too: for
        // example, a second record with id "A" whose parent is "A" would otherwise recurse without
        // end.
        if (node.id.isEmpty() || onPath.contains(node.id))
            continue;
        node.label = record->value(labelKey).toString();
        node.record = *record;
        onPath.insert(node.id);
        node.children = childrenOf(node.id, byParent, idKey, labelKey, onPath);
        // The id is removed afterwards so the same id can still appear in a sibling branch.
        onPath.remove(node.id);
        nodes.append(node);
    }
    return nodes;
}

} // namespace

QList<TreeNode> buildTree(const QList<QVariantMap> &records, const QString &idKey,
                          const QString &parentKey, const QString &labelKey)
{
    QHash<QString, QList<const QVariantMap *>> byParent;
    for (const QVariantMap &record : records)
        byParent[record.value(parentKey).toString()].append(&record);
    QSet<QString> onPath;
    return childrenOf(QString(), byParent, idKey, labelKey, onPath);
}

QList<TreeNode> nodesOnPath(const QList<TreeNode> &roots, const QStringList &ids)
{
    QList<TreeNode> path;
    const QList<TreeNode> *level = &roots;
    for (const QString &id : ids) {
        // Each level is searched linearly and the first match is taken; the path holds copies,
        // subtrees included.
        auto it = std::find_if(level->begin(), level->end(),
                               [&id](const TreeNode &n) { return n.id == id; });
        if (it == level->end())
            break;
        path.append(*it);
        level = &it->children;
    }
    return path;
}

} // namespace mercavo
