#pragma once
// The receipt editor ("新增收款") and the payment editor ("新增付款"): the
// counterparty and the settlement kind, the open source orders picked for it
// with the amount settled on each, the actual amount and the discount, the
// account and a remark. The route query `ordersType` + `ordersId` starts the
// editor from one document. Saving checks that the rows equal the actual
// amount plus the discount to the cent, creates the record and opens it.
#include "client/nav/appcontext.h"
#include "client/nav/router.h"
#include "client/pages/accounting/settledraft.h"

#include <QJsonObject>
#include <QList>
#include <QWidget>

class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableWidget;

namespace mercavo {

class AuxSelectStore;
class AuxSelectSupplier;
class ChoiceBox;
class Form;
class OrdersListDialog;

class SettleOrdersCreate : public QWidget {
    Q_OBJECT

public:
    SettleOrdersCreate(
        AppContext &ctx, const RouteMatch &route, settle::Direction direction, QWidget *parent = nullptr);

    const settle::Flavor &flavor() const { return m_flavor; }
    // What the editor holds now, outside the rows.
    settle::Header header() const;
    QList<QJsonObject> rows() const { return m_rows; }

    // What the controls do.
    void setPartyType(int partyType);
    void setParty(const QString &id, const QString &name);
    void setKind(int kind);
    void addOrders(const QList<QJsonObject> &orders);
    void removeRow(int row);
    // A row's amount typed and confirmed (leaving the box or Enter).
    void confirmRowAmount(int row, const QString &typedYuan);
    void setRowRemark(int row, const QString &remark);
    void openPicker();
    void computeDiscount();
    void reset();
    void save();

    Form *form() const { return m_form; }
    ChoiceBox *partyTypeBox() const { return m_partyType; }
    AuxSelectStore *storePicker() const { return m_store; }
    AuxSelectSupplier *supplierPicker() const { return m_supplier; }
    ChoiceBox *kindBox() const { return m_kind; }
    QDateTimeEdit *timeEdit() const { return m_time; }
    QLineEdit *actualBox() const { return m_actual; }
    QLineEdit *discountBox() const { return m_discount; }
    ChoiceBox *accountBox() const { return m_account; }
    QPlainTextEdit *remarkBox() const { return m_remark; }
    QTableWidget *rowsTable() const { return m_table; }
    // The amount box of a row.
    QLineEdit *amountBox(int row) const;
    QPushButton *addOrdersButton() const { return m_addOrders; }
    QPushButton *saveButton() const { return m_saveButton; }
    OrdersListDialog *picker() const { return m_picker; }
    bool isSaving() const { return m_saving; }

Q_SIGNALS:
    // After the pre-filling document was read (or could not be).
    void prefilled(bool ok);
    // After a create call answered, with the new record's id.
    void saved(bool ok, const QString &id);

private:
    void prefill(const QString &ordersType, const QString &ordersId);
    void applyKinds();
    void showRows();
    void showSums();
    void recompute();
    QWidget *buildPartyField();
    QWidget *buildRows();
    QWidget *buildDiscountField();
    void editRemark(int row);

    AppContext &m_ctx;
    const settle::Flavor &m_flavor;
    QList<QJsonObject> m_rows;
    QString m_partyName;
    settle::Header m_opened; // what reset() returns to
    bool m_saving = false;

    Form *m_form = nullptr;
    Form *m_amountsForm = nullptr;
    ChoiceBox *m_partyType = nullptr;
    QStackedWidget *m_partyStack = nullptr;
    AuxSelectStore *m_store = nullptr;
    AuxSelectSupplier *m_supplier = nullptr;
    QDateTimeEdit *m_time = nullptr;
    ChoiceBox *m_kind = nullptr;
    QWidget *m_rowsBox = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_addOrders = nullptr;
    QLineEdit *m_actual = nullptr;
    QLineEdit *m_discount = nullptr;
    ChoiceBox *m_account = nullptr;
    QPlainTextEdit *m_remark = nullptr;
    QLabel *m_remarkCount = nullptr;
    QPushButton *m_saveButton = nullptr;
    OrdersListDialog *m_picker = nullptr;
};

} // namespace mercavo
