#pragma once
// Sales order entry (`SalesOrdersCreate`): a new order, an edited one
// (`type=edit&id=`), a copy (`type=copyAdd&id=`) or the open remainder of a
// pre-order (`type=fromPrepare&id=`); `storeId` presets the customer. The
// header (customer, date, salesman), the line editor, the whole-order
// discount and extra fee, and two remarks are saved with one call; the tab
// then closes and the order's detail page opens.
#include "client/nav/appcontext.h"
#include "client/nav/router.h"
#include "client/pages/sales/salesorderdraft.h"

#include <QWidget>

class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace mercavo {

class AuxSelectMember;
class AuxSelectStore;
class OrderMoneyCard;
class OrdersGoodsTable;
class RemarkCard;

class SalesOrdersCreate : public QWidget {
    Q_OBJECT

public:
    SalesOrdersCreate(AppContext &ctx, const RouteMatch &route, QWidget *parent = nullptr);
    ~SalesOrdersCreate() override;

    // Checks, numbers and saves the order (the button and Ctrl+S).
    void save();
    bool isSaving() const { return m_saving; }
    QString ordersId() const { return m_ordersId; }
    const salesorder::Form &form() const { return m_form; }
    // The order as it would be sent now.
    QJsonObject orderData() const;

    OrdersGoodsTable *goodsTable() const { return m_table; }
    AuxSelectStore *storePicker() const { return m_store; }
    AuxSelectMember *memberPicker() const { return m_member; }
    QLineEdit *discountBox() const;
    QLineEdit *feeBox() const;
    QLineEdit *totalBox() const;
    QPushButton *saveButton() const { return m_saveButton; }
    QPlainTextEdit *ordersRemarkBox() const;

Q_SIGNALS:
    void loaded(bool ok);
    void saved(bool ok, const QString &ordersId);

private:
    void load(const QString &action, const QString &id, bool fromPrepare);
    void showTotals();
    void linesChanged();

    AppContext &m_ctx;
    QString m_type;
    QString m_ordersId; // the edited order; empty for a new one
    QString m_prepareId; // the pre-order a new order is made from
    bool m_begunEmpty = true;
    bool m_saving = false;
    salesorder::Form m_form;

    AuxSelectStore *m_store = nullptr;
    QDateTimeEdit *m_date = nullptr;
    AuxSelectMember *m_member = nullptr;
    OrdersGoodsTable *m_table = nullptr;
    OrderMoneyCard *m_money = nullptr;
    RemarkCard *m_ordersRemark = nullptr;
    RemarkCard *m_createRemark = nullptr;
    QPushButton *m_saveButton = nullptr;
};

} // namespace mercavo
