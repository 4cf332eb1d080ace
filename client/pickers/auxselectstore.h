#pragma once
// The customer picker (`AuxSelectStore`) of the sales pages, receipts and the
// sales order list: a clearable drop-down that searches name, contact and
// telephone after 200 ms of quiet (twelve at most). Every picker shares one
// list of the customers seen so far and starts from it; a value handed in
// before there are options is loaded by id so its name shows. "input" carries
// the id, "change" the chosen customer record.
#include <QJsonObject>
#include <QString>
#include <QWidget>

namespace mercavo {

struct AppContext;
class RemoteSelect;

class AuxSelectStore : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged USER true)

public:
    explicit AuxSelectStore(AppContext &ctx, QWidget *parent = nullptr);

    QString value() const;
    void setValue(const QString &id);
    QJsonObject currentRecord() const;
    RemoteSelect *select() const { return m_select; }
    // Searches now, without waiting (what typing does after the pause).
    void search(const QString &keyword);

Q_SIGNALS:
    void valueChanged(const QString &id);
    void input(const QString &id);
    void change(const QJsonObject &customer);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppContext &m_ctx;
    RemoteSelect *m_select = nullptr;
};

} // namespace mercavo
