#pragma once

#include "treenode.h"

#include <QLine>
#include <QTreeWidget>

#include <functional>

class QTimer;

namespace mercavo {

// A tree (or, without children, a list) whose rows are reordered by dragging
// among their siblings: a row is dropped before or after another row of the
// same parent, never inside one. The tree moves the row itself and reports
// the drop and the new order of the siblings; the page sends them on.
// Hovering over a row of another parent refuses the drop; dropRefused() is
// sent once, a short while after the last refused hover.
class DragTree : public QTreeWidget
{
    Q_OBJECT

public:
    enum class DropPosition { Before, After };

    // Format of the dragged row's id in the drag data.
    static constexpr auto mimeType = "application/x-mercavo-tree-id";

    explicit DragTree(QWidget *parent = nullptr);

    // Column 0 shows the label; the id is kept in Qt::UserRole.
    void setNodes(const QList<TreeNode> &nodes);
    QTreeWidgetItem *itemById(const QString &id) const;
    static QString idOf(const QTreeWidgetItem *item);
    // Parent id of a row; empty for a top-level row.
    QString parentIdOf(const QString &id) const;
    // Ids of the rows under a parent (empty id: the top level), in order.
    QStringList siblingIds(const QString &parentId) const;
    QStringList expandedIds() const;

    // Which rows may be dragged; by default every row with a non-empty id.
    void setDragAllowed(std::function<bool(const QString &id)> allowed);
    // Switches drag sorting off and on (for example while a row is edited).
    void setSortable(bool on);
    bool isSortable() const { return m_sortable; }
    // Wait after the last refused hover before dropRefused() (300 ms).
    void setRefusalDelay(int ms);

    // Moves a row as a drop would; false (and nothing changes) when refused.
    bool moveNode(const QString &dragId, const QString &dropId, DropPosition position);

Q_SIGNALS:
    // `type` is "before" or "after": where the row went relative to dropId.
    void nodeDropped(const QString &dragId, const QString &dropId, const QString &type);
    void orderChanged(const QString &parentId, const QStringList &siblingIds);
    void dropRefused(const QString &dragId, const QString &targetId);

protected:
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QList<QTreeWidgetItem *> &items) const override;
    Qt::DropActions supportedDropActions() const override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Target
    {
        QString dragId;
        QTreeWidgetItem *item = nullptr;
        DropPosition position = DropPosition::Before;
        bool sameParent = false;
    };
    Target targetAt(const QDropEvent *event) const;
    bool canDrag(const QString &id) const;
    void addItems(QTreeWidgetItem *parent, const QList<TreeNode> &nodes);
    void setIndicator(const QLine &line);

    std::function<bool(const QString &)> m_allowed;
    bool m_sortable = true;
    QLine m_indicator;
    QTimer *m_refusal = nullptr;
    QString m_refusedDrag;
    QString m_refusedTarget;
};

} // namespace mercavo
