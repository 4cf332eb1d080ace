#pragma once
// The three name-list pages of the catalogue: goods categories (a tree of two
// levels), brands and units. One row at a time is edited in place; rows are
// reordered by dragging among their siblings; the back end renumbers the
// order and the page reads the list again.
#include "client/nav/appcontext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QWidget>
#include <functional>

class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

namespace mercavo {

class DragTree;

struct DictionaryPageConfig {
    QString objectName;
    QString listAction, saveAction, deleteAction, dragAction;
    QString nameKey; // the record's name field ("name", "brand_name")
    QString idKey; // payload key of the row id in save and delete ("cid", "brand_id", "id")
    bool tree = false; // categories: sub-rows under top-level rows
    QString dragIdKey = QStringLiteral("dragId"), dropIdKey = QStringLiteral("dropId");
    bool sendsParentOnDrag = false; // categories send `parentId`
    QString addText, deleteQuestion, sortedToast;
    QString editCode, deleteCode;
    bool confirmNeedsEdit = true; // "确认" shown only with the edit code
    bool noDragWhileEditing = false; // units
    // After every successful read, with the answer's `data` (units: the store).
    std::function<void(AppContext &, const QJsonArray &)> afterRead;

    static DictionaryPageConfig categories();
    static DictionaryPageConfig brands();
    static DictionaryPageConfig units();
};

class DictionaryPage : public QWidget {
    Q_OBJECT
public:
    DictionaryPage(AppContext &ctx, const DictionaryPageConfig &config, QWidget *parent = nullptr);

    DragTree *tree() const { return m_tree; }
    QPushButton *addButton() const { return m_add; }
    // The rows as the page shows them (flat, in the answer's order).
    const QList<QJsonObject> &records() const { return m_records; }
    // The id being edited ("" for none; the unsaved row has NewRowId).
    QString editingId() const { return m_editing; }
    QLineEdit *editor() const { return m_editor; }

    void reload();
    // The page's buttons, as a click would use them.
    void addRow(const QString &parentId = {});
    void startEdit(const QString &id);
    void confirmEdit();
    void cancelEdit();
    void deleteRow(const QString &id);

    static constexpr auto NewRowId = "__new__";

Q_SIGNALS:
    void loaded();

private:
    void render();
    QWidget *rowWidget(const QString &id, const QString &pid);
    QJsonObject recordOf(const QString &id) const;
    void setEditing(const QString &id);
    void onDropped(const QString &dragId, const QString &dropId, const QString &type);
    void expandOnly(const QString &id);
    bool can(const QString &code) const;

    AppContext &m_ctx;
    DictionaryPageConfig m_config;
    DragTree *m_tree = nullptr;
    QPushButton *m_add = nullptr;
    QLineEdit *m_editor = nullptr; // the input of the row being edited, when one is
    QList<QJsonObject> m_records;
    QJsonObject m_newRow; // the unsaved row, when there is one
    QString m_editing;
    QString m_editText;
    QSet<QString> m_expanded;
};

} // namespace mercavo
