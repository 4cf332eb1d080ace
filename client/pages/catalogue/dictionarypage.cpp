/*
 * Provides one page for flat or two-level lists of named records, set up per dictionary by
 * DictionaryPageConfig. reload reads every record into `m_records`. render rebuilds the whole tree
 * from those records plus at most one unsaved row, `m_newRow`, shown under NewRowId. Editing is a
 * single id in `m_editing`. setEditing changes that id, copies the row's name into `m_editText`
 * and re-renders, so the inline editor and the row buttons always follow that state. Saves and
 * drags end in a reload, while a delete removes the record locally. `m_expanded` remembers open
 * nodes by id across renders.
 */
#include "client/pages/catalogue/dictionarypage.h"

#include "client/kit/dragtree.h"
#include "client/kit/messagebox.h"
#include "client/kit/toast.h"
#include "client/kit/widgetkit.h"
#include "client/nav/accesscontext.h"
#include "client/nav/gateway.h"
#include "client/state/store.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

DictionaryPageConfig DictionaryPageConfig::categories()
{
    DictionaryPageConfig c;
    c.objectName = u"goodsCategoryPage"_s;
    c.listAction = u"goods/listCategoryAll"_s;
    c.saveAction = u"goods/saveGoodsCategory"_s;
    c.deleteAction = u"goods/deleteGoodsCategory"_s;
    c.dragAction = u"goods/dragSortCategory"_s;
    c.nameKey = u"name"_s;
    c.idKey = u"cid"_s;
    // Only categories form a tree: records carry `pid`, top-level rows can get children, and drags
    // send the parent id.
    c.tree = true;
    c.dragIdKey = u"dragCateId"_s;
    c.dropIdKey = u"dropCateId"_s;
    c.sendsParentOnDrag = true;
    c.addText = u"新增分类"_s;
    c.deleteQuestion = u"确定要删除该分类？"_s;
    c.sortedToast = u"分类顺序调整完成"_s;
    c.editCode = u"goods-category-edit"_s;
    c.deleteCode = u"goods-category-delete"_s;
    return c;
}

DictionaryPageConfig DictionaryPageConfig::brands()
{
    DictionaryPageConfig c;
    c.objectName = u"goodsBrandPage"_s;
    c.listAction = u"goods/listGoodsBrand"_s;
    c.saveAction = u"goods/saveGoodsBrand"_s;
    c.deleteAction = u"goods/deleteGoodsBrand"_s;
    c.dragAction = u"goods/dragSortBrand"_s;
    c.nameKey = u"brand_name"_s;
    c.idKey = u"brand_id"_s;
    c.addText = u"新增品牌"_s;
    c.deleteQuestion = u"确定要删除该商品品牌？"_s;
    c.sortedToast = u"商品品牌顺序调整完成"_s;
    c.editCode = u"goods-brand-edit"_s;
    c.deleteCode = u"goods-brand-delete"_s;
    return c;
}

DictionaryPageConfig DictionaryPageConfig::units()
{
    DictionaryPageConfig c;
    c.objectName = u"goodsUnitsPage"_s;
    c.listAction = u"goods/listGoodsUnit"_s;
    c.saveAction = u"goods/saveGoodsUnit"_s;
    c.deleteAction = u"goods/deleteGoodsUnit"_s;
    c.dragAction = u"goods/dragSortUnit"_s;
    c.nameKey = u"name"_s;
    c.idKey = u"id"_s;
    c.addText = u"新增单位"_s;
    c.deleteQuestion = u"确定要删除该商品单位？"_s;
    c.sortedToast = u"商品单位顺序调整完成"_s;
    c.editCode = u"goods-units-edit"_s;
    c.deleteCode = u"goods-units-delete"_s;
    // With this off, confirm shows while editing whether or not the user holds editCode.
    c.confirmNeedsEdit = false;
    // Drag sorting is switched off while any row is being edited or added.
    c.noDragWhileEditing = true;
    // The unit page's list is what editors offer, as it stands (an empty
    // list too: the built-in units stand in only through a load).
    c.afterRead = [](AppContext &ctx, const QJsonArray &data) { ctx.store->dictionary().setGoodsUnits(data); };
    return c;
}

DictionaryPage::DictionaryPage(AppContext &ctx, const DictionaryPageConfig &config, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_config(config)
{
    setObjectName(config.objectName);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    auto *bar = new QHBoxLayout;
    m_add = new QPushButton(config.addText, this);
    m_add->setObjectName(u"addButton"_s);
    WidgetKit::setButtonType(m_add, u"primary"_s);
    connect(m_add, &QPushButton::clicked, this, [this] { addRow(); });
    // Without the edit code, neither adding nor drag sorting is offered.
    m_add->setVisible(can(config.editCode));
    bar->addWidget(m_add);
    bar->addStretch();
    layout->addLayout(bar);

    m_tree = new DragTree(this);
    m_tree->setColumnCount(2);
    m_tree->header()->setStretchLastSection(false);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_tree->header()->setSectionResizeMode(1, QHeaderView::Fixed);
    m_tree->header()->resizeSection(1, 280);
    m_tree->setIndentation(config.tree ? 24 : 0);
    m_tree->setRootIsDecorated(config.tree);
    m_tree->setSortable(can(config.editCode));
    // The unsaved row has no server id, so it cannot be dragged.
    m_tree->setDragAllowed([this](const QString &id) { return id != QLatin1String(NewRowId); });
    layout->addWidget(m_tree, 1);

    connect(m_tree, &QTreeWidget::itemClicked, this, [](QTreeWidgetItem *item) {
        // A click on a parent row toggles it open or shut.
        if (item->childCount() > 0)
            item->setExpanded(!item->isExpanded());
    });
    // Open nodes are tracked by id because render rebuilds every item.
    connect(m_tree, &QTreeWidget::itemExpanded, this,
        [this](QTreeWidgetItem *item) { m_expanded.insert(DragTree::idOf(item)); });
    connect(m_tree, &QTreeWidget::itemCollapsed, this,
        [this](QTreeWidgetItem *item) { m_expanded.remove(DragTree::idOf(item)); });
    connect(m_tree, &DragTree::nodeDropped, this, &DictionaryPage::onDropped);
    const QPointer<QWidget> window(ctx.window);
    connect(
        m_tree, &DragTree::dropRefused, this, [window] { Toast::error(window.data(), u"仅支持在同一级调整顺序"_s); });

    reload();
}

bool DictionaryPage::can(const QString &code) const
{
    // An empty code means no right is needed.
    return code.isEmpty() || hasPermission(accessSubject(*m_ctx.store), code);
}

void DictionaryPage::reload()
{
    m_ctx.gateway->dorvi(m_config.listAction, {}, this, [this](const CallResult &r) {
        if (!r.ok)
            return;
        const QJsonArray data = r.dataArray();
        m_records.clear();
        for (const QJsonValue &v : data) {
            QJsonObject rec = v.toObject();
            // A non-string or missing `pid` becomes "". An empty pid marks a top-level row, which
            // is what rowWidget checks before offering children.
            if (m_config.tree && !rec.value(u"pid"_s).isString())
                rec.insert(u"pid"_s, QString());
            m_records.append(rec);
        }
        // The hook gets the list as read, before `pid` is normalised.
        if (m_config.afterRead)
            m_config.afterRead(m_ctx, data);
        // A read ends any edit and drops the unsaved row.
        m_newRow = {};
        // Also re-renders, since setEditing always calls render.
        setEditing({});
        Q_EMIT loaded();
    });
}

QJsonObject DictionaryPage::recordOf(const QString &id) const
{
    if (id == QLatin1String(NewRowId))
        return m_newRow;
    for (const QJsonObject &rec : m_records)
        if (rec.value(u"_id"_s).toString() == id)
            return rec;
    return {};
}

void DictionaryPage::render()
{
    QList<QVariantMap> flat;
    for (const QJsonObject &rec : m_records)
        flat.append(rec.toVariantMap());
    if (!m_newRow.isEmpty()) {
        QVariantMap row = m_newRow.toVariantMap();
        row.insert(u"_id"_s, QString::fromLatin1(NewRowId));
        flat.append(row);
    }
    // Flat dictionaries pass a parent key that this page never writes, instead of `pid`.
    const QString parentKey = m_config.tree ? u"pid"_s : u"__no_parent__"_s;
    m_tree->setNodes(buildTree(flat, u"_id"_s, parentKey, m_config.nameKey));
    // Any earlier editor went away with the old items. It is set again only if the edited id is
    // still in the tree.
    m_editor = nullptr;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        QTreeWidgetItem *item = *it;
        const QString id = DragTree::idOf(item);
        const QString pid = DragTree::idOf(item->parent());
        item->setSizeHint(0, QSize(0, 40));
        if (id == m_editing) {
            item->setText(0, QString());
            m_editor = new QLineEdit(m_editText);
            m_editor->setObjectName(u"nameEditor"_s);
            m_editor->setMaximumWidth(360);
            connect(m_editor, &QLineEdit::textEdited, this, [this](const QString &t) { m_editText = t; });
            connect(m_editor, &QLineEdit::returnPressed, this, &DictionaryPage::confirmEdit);
            auto *cell = new QWidget;
            auto *h = new QHBoxLayout(cell);
            h->setContentsMargins(0, 2, 0, 2);
            h->addWidget(m_editor);
            h->addStretch();
            m_tree->setItemWidget(item, 0, cell);
            const QPointer<QLineEdit> editor(m_editor);
            // Focus waits 300 ms. The QPointer skips it if a later render has destroyed the editor
            // in the meantime.
            QTimer::singleShot(300, this, [editor] {
                if (editor)
                    editor->setFocus();
            });
        }
        m_tree->setItemWidget(item, 1, rowWidget(id, pid));
        // Reapplies the remembered open state to the rebuilt items.
        item->setExpanded(m_expanded.contains(id));
    }
}

QWidget *DictionaryPage::rowWidget(const QString &id, const QString &pid)
{
    auto *cell = new QWidget;
    cell->setObjectName(u"row_"_s + id);
    auto *h = new QHBoxLayout(cell);
    h->setContentsMargins(0, 0, 8, 0);
    h->addStretch();
    auto button = [&](const QString &text, const QString &name, auto slot) {
        auto *b = new QPushButton(text, cell);
        b->setObjectName(name);
        WidgetKit::setButtonType(b, u"text"_s);
        connect(b, &QPushButton::clicked, this, slot);
        h->addWidget(b);
        return b;
    };
    // The row under edit shows only confirm and cancel.
    if (id == m_editing) {
        if (!m_config.confirmNeedsEdit || can(m_config.editCode))
            button(u"确认"_s, u"confirmButton"_s, [this] { confirmEdit(); });
        button(u"取消"_s, u"cancelButton"_s, [this] { cancelEdit(); });
        return cell;
    }
    // The unsaved row gets no other actions.
    if (id == QLatin1String(NewRowId))
        return cell;
    if (can(m_config.editCode)) {
        // Only top-level category rows can get sub-rows, so the tree stays two levels deep.
        if (m_config.tree && pid.isEmpty())
            button(u"新增子分类"_s, u"addChildButton"_s, [this, id] { addRow(id); });
        button(u"修改"_s, u"editButton"_s, [this, id] { startEdit(id); });
    }
    if (can(m_config.deleteCode))
        button(u"删除"_s, u"deleteButton"_s, [this, id] { deleteRow(id); });
    return cell;
}

void DictionaryPage::setEditing(const QString &id)
{
    m_editing = id;
    m_editText = recordOf(id).value(m_config.nameKey).toString();
    if (m_config.noDragWhileEditing)
        m_tree->setSortable(id.isEmpty() && can(m_config.editCode));
    render();
}

void DictionaryPage::addRow(const QString &parentId)
{
    // A second add while one unsaved row exists is ignored.
    if (!m_newRow.isEmpty())
        return; // one unsaved row at a time
    // The row starts with an empty `_id` and name; render shows it under NewRowId.
    m_newRow = QJsonObject{{u"_id"_s, QString()}, {m_config.nameKey, QString()}};
    if (m_config.tree)
        m_newRow.insert(u"pid"_s, parentId);
    if (!parentId.isEmpty())
        m_expanded.insert(parentId); // so the new row's input is in sight
    setEditing(QString::fromLatin1(NewRowId));
}

void DictionaryPage::startEdit(const QString &id)
{
    // Editing another row drops the unsaved one, and its typed text is lost.
    if (!m_newRow.isEmpty() && id != QLatin1String(NewRowId))
        m_newRow = {};
    setEditing(id);
}

void DictionaryPage::cancelEdit()
{
    // Cancelling an existing row's edit keeps the row; cancelling the new row removes it.
    if (m_editing == QLatin1String(NewRowId))
        m_newRow = {};
    setEditing({});
}

void DictionaryPage::confirmEdit()
{
    if (m_editing.isEmpty())
        return;
    const QJsonObject rec = recordOf(m_editing);
    // Uses the live editor text when an editor exists, otherwise the text last tracked through
    // textEdited.
    const QString text = m_editor ? m_editor->text() : m_editText;
    // Unchanged (for a new row: still empty): nothing is sent.
    if (text == rec.value(m_config.nameKey).toString())
        return;
    const bool isNew = m_editing == QLatin1String(NewRowId);
    // The id is empty for a new record, and sort is always 100. For example, renaming brand "x1"
    // to "Acme" sends {brand_id:"x1", brand_name:"Acme", sort:100}.
    QJsonObject payload{{m_config.idKey, isNew ? QString() : m_editing}, {m_config.nameKey, text}, {u"sort"_s, 100}};
    // For a new sub-row this is the parent given to addRow; for a top-level row it is "".
    const QString pid = rec.value(u"pid"_s).toString();
    if (m_config.tree)
        payload.insert(u"pid"_s, pid);
    m_ctx.gateway->dorvi(m_config.saveAction, payload, this, [this, pid](const CallResult &r) {
        if (!r.ok)
            return;
        // After a save under a parent, only that parent stays open on the next render.
        if (m_config.tree && !pid.isEmpty())
            expandOnly(pid);
        // The reload also drops the unsaved row and ends editing.
        reload();
    });
}

void DictionaryPage::deleteRow(const QString &id)
{
    const QPointer<DictionaryPage> self(this);
    // Asks first. The QPointer checks make both callbacks do nothing once the page is gone.
    ConfirmBox::ask(this, m_config.deleteQuestion, [self, id](bool yes) {
        if (!yes || !self)
            return;
        self->m_ctx.gateway->dorvi(
            self->m_config.deleteAction, {{self->m_config.idKey, id}}, self, [self, id](const CallResult &r) {
                if (!r.ok || !self)
                    return;
                // Taken off the screen without a new read; sub-rows
                // go with their parent.
                self->m_records.removeIf(
                    [&id](const QJsonObject &rec) { return rec.value(u"_id"_s).toString() == id; });
                // If the deleted row was being edited, editing ends and render builds no editor.
                if (self->m_editing == id)
                    self->m_editing.clear();
                self->render();
            });
    });
}

void DictionaryPage::onDropped(const QString &dragId, const QString &dropId, const QString &type)
{
    // Read before the call: the dragged row's parent, "" for top-level or flat records.
    const QString parentId = recordOf(dragId).value(u"pid"_s).toString();
    QJsonObject payload{{m_config.dragIdKey, dragId}, {m_config.dropIdKey, dropId}, {u"type"_s, type}};
    if (m_config.sendsParentOnDrag)
        payload.insert(u"parentId"_s, parentId);
    const QPointer<QWidget> window(m_ctx.window);
    m_ctx.gateway->dorvi(m_config.dragAction, payload, this, [this, parentId, window](const CallResult &r) {
        if (!r.ok)
            return; // the row stays where it was dropped until the next read
        // Only the dragged row's parent stays open after the reload.
        if (m_config.tree)
            expandOnly(parentId);
        reload();
        Toast::success(window.data(), m_config.sortedToast);
    });
}

void DictionaryPage::expandOnly(const QString &id)
{
    // Forgets every other open node, so at most `id` is open on the next render.
    m_expanded.clear();
    if (!id.isEmpty())
        m_expanded.insert(id);
}

} // namespace mercavo
