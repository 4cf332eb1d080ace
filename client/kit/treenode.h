#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

namespace mercavo {

// One entry of a hierarchy shown by the cascader or the drag tree.
struct TreeNode
{
    QString id;
    QString label;
    QList<TreeNode> children;
    QVariantMap record; // the source record, for the page's own use

    bool operator==(const TreeNode &other) const = default;
};

// Builds a hierarchy from a flat list in which each record names its parent:
// the top holds the records with an empty (or absent) parent id; below each
// node stand, in list order, the records naming it as parent. A record whose
// parent is not in the list is left out, and so is its subtree. A record that
// would become its own ancestor is left out too, so bad data cannot loop.
QList<TreeNode> buildTree(const QList<QVariantMap> &records, const QString &idKey,
                          const QString &parentKey, const QString &labelKey);

// The nodes along a path of ids from the top; stops at the first id not found.
QList<TreeNode> nodesOnPath(const QList<TreeNode> &roots, const QStringList &ids);

} // namespace mercavo
