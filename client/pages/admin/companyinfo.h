#pragma once
// The current company's own details: name, industry, contact data and the
// administrator's name, with the company code and registration date shown
// read-only.
#include <QJsonObject>
#include <QWidget>

class QPushButton;

namespace mercavo {

struct AppContext;
class Form;

class CompanyInfo : public QWidget {
    Q_OBJECT

public:
    explicit CompanyInfo(AppContext &ctx, QWidget *parent = nullptr);

    Form *basicForm() const { return m_basic; }
    Form *accountForm() const { return m_account; }
    // Reads the company again and shows what the back end holds.
    void load();
    // Validates and sends the editable fields; reloads 300 ms after success.
    void save();
    // Back to the values the form started with (empty texts, industry 10),
    // not the loaded record.
    void reset();
    // The save payload from the form.
    QJsonObject savePayload() const;

Q_SIGNALS:
    void loaded(bool ok);
    void saved(bool ok);

private:
    void fill(const QJsonObject &company);

    AppContext &m_ctx;
    Form *m_basic = nullptr;
    Form *m_account = nullptr;
    QPushButton *m_saveButton = nullptr;
    bool m_busy = false;
};

} // namespace mercavo
