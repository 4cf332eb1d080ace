#pragma once
// The warehouse picker embedded by the stock, purchase, return and sales
// pages: a clearable drop-down over the company's warehouses (at most the
// first 20), filtered locally as the user types. It loads its options once,
// on the first focus (or when a value is handed in before that). Its value
// is a warehouse id, or a list of ids when `multi` is set; "input" and
// "change" both carry the id (or ids), not the record.
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <QWidget>

class QListWidget;
class QToolButton;

namespace mercavo {

struct AppContext;
class RemoteSelect;

class AuxSelectWarehouse : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged USER true)

public:
    explicit AuxSelectWarehouse(AppContext &ctx, QWidget *parent = nullptr, bool multi = false);

    bool isMulti() const { return m_multi; }
    // A QString id, or a QStringList of ids when multi.
    QVariant value() const;
    void setValue(const QVariant &value);
    QString id() const;
    QStringList ids() const;

    // The warehouses offered, as the back end listed them.
    QList<QJsonObject> options() const { return m_all; }
    bool isLoaded() const { return m_loaded; }
    // Loads the options now (once; later calls do nothing).
    void load();
    RemoteSelect *select() const { return m_select; }
    QListWidget *checkList() const { return m_list; }
    QString displayText() const;

Q_SIGNALS:
    void valueChanged(const QVariant &value);
    // The user's choice, after the display has settled.
    void input(const QVariant &value);
    void change(const QVariant &value);
    void optionsLoaded();

private:
    void whenLoaded(std::function<void()> then);
    void refreshMulti();
    void emitChoice();

    AppContext &m_ctx;
    bool m_multi = false;
    bool m_loaded = false;
    bool m_loading = false;
    QList<std::function<void()>> m_waiting;
    QList<QJsonObject> m_all;
    QStringList m_ids; // multi: the chosen ids
    RemoteSelect *m_select = nullptr;
    QToolButton *m_multiButton = nullptr;
    QListWidget *m_list = nullptr;
};

} // namespace mercavo
