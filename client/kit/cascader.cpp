/*
 * Picks a path of ids through a TreeNode tree. The committed path (m_value) is shown in a
 * read-only line edit as its labels joined by " / ". A press on the edit opens a popup frame
 * holding one list column per tree level. While the user moves through the popup, m_browse holds
 * the ids being explored, and m_levels holds the columns in level order. A click on an entry,
 * handled by entryActivated, commits m_browse through finish. finish and setValue emit
 * valueChanged only on a real change, and finish also emits pathChosen every time.
 */
#include "cascader.h"

#include <QAction>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

// Follows `ids` down from the roots and returns the children of the last node reached. An empty
// `ids` returns the roots themselves, and any id not found returns nullptr.
const QList<TreeNode> *childrenAt(const QList<TreeNode> &roots, const QStringList &ids)
{
    const QList<TreeNode> *level = &roots;
    for (const QString &id : ids) {
        auto it = std::find_if(level->begin(), level->end(),
                               [&id](const TreeNode &n) { return n.id == id; });
        if (it == level->end())
            return nullptr;
        level = &it->children;
    }
    return level;
}

} // namespace

Cascader::Cascader(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"cascader"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(u"cascaderInput"_s);
    m_edit->setReadOnly(true);
    m_edit->setCursor(Qt::PointingHandCursor);
    m_edit->installEventFilter(this);
    layout->addWidget(m_edit);
    setFocusProxy(m_edit);

    // The clear action commits an empty path through finish. refreshText shows it only when
    // clearing is enabled and a value is set.
    m_clear = m_edit->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton),
                                QLineEdit::TrailingPosition);
    m_clear->setObjectName(u"clearAction"_s);
    m_clear->setVisible(false);
    connect(m_clear, &QAction::triggered, this, [this] {
        hidePopup();
        finish({});
    });

    // Columns are added to m_columns by openLevel and removed by truncateLevels.
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setObjectName(u"pickerPopup"_s);
    m_popup->setFrameShape(QFrame::StyledPanel);
    m_columns = new QHBoxLayout(m_popup);
    m_columns->setContentsMargins(1, 1, 1, 1);
    m_columns->setSpacing(0);
}

void Cascader::setOptions(const QList<TreeNode> &roots)
{
    // m_value is kept even if it no longer matches the new tree. In that case labels() turns empty
    // and the edit shows no text. An open popup is rebuilt to match the new tree.
    m_roots = roots;
    refreshText();
    if (m_popup->isVisible())
        showPopup();
}

void Cascader::setPlaceholderText(const QString &text)
{
    m_edit->setPlaceholderText(text);
}

void Cascader::setClearable(bool on)
{
    m_clearable = on;
    refreshText();
}

void Cascader::setValue(const QStringList &path)
{
    // Setting the same path is a no-op, and pathChosen is never emitted from here.
    if (path == m_value)
        return;
    m_value = path;
    refreshText();
    Q_EMIT valueChanged(m_value);
}

QStringList Cascader::labels() const
{
    QStringList out;
    const QList<TreeNode> nodes = nodesOnPath(m_roots, m_value);
    // A shorter node list means part of m_value no longer exists in the tree, so the whole label
    // list is dropped.
    if (nodes.size() != m_value.size())
        return {};
    for (const TreeNode &n : nodes)
        out.append(n.label);
    return out;
}

void Cascader::showPopup()
{
    // All columns are rebuilt. For a value ["a","b"] where b is a leaf under a, the popup gets a
    // roots column with "a" current and a's column with "b" current, but no third column. m_browse
    // ends as the chosen ids.
    truncateLevels(0);
    // Reopen on the current choice, as far as it still exists.
    const QList<TreeNode> chosen = nodesOnPath(m_roots, m_value);
    m_browse.clear();
    openLevel(0, m_roots, chosen.isEmpty() ? QString() : chosen.first().id);
    for (int i = 0; i < chosen.size(); ++i) {
        m_browse.append(chosen[i].id);
        if (!chosen[i].children.isEmpty())
            openLevel(i + 1, chosen[i].children,
                      i + 1 < chosen.size() ? chosen[i + 1].id : QString());
    }
    m_popup->adjustSize();
    // The popup is placed 2 pixels below this widget, in screen coordinates.
    m_popup->move(mapToGlobal(QPoint(0, height() + 2)));
    m_popup->show();
}

void Cascader::hidePopup()
{
    m_popup->hide();
}

bool Cascader::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::MouseButtonPress && isEnabled()) {
        if (m_popup->isVisible())
            hidePopup();
        else
            showPopup();
        // Returning false lets the edit still receive the press.
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

void Cascader::openLevel(int level, const QList<TreeNode> &nodes, const QString &selectedId)
{
    // Deeper columns are dropped first, so the new list lands at index `level` of m_levels.
    truncateLevels(level);
    auto *list = new QListWidget(m_popup);
    list->setObjectName(u"cascaderLevel"_s);
    // The level is stored on the list and read back when a signal arrives, so each handler knows
    // which column was used.
    list->setProperty("level", level);
    list->setMouseTracking(true);
    list->setMinimumWidth(180);
    list->setMinimumHeight(204);
    for (const TreeNode &node : nodes) {
        // A "›" marks entries that have children. The id is stored in UserRole, and items are
        // added in node order, so a row number indexes `nodes`.
        auto *item = new QListWidgetItem(node.children.isEmpty() ? node.label
                                                                 : node.label + u"  \u203a"_s,
                                         list);
        item->setData(Qt::UserRole, node.id);
        if (node.id == selectedId)
            list->setCurrentItem(item);
    }
    connect(list, &QListWidget::itemClicked, this, [this, list](QListWidgetItem *item) {
        entryActivated(list->property("level").toInt(), list->row(item), true);
    });
    connect(list, &QListWidget::itemEntered, this, [this, list](QListWidgetItem *item) {
        entryActivated(list->property("level").toInt(), list->row(item), false);
    });
    connect(list, &QListWidget::itemActivated, this, [this, list](QListWidgetItem *item) {
        entryActivated(list->property("level").toInt(), list->row(item), true);
    });
    m_columns->addWidget(list);
    m_levels.append(list);
}

void Cascader::truncateLevels(int count)
{
    while (m_levels.size() > count) {
        QListWidget *list = m_levels.takeLast();
        m_columns->removeWidget(list);
        list->hide();
        // Deletion is deferred because truncation can run inside a signal emitted by one of these
        // lists.
        list->setParent(nullptr);
        list->deleteLater();
    }
}

// A click on a leaf (or on any entry when every level may be chosen)
// completes the choice; resting on an entry with children only opens them.
void Cascader::entryActivated(int level, int row, bool byClick)
{
    // The column's nodes are found from the first `level` browsed ids. An out-of-date level or row
    // is ignored.
    const QStringList parents = m_browse.mid(0, level);
    const QList<TreeNode> *nodes = childrenAt(m_roots, parents);
    if (!nodes || row < 0 || row >= nodes->size())
        return;
    const TreeNode &node = nodes->at(row);
    m_browse = parents;
    m_browse.append(node.id);
    m_levels.at(level)->setCurrentRow(row);
    if (!node.children.isEmpty()) {
        // The next column is reopened only when it is missing or was opened for another parent.
        // The "parentId" property is set only here, so columns built by showPopup are rebuilt on
        // their first activation.
        if (m_levels.size() <= level + 1
            || m_levels.at(level + 1)->property("parentId").toString() != node.id) {
            openLevel(level + 1, node.children, QString());
            m_levels.at(level + 1)->setProperty("parentId", node.id);
            m_popup->adjustSize();
        }
        // Hovering (byClick false) never commits. A click on a branch commits only when m_anyLevel
        // is set.
        if (!(byClick && m_anyLevel))
            return;
    } else {
        // On a leaf, the columns beyond this level are removed.
        truncateLevels(level + 1);
        m_popup->adjustSize();
    }
    if (!byClick)
        return;
    hidePopup();
    finish(m_browse);
}

void Cascader::finish(const QStringList &ids)
{
    // pathChosen is emitted even when the path is unchanged, for example when the same leaf is
    // clicked again.
    const bool changed = ids != m_value;
    m_value = ids;
    refreshText();
    if (changed)
        Q_EMIT valueChanged(m_value);
    Q_EMIT pathChosen(m_value, labels());
}

void Cascader::refreshText()
{
    m_edit->setText(labels().join(u" / "_s));
    // The clear action tracks clearability and whether a value is set.
    m_clear->setVisible(m_clearable && !m_value.isEmpty());
}

} // namespace mercavo
