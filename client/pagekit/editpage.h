#pragma once
// The skeleton of an editor page that creates and edits one record: cards of
// Forms with their rules, the record loaded through the gateway when the
// route carries `id`, saved through the gateway with every loaded field sent
// back, and the working tab closed after a successful save.
//
// A concrete page adds its cards and fields in its constructor, names its
// actions and defaults, and then calls start().
#include <QJsonObject>
#include <QList>
#include <QWidget>

class QPushButton;
class QVBoxLayout;

namespace mercavo {

struct AppContext;
struct RouteMatch;
class Card;
class Form;

class EditPage : public QWidget {
    Q_OBJECT

public:
    EditPage(AppContext &ctx, const RouteMatch &route, QWidget *parent = nullptr);
    ~EditPage() override;

    AppContext &context() const { return m_ctx; }
    // The id of the edited record (route query `id`); empty when creating.
    QString recordId() const { return m_id; }
    bool isEditing() const { return !m_id.isEmpty(); }
    bool can(const QStringList &codes) const;

    // A card holding a new Form (labels `labelWidth` px, `columns` fields a row).
    Form *addCard(const QString &title, int columns = 1, int labelWidth = 100);
    Card *cardOf(const Form *form) const;
    QList<Form *> forms() const { return m_forms; }
    // The form that holds `key`; nullptr when none does.
    Form *formOf(const QString &key) const;
    // A button in a card's header (right side).
    QPushButton *addHeaderButton(Form *form, const QString &text, const QString &type = {});

    // What a new record starts from (also what reset() returns to).
    void setDefaults(const QJsonObject &defaults) { m_defaults = defaults; }
    // Load: `action` {idKey: recordId()} -> the record in `data`.
    void setLoadAction(const QString &action, const QString &idKey);
    void setSaveAction(const QString &action) { m_saveAction = action; }
    // Milliseconds between the success toast and closing the tab.
    void setCloseDelay(int ms) { m_closeDelay = ms; }

    // Fills the forms with the defaults and, when editing, loads the record.
    void start();
    // The record as it would be saved: the loaded record (defaults when new)
    // with every form's values written over it.
    QJsonObject record() const;
    // The loaded record (defaults merged with the answer).
    QJsonObject loaded() const { return m_loaded; }
    bool validate();
    // Validates, then saves; on success "保存成功" and, after the close
    // delay, closePage. A refused save keeps the input.
    void save();
    // Every field back to its value when the form was set up.
    void reset();
    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    void recordLoaded(bool ok);
    void saved(bool ok);

protected:
    // What is sent to the save action; record() unless a page adds to it.
    virtual QJsonObject savePayload() const { return record(); }
    // Puts a record into the forms; a page with editors outside its forms
    // extends it.
    virtual void fillForms(const QJsonObject &record);

private:
    AppContext &m_ctx;
    QString m_id;
    QString m_loadAction;
    QString m_idKey;
    QString m_saveAction;
    int m_closeDelay = 500;
    bool m_busy = false;
    QJsonObject m_defaults;
    QJsonObject m_loaded;
    QList<Form *> m_forms;
    QList<Card *> m_cards;
    QVBoxLayout *m_column = nullptr;
};

} // namespace mercavo
