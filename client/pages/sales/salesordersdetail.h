#pragma once
// The sales order detail (`SalesOrdersDetail`, route parameter `ordersId`):
// the order's information and three tabs (its lines and sums; the stock-out
// with the movements booked for it; the receipts against it), with the
// lifecycle buttons the order's state and the user's permissions allow.
// Every action is one back-end call followed by a reload.
#include "client/base/access.h"
#include "client/nav/appcontext.h"
#include "client/nav/router.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace mercavo {

class AuxSelectWarehouse;
class OrderDetailHeader;
class StockStepBox;
class JsonTableModel;
class OrdersGoodsTableView;
class SettleRecordsView;
class StockRecordsView;

class SalesOrdersDetail : public QWidget {
    Q_OBJECT

public:
    SalesOrdersDetail(AppContext &ctx, const RouteMatch &route, QWidget *parent = nullptr);

    // The stored order as the page shows it: money in yuan, the open amount,
    // each line's rate with two decimals.
    static QJsonObject shownOrder(const QJsonObject &stored);
    // The header buttons offered for an order, in their order.
    static QStringList offeredButtons(const QJsonObject &order, const AccessSubject &user);
    // "订单" and the name of the step due.
    static QString statusText(int state);

    void reload();
    // The actions (confirmations included, as the buttons run them).
    void runAction(const QString &button);
    void outStock();
    void showTab(int index);

    QJsonObject order() const { return m_order; }
    QString ordersId() const { return m_ordersId; }
    QPushButton *button(const QString &text) const;
    QStringList visibleButtons() const;
    QTabBar *tabs() const { return m_tabs; }
    AuxSelectWarehouse *warehousePicker() const { return m_warehouse; }
    QPushButton *outStockButton() const { return m_outStock; }
    QPushButton *addReceiptButton() const { return m_addReceipt; }
    OrdersGoodsTableView *linesView() const { return m_lines; }
    QJsonArray movements() const;
    QJsonArray receipts() const;
    QWidget *movementsBox() const;
    bool isLoading() const { return m_loading; }

Q_SIGNALS:
    void loaded(bool ok);
    void movementsLoaded();
    void receiptsLoaded();

private:
    void show(const QJsonObject &stored);
    void loadMovements();
    void loadReceipts();
    void call(const QString &action, const QJsonObject &payload, const QString &toast, bool reloadAfter);
    void confirmThen(const QString &question, const QString &title, bool warning, std::function<void()> then);
    QWidget *buildDetailTab();
    QWidget *buildStockTab();
    QWidget *buildSettleTab();

    AppContext &m_ctx;
    QString m_ordersId;
    QJsonObject m_order;
    bool m_loading = false;

    OrderDetailHeader *m_head = nullptr;
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_stack = nullptr;
    OrdersGoodsTableView *m_lines = nullptr;
    OrdersGoodsTableView *m_stockLines = nullptr;
    QLabel *m_sums = nullptr;
    QLabel *m_ordersRemark = nullptr;
    QLabel *m_createRemark = nullptr;
    StockStepBox *m_pending = nullptr;
    AuxSelectWarehouse *m_warehouse = nullptr;
    QPushButton *m_outStock = nullptr;
    StockRecordsView *m_movementsBox = nullptr;
    QLabel *m_settleSums = nullptr;
    QPushButton *m_addReceipt = nullptr;
    SettleRecordsView *m_receiptsBox = nullptr;
};

} // namespace mercavo
