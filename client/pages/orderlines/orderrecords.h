#pragma once
// What the order detail pages list under their tabs: the stock records booked
// for an order (each with its number, time, warehouse and operator above its
// lines) and the receipts or payments made against it.
#include "client/pages/orderlines/orderlines.h"

#include <QJsonArray>
#include <QWidget>

class QVBoxLayout;

namespace mercavo {

struct AppContext;
class JsonTableModel;

class StockRecordsView : public QWidget {
    Q_OBJECT

public:
    // `direction` is the word of the movement: "出库" or "入库".
    StockRecordsView(
        AppContext &ctx, const QString &direction, const orderlines::LineKind &kind, QWidget *parent = nullptr);

    // The stock record ids an order names: its `stock_ids`, else its
    // `rel_stock_id`.
    static QJsonArray idsOf(const QJsonObject &order);

    // Loads the records `ids` names and shows them in place of any shown;
    // nothing is asked for without ids.
    void load(const QJsonArray &ids);
    QJsonArray records() const { return m_records; }

Q_SIGNALS:
    void loaded();

private:
    void show(const QJsonArray &records);

    AppContext &m_ctx;
    QString m_direction;
    orderlines::LineKind m_kind;
    QJsonArray m_records;
    QVBoxLayout *m_layout = nullptr;
};

class SettleRecordsView : public QWidget {
    Q_OBJECT

public:
    // Receipts (against sales documents) or payments (against purchases).
    enum class Kind { Receipts, Payments };
    SettleRecordsView(AppContext &ctx, Kind kind, int pageSize, QWidget *parent = nullptr);

    // Loads the first page of the records `ids` names; nothing is asked for
    // without ids.
    void load(const QJsonArray &ids);
    QJsonArray records() const { return m_records; }
    JsonTableModel *model() const { return m_model; }

Q_SIGNALS:
    void loaded();

private:
    AppContext &m_ctx;
    Kind m_kind;
    int m_pageSize;
    QJsonArray m_records;
    JsonTableModel *m_model = nullptr;
};

} // namespace mercavo
