#pragma once
// The skeleton of an add/edit dialog over one record: a Form with its rules,
// "保存" and "取消". open() fills the form from a record (or empties it for a
// new one); "保存" validates, sends the save payload through the gateway and,
// on success, shows "保存成功" and after a short delay emits changed() and
// closes. A refused save keeps the dialog open with the input.
//
// One dialog is built with its page and reused for every add and edit.
#include <QDialog>
#include <QJsonObject>

class QPushButton;

namespace mercavo {

struct AppContext;
class Form;

class FormDialog : public QDialog {
    Q_OBJECT

public:
    FormDialog(AppContext &ctx, const QString &title, int width, QWidget *parent = nullptr);

    AppContext &context() const { return m_ctx; }
    Form *form() const { return m_form; }
    void setSaveAction(const QString &action) { m_saveAction = action; }
    // Milliseconds between the success toast and changed().
    void setCloseDelay(int ms) { m_closeDelay = ms; }
    QPushButton *saveButton() const { return m_save; }
    QPushButton *cancelButton() const { return m_cancel; }

    // Shows the dialog (window-modal) for `record`; an empty record starts a
    // new one. The form holds the record's values by key.
    void openWith(const QJsonObject &record = {});
    // The record as it would be saved.
    virtual QJsonObject savePayload() const;
    void save();
    bool isBusy() const { return m_busy; }

Q_SIGNALS:
    // After a successful save, just before the dialog closes.
    void changed();

protected:
    // Turns the opened record into the form's record (keys of the form);
    // the record itself by default.
    virtual QJsonObject formRecord(const QJsonObject &record) const { return record; }

    QJsonObject m_record; // what openWith() put in the form

private:
    AppContext &m_ctx;
    Form *m_form = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_cancel = nullptr;
    QString m_saveAction;
    int m_closeDelay = 300;
    bool m_busy = false;
};

} // namespace mercavo
