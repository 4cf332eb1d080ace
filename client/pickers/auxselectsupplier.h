#pragma once
// The supplier picker embedded by purchase orders and returns, the goods
// editor and receipts/payments: a clearable drop-down whose options come from
// the back end. Every focus lists the first suppliers; typing searches name,
// contact and telephone after 200 ms of quiet. A value handed in before any
// options is loaded by id so its name shows. "input" carries the id,
// "change" the chosen supplier record.
#include <QJsonObject>
#include <QString>
#include <QWidget>

namespace mercavo {

struct AppContext;
class RemoteSelect;

class AuxSelectSupplier : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged USER true)

public:
    explicit AuxSelectSupplier(AppContext &ctx, QWidget *parent = nullptr);

    QString value() const;
    void setValue(const QString &id);
    // The chosen supplier's record; empty when none or not among the options.
    QJsonObject currentRecord() const;
    RemoteSelect *select() const { return m_select; }

Q_SIGNALS:
    void valueChanged(const QString &id);
    // The user's choice, after the display has settled.
    void input(const QString &id);
    void change(const QJsonObject &supplier);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppContext &m_ctx;
    RemoteSelect *m_select = nullptr;
};

} // namespace mercavo
