#pragma once
// Purchase order entry (`PurchaseOrdersCreate`): a new order, an edited one
// (`type=edit&id=`) or a new order copied from another (`type=copyAdd&id=`).
// The supplier and date, the purchase lines, the whole-order discount and
// other charges, and a remark are saved with one call; the tab then closes
// and the order's detail page opens.
#include "client/nav/appcontext.h"
#include "client/nav/router.h"
#include "client/pages/purchasing/purchaseorderdraft.h"

#include <QWidget>

class QDateTimeEdit;
class QPushButton;

namespace mercavo {

class AuxSelectSupplier;
class OrderMoneyCard;
class OrdersGoodsTable;
class RemarkCard;

class PurchaseOrdersCreate : public QWidget {
    Q_OBJECT

public:
    PurchaseOrdersCreate(AppContext &ctx, const RouteMatch &route, QWidget *parent = nullptr);
    ~PurchaseOrdersCreate() override;

    // Checks, numbers and saves the order (the button and Ctrl+S).
    void save();
    bool isSaving() const { return m_saving; }
    QString ordersId() const { return m_ordersId; }
    const purchaseorder::Form &form() const { return m_form; }

    OrdersGoodsTable *goodsTable() const { return m_table; }
    AuxSelectSupplier *supplierPicker() const { return m_supplier; }
    QDateTimeEdit *dateBox() const { return m_date; }
    OrderMoneyCard *moneyCard() const { return m_money; }
    RemarkCard *remarkCard() const { return m_remark; }
    QPushButton *saveButton() const { return m_saveButton; }

Q_SIGNALS:
    void loaded(bool ok);
    void saved(bool ok, const QString &ordersId);

private:
    void load(const QString &id);
    void linesChanged();

    AppContext &m_ctx;
    QString m_ordersId; // the edited order; empty for a new one
    bool m_saving = false;
    purchaseorder::Form m_form;

    AuxSelectSupplier *m_supplier = nullptr;
    QDateTimeEdit *m_date = nullptr;
    OrdersGoodsTable *m_table = nullptr;
    OrderMoneyCard *m_money = nullptr;
    RemarkCard *m_remark = nullptr;
    QPushButton *m_saveButton = nullptr;
};

} // namespace mercavo
