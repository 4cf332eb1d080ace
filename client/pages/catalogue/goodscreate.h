#pragma once
// The goods editor (`GoodsCreate`, "/goods/goods-create"): name and number, a
// base unit with up to three further units, up to three properties whose
// value combinations become SKUs, four prices per SKU and unit, optional
// opening stock per warehouse, and auxiliary data. Opens empty, on a goods
// (`type` "edit", `id`) or on a copy of one (`type` "copyAdd", `id`).
#include "client/nav/appcontext.h"
#include "client/nav/router.h"
#include "client/pages/catalogue/goodsdraft.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace mercavo {

class Cascader;
class Form;
class AuxSelectSupplier;
class GoodsMultiSpecDialog;
class RemoteSelect;

class GoodsCreate : public QWidget {
    Q_OBJECT
public:
    GoodsCreate(AppContext &ctx, const RouteMatch &route, QWidget *parent = nullptr);

    goodsdraft::SaveMode mode() const { return m_mode; }
    // The goods as the editor holds it now (form fields written over the draft).
    QJsonObject draft() const;
    bool openingStockOn() const { return m_openingOn; }
    QString activeWarehouse() const { return m_activeWarehouse; }
    Form *baseForm() const { return m_form; }
    GoodsMultiSpecDialog *specDialog() const { return m_specDialog; }

    // What the page's controls do, callable as the controls would.
    void setBaseUnit(const QString &unit);
    void applyUnits(const goodsdraft::UnitDialogResult &units);
    void applyProps(const QJsonArray &props);
    void setUnitPriceEnabled(const QString &unit, bool on);
    void setPrice(int skuIndex, const QString &field, const QString &text); // typed, then left
    void bulkPrice(const QString &unit, const QString &field, const QString &yuan);
    void setOpeningStock(bool on);
    void activateWarehouse(const QString &warehouseId);
    void setStockValue(int rowIndex, goodsdraft::StockField field, const QString &text); // typed, then left
    void bulkStock(goodsdraft::StockField field, const QString &value);
    void openUnitDialog();
    void openSpecDialog();
    void save();
    void reset();

Q_SIGNALS:
    void loaded();
    void saveFinished(bool ok);
    void warehousesLoaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildBaseCard(QVBoxLayout *column);
    void buildAuxCard(QVBoxLayout *column);
    void load(const QString &id);
    void fillFields();
    void refreshUnitField();
    void refreshSpecField();
    void renderPrices();
    void renderStock();
    void loadCategories();
    QJsonArray activeStockRows() const;
    QList<int> activeStockIndexes() const;

    AppContext &m_ctx;
    goodsdraft::SaveMode m_mode = goodsdraft::SaveMode::New;
    QString m_goodsId;
    QJsonObject m_goods; // the draft: units, SKUs, opening stock and every loaded field
    bool m_multiUnit = false;
    bool m_multiSpec = false;
    bool m_openingOn = false;
    QJsonArray m_warehouses;
    QString m_activeWarehouse;

    Form *m_form = nullptr;
    Form *m_auxForm = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_code = nullptr;
    QStackedWidget *m_unitStack = nullptr;
    QComboBox *m_unitBox = nullptr;
    QLineEdit *m_unitText = nullptr;
    QCheckBox *m_multiUnitCheck = nullptr;
    QStackedWidget *m_specStack = nullptr;
    QLineEdit *m_spec = nullptr;
    QLineEdit *m_specText = nullptr;
    QCheckBox *m_multiSpecCheck = nullptr;
    Cascader *m_category = nullptr;
    QComboBox *m_state = nullptr;
    QPlainTextEdit *m_remark = nullptr;
    QPlainTextEdit *m_desc = nullptr;
    RemoteSelect *m_brand = nullptr;
    AuxSelectSupplier *m_supplier = nullptr;
    QLineEdit *m_weight = nullptr;
    QLineEdit *m_warranty = nullptr;
    QLineEdit *m_producer = nullptr;
    QPushButton *m_saveButton = nullptr;
    QVBoxLayout *m_priceBox = nullptr;
    QWidget *m_priceHost = nullptr;
    QCheckBox *m_openingSwitch = nullptr;
    QWidget *m_stockHost = nullptr;
    QVBoxLayout *m_stockBox = nullptr;
    GoodsMultiSpecDialog *m_specDialog = nullptr;
};

} // namespace mercavo
