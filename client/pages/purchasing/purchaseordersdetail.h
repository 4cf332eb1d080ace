#pragma once
// The purchase order detail (`PurchaseOrdersDetail`, route parameter
// `ordersId`): the order's information and three tabs (its lines and sums;
// putting it into stock, with the stock records booked for it; the payments
// against it), with the lifecycle buttons the order's state and the user's
// permissions allow. Every action is one back-end call followed by a reload.
#include "client/base/access.h"
#include "client/pages/orderlines/orderpage.h"
#include "client/nav/appcontext.h"
#include "client/nav/router.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace mercavo {

class AuxSelectWarehouse;
class OrderDetailHeader;
class StockStepBox;
class OrdersGoodsTableView;
class SettleRecordsView;
class StockRecordsView;

class PurchaseOrdersDetail : public QWidget {
    Q_OBJECT

public:
    enum Tab { BasicTab, StockTab, SettleTab };

    PurchaseOrdersDetail(AppContext &ctx, const RouteMatch &route, QWidget *parent = nullptr);

    // The stored order as the page shows it: money in yuan with two decimals
    // (amounts that are not positive as 0.00), what is still to be paid.
    static QJsonObject shownOrder(const QJsonObject &stored);
    // The header buttons offered for an order, in their order; `stockTab`
    // while the stock tab is shown.
    static QStringList offeredButtons(const QJsonObject &order, const AccessSubject &user, bool stockTab);
    // "订单" and the name of the step due.
    static QString statusText(int state);

    void reload();
    // The header buttons' actions (confirmations included).
    void runAction(const QString &button);
    // "立即入库" with the chosen warehouse.
    void intoStock();
    void showTab(int index);

    QJsonObject order() const { return m_order; }
    QString ordersId() const { return m_ordersId; }
    QStringList visibleButtons() const;
    QTabBar *tabs() const { return m_tabs; }
    AuxSelectWarehouse *warehousePicker() const { return m_warehouse; }
    QPushButton *intoStockButton() const { return m_intoStock; }
    QPushButton *addPaymentButton() const { return m_addPayment; }
    QWidget *pendingBox() const { return m_pending; }
    OrdersGoodsTableView *linesView() const { return m_lines; }
    StockRecordsView *stockRecords() const { return m_stockRecords; }
    SettleRecordsView *payments() const { return m_payments; }
    QLabel *info() const;
    QLabel *sums() const { return m_sums; }
    QLabel *settleSums() const { return m_settleSums; }

Q_SIGNALS:
    void loaded(bool ok);

private:
    void show(const QJsonObject &stored);
    void updateButtons();
    void call(const QString &action, const QString &toast);
    void confirmThen(const QString &question, bool warning, std::function<void()> then);
    QWidget *buildDetailTab();
    QWidget *buildStockTab();
    QWidget *buildSettleTab();

    AppContext &m_ctx;
    QString m_ordersId;
    QJsonObject m_order;

    OrderDetailHeader *m_head = nullptr;
    QTabBar *m_tabs = nullptr;
    QStackedWidget *m_stack = nullptr;
    OrdersGoodsTableView *m_lines = nullptr;
    OrdersGoodsTableView *m_stockLines = nullptr;
    QLabel *m_sums = nullptr;
    QLabel *m_remark = nullptr;
    StockStepBox *m_pending = nullptr;
    AuxSelectWarehouse *m_warehouse = nullptr;
    QPushButton *m_intoStock = nullptr;
    StockRecordsView *m_stockRecords = nullptr;
    QLabel *m_settleSums = nullptr;
    QPushButton *m_addPayment = nullptr;
    SettleRecordsView *m_payments = nullptr;
};

} // namespace mercavo
