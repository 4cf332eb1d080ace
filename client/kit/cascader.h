#pragma once

#include "treenode.h"

#include <QStringList>
#include <QWidget>

class QAction;
class QFrame;
class QHBoxLayout;
class QLineEdit;
class QListWidget;

namespace mercavo {

// Picks one node of a hierarchy through a drop-down of side-by-side columns,
// one per level: choosing (or resting the pointer on) an entry with children
// opens the next column; choosing an entry without children completes the
// choice. The field shows the chosen labels joined by " / ".
class Cascader : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QStringList value READ value WRITE setValue NOTIFY valueChanged USER true)

public:
    explicit Cascader(QWidget *parent = nullptr);

    void setOptions(const QList<TreeNode> &roots);
    QList<TreeNode> options() const { return m_roots; }
    void setPlaceholderText(const QString &text);
    // Lets an entry with children complete a choice too (on a click).
    void setAnyLevelSelectable(bool on) { m_anyLevel = on; }
    void setClearable(bool on);

    // Path of ids from the top; a path that does not reach a node of the
    // options is kept but shows no text.
    QStringList value() const { return m_value; }
    void setValue(const QStringList &path);
    QStringList labels() const;

    void showPopup();
    void hidePopup();
    QFrame *popup() const { return m_popup; }
    QLineEdit *lineEdit() const { return m_edit; }

Q_SIGNALS:
    void valueChanged(const QStringList &ids);
    // The user completed a choice or cleared the field (empty lists).
    void pathChosen(const QStringList &ids, const QStringList &labels);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void truncateLevels(int count);
    void openLevel(int level, const QList<TreeNode> &nodes, const QString &selectedId);
    void entryActivated(int level, int row, bool byClick);
    void finish(const QStringList &ids);
    void refreshText();

    QList<TreeNode> m_roots;
    QStringList m_value;
    QStringList m_browse; // ids of the entries opened in the popup, by level
    bool m_anyLevel = false;

    QLineEdit *m_edit = nullptr;
    QAction *m_clear = nullptr;
    bool m_clearable = true;
    QFrame *m_popup = nullptr;
    QHBoxLayout *m_columns = nullptr;
    QList<QListWidget *> m_levels;
};

} // namespace mercavo
