/*
 * A tree built from TreeNode lists, with each item's id kept in Qt::UserRole, whose rows are
 * reordered by dragging within one parent. startDrag() puts the current row's id into the drag
 * data. dragMoveEvent() asks targetAt() where the pointer is: before or after the hovered row, and
 * whether that row shares the dragged row's parent. For a valid spot it draws a line. dropEvent()
 * calls moveNode(), which moves the item, keeps its expansion and sends nodeDropped, then
 * orderChanged. A hover over a row of another parent restarts a single-shot timer, whose timeout
 * sends dropRefused for the last refused pair.
 */
#include "client/kit/dragtree.h"

#include "client/kit/palette.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

DragTree::DragTree(QWidget *parent)
    : QTreeWidget(parent)
{
    setObjectName(u"dragTree"_s);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false); // drawn by paintEvent as a line between rows

    // Each refused hover restarts the timer and overwrites the stored pair, so one signal follows,
    // naming the latest refused target.
    m_refusal = new QTimer(this);
    m_refusal->setSingleShot(true);
    m_refusal->setInterval(300);
    connect(m_refusal, &QTimer::timeout, this, [this] { Q_EMIT dropRefused(m_refusedDrag, m_refusedTarget); });
}

void DragTree::setNodes(const QList<TreeNode> &nodes)
{
    clear();
    addItems(nullptr, nodes);
}

void DragTree::addItems(QTreeWidgetItem *parent, const QList<TreeNode> &nodes)
{
    for (const TreeNode &node : nodes) {
        auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
        item->setText(0, node.label);
        item->setData(0, Qt::UserRole, node.id);
        addItems(item, node.children);
    }
}

QTreeWidgetItem *DragTree::itemById(const QString &id) const
{
    // A pre-order walk over every item, so the cost grows with the size of the tree. When ids
    // repeat, the first match wins. The iterator needs a non-const tree, hence the cast.
    for (QTreeWidgetItemIterator it(const_cast<DragTree *>(this)); *it; ++it)
        if (idOf(*it) == id)
            return *it;
    return nullptr;
}

QString DragTree::idOf(const QTreeWidgetItem *item)
{
    // A null item gives an empty id, so a top-level row's parent id is empty. siblingIds() reads
    // an empty id as the top level.
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}

QString DragTree::parentIdOf(const QString &id) const
{
    QTreeWidgetItem *item = itemById(id);
    // An unknown id also gives an empty string, the same as a top-level row.
    return item ? idOf(item->parent()) : QString();
}

QStringList DragTree::siblingIds(const QString &parentId) const
{
    QStringList ids;
    if (parentId.isEmpty()) {
        for (int i = 0; i < topLevelItemCount(); ++i)
            ids.append(idOf(topLevelItem(i)));
    } else if (QTreeWidgetItem *parent = itemById(parentId)) {
        for (int i = 0; i < parent->childCount(); ++i)
            ids.append(idOf(parent->child(i)));
    }
    return ids;
}

QStringList DragTree::expandedIds() const
{
    QStringList ids;
    for (QTreeWidgetItemIterator it(const_cast<DragTree *>(this)); *it; ++it)
        if ((*it)->isExpanded())
            ids.append(idOf(*it));
    return ids;
}

void DragTree::setDragAllowed(std::function<bool(const QString &)> allowed)
{
    m_allowed = std::move(allowed);
}

void DragTree::setSortable(bool on)
{
    m_sortable = on;
}

void DragTree::setRefusalDelay(int ms)
{
    // A negative delay is clamped to 0.
    m_refusal->setInterval(std::max(0, ms));
}

bool DragTree::canDrag(const QString &id) const
{
    // With sorting off, or with an empty id, nothing can be dragged. Without a predicate, every
    // other row can.
    if (!m_sortable || id.isEmpty())
        return false;
    return !m_allowed || m_allowed(id);
}

bool DragTree::moveNode(const QString &dragId, const QString &dropId, DropPosition position)
{
    QTreeWidgetItem *drag = itemById(dragId);
    QTreeWidgetItem *drop = itemById(dropId);
    // A move is refused on unknown ids, onto the row itself, across parents, or for a row that may
    // not be dragged.
    if (!drag || !drop || drag == drop || drag->parent() != drop->parent() || !canDrag(dragId))
        return false;

    QTreeWidgetItem *parent = drag->parent();
    // The expansion is saved before the item is taken out and restored after it is put back, so
    // moving a row does not change whether it is open.
    const bool expanded = drag->isExpanded();
    auto indexOf = [this, parent](QTreeWidgetItem *item) {
        return parent ? parent->indexOfChild(item) : indexOfTopLevelItem(item);
    };
    if (parent)
        parent->takeChild(indexOf(drag));
    else
        takeTopLevelItem(indexOf(drag));
    // The drop index is read after the removal. With A, B, C, D, moving A after C leaves B, C, D;
    // C is at 1, so A goes to 2: B, C, A, D.
    const int at = indexOf(drop) + (position == DropPosition::After ? 1 : 0);
    if (parent)
        parent->insertChild(at, drag);
    else
        insertTopLevelItem(at, drag);
    drag->setExpanded(expanded);
    setCurrentItem(drag);

    const QString parentId = idOf(parent);
    Q_EMIT nodeDropped(dragId, dropId, position == DropPosition::After ? u"after"_s : u"before"_s);
    // Sent after nodeDropped, with the siblings already in their new order.
    Q_EMIT orderChanged(parentId, siblingIds(parentId));
    return true;
}

QStringList DragTree::mimeTypes() const
{
    return {QString::fromLatin1(mimeType)};
}

QMimeData *DragTree::mimeData(const QList<QTreeWidgetItem *> &items) const
{
    auto *data = new QMimeData;
    // Only the first item's id is carried; the tree allows a single selection.
    if (!items.isEmpty())
        data->setData(QString::fromLatin1(mimeType), idOf(items.first()).toUtf8());
    return data;
}

Qt::DropActions DragTree::supportedDropActions() const
{
    return Qt::MoveAction;
}

// The drop itself moves the row, so the base class's removal of the source
// after a move must not run: the drag is started here and its result ignored.
void DragTree::startDrag(Qt::DropActions)
{
    QTreeWidgetItem *item = currentItem();
    // No drag starts unless the current row exists and may be dragged.
    if (!item || !canDrag(idOf(item)))
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(mimeData({item}));
    // exec() waits until the drag ends, so the indicator is cleared afterwards, whatever the
    // result.
    drag->exec(Qt::MoveAction);
    setIndicator({});
}

DragTree::Target DragTree::targetAt(const QDropEvent *event) const
{
    Target target;
    // A drag from another widget of this program gives no target. A drag with no source gets past
    // this check only when it carries this tree's id format.
    if (event->source() && event->source() != this)
        return target;
    if (!event->mimeData()->hasFormat(QString::fromLatin1(mimeType)))
        return target;
    target.dragId = QString::fromUtf8(event->mimeData()->data(QString::fromLatin1(mimeType)));
    const QPoint pos = event->position().toPoint();
    target.item = itemAt(pos);
    QTreeWidgetItem *drag = itemById(target.dragId);
    // Over empty space or over the dragged row itself, no position is set and sameParent stays
    // false.
    if (!target.item || !drag || target.item == drag)
        return target;
    const QRect rect = visualItemRect(target.item);
    // Above the row's vertical middle means before; at the middle or below it means after.
    target.position = pos.y() < rect.center().y() ? DropPosition::Before : DropPosition::After;
    target.sameParent = drag->parent() == target.item->parent();
    return target;
}

void DragTree::dragEnterEvent(QDragEnterEvent *event)
{
    // Entry is refused while sorting is off, or when the data lacks a row id or comes from another
    // widget.
    if (m_sortable && event->mimeData()->hasFormat(QString::fromLatin1(mimeType))
        && (!event->source() || event->source() == this))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DragTree::dragMoveEvent(QDragMoveEvent *event)
{
    const Target t = targetAt(event);
    // Valid spot: any pending refusal is cancelled, and the line is drawn on the row's top edge
    // for before or its bottom edge for after.
    if (t.item && t.sameParent && canDrag(t.dragId)) {
        m_refusal->stop();
        const QRect rect = visualItemRect(t.item);
        const int y = t.position == DropPosition::Before ? rect.top() : rect.bottom();
        setIndicator(QLine(rect.left(), y, rect.right(), y));
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    setIndicator({});
    // Only a hover over a real row of another parent counts as refused. Empty space or the dragged
    // row just hides the line.
    if (t.item && !t.sameParent && itemById(t.dragId) != t.item) {
        m_refusedDrag = t.dragId;
        m_refusedTarget = idOf(t.item);
        m_refusal->start();
    }
    event->ignore();
}

void DragTree::dragLeaveEvent(QDragLeaveEvent *event)
{
    setIndicator({});
    QTreeWidget::dragLeaveEvent(event);
}

void DragTree::dropEvent(QDropEvent *event)
{
    setIndicator({});
    const Target t = targetAt(event);
    // moveNode() checks again, so a row that may not be dragged or an id that has gone is ignored.
    if (t.item && t.sameParent && moveNode(t.dragId, idOf(t.item), t.position)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    event->ignore();
}

void DragTree::paintEvent(QPaintEvent *event)
{
    QTreeWidget::paintEvent(event);
    if (m_indicator.isNull())
        return;
    // Painted on the viewport after the rows, so the 2 px primary-colour line sits on top of them.
    QPainter painter(viewport());
    painter.setPen(QPen(Palette::current().color(ColorRole::Primary), 2));
    painter.drawLine(m_indicator);
}

void DragTree::setIndicator(const QLine &line)
{
    // A null line hides the indicator. An unchanged line triggers no repaint.
    if (line == m_indicator)
        return;
    m_indicator = line;
    viewport()->update();
}

} // namespace mercavo
