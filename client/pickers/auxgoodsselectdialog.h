#pragma once
// The goods selection dialog (`AuxGoodsSelectDialog`, "选择商品"): categories
// on the left, a paged goods table with available stock and a quantity cell
// per goods on the right. The selection maps each goods to the items chosen
// for it, in the order goods were first chosen; "确定提交" hands all items
// over through onSuccess. Rows, page and filter stay between openings; every
// opening empties the selection and the quantity cells.
#include "client/nav/appcontext.h"

#include <QDialog>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

class QLineEdit;
class QListWidget;
class QTableView;

namespace mercavo {

class AuxGoodsSkuDialog;
class JsonTableModel;
class Pagination;

class AuxGoodsSelectDialog : public QDialog {
    Q_OBJECT
public:
    explicit AuxGoodsSelectDialog(AppContext &ctx, QWidget *parent = nullptr);

    void setMainPrice(const QString &field);
    // Shows the dialog (loading categories and rows when it has none).
    void openDialog();

    // What the controls do.
    void search();
    void chooseCategory(const QString &cid);
    void loadPage(int pageNo);
    // A quantity committed in the row of `goodsId`.
    void commitQuantity(const QString &goodsId, const QString &text);
    // Focus entering a quantity cell (opens the SKU chooser for a goods with
    // properties and no quantity yet).
    void focusQuantity(const QString &goodsId);
    void submit();
    // What an answer to a page load does: rows into the cache and the table,
    // quantity cells placed, the pager set.
    void applyPage(const QJsonArray &rows, int pageNo, qint64 total);

    // Keeps what a quantity cell may hold while typing: an optional minus,
    // digits, and a point with at most two decimals.
    static QString clipQuantity(const QString &text);

    QJsonArray selectedItems() const;
    QString quantityText(const QString &goodsId) const;
    JsonTableModel *model() const { return m_model; }
    QTableView *table() const { return m_table; }
    QListWidget *categories() const { return m_categories; }
    QLineEdit *searchBox() const { return m_search; }
    Pagination *pager() const { return m_pager; }
    AuxGoodsSkuDialog *skuDialog() const { return m_skuDialog; }
    int pageNo() const { return m_pageNo; }
    qint64 totalCount() const { return m_total; }
    bool isLoading() const { return m_loading; }

Q_SIGNALS:
    void onSuccess(const QJsonArray &items);
    void pageLoaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void loadCategories();
    void fillCategories(const QJsonArray &categories);
    void placeQuantityCells();

    AppContext &m_ctx;
    QString m_mainPrice = QStringLiteral("price");
    QString m_cid;
    int m_pageNo = 1;
    int m_pageSize = 10;
    qint64 m_total = 1;
    bool m_loading = false;
    bool m_hasCategories = false;
    QStringList m_order; // goods ids in order of first selection
    QHash<QString, QJsonArray> m_selected;
    QHash<QString, QString> m_quantity; // the text shown in each goods' cell

    QLineEdit *m_search = nullptr;
    QListWidget *m_categories = nullptr;
    QTableView *m_table = nullptr;
    JsonTableModel *m_model = nullptr;
    Pagination *m_pager = nullptr;
    AuxGoodsSkuDialog *m_skuDialog = nullptr;
};

} // namespace mercavo
