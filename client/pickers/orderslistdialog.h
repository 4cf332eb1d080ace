#pragma once
// The source-order picker (`OrdersListDialog`, "源单列表") of the receipt and
// payment editors: the open documents of one kind (sales orders, sales
// returns, purchase orders or purchase returns) of one counterparty, found by
// a date range and a number, fifteen a page. Rows already in the editor
// cannot be ticked; ticks are kept while the user moves between pages and
// searches, and "确认提交" hands every ticked document over, each marked with
// `orders_type` = the kind.
#include "client/nav/appcontext.h"

#include <QDialog>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringList>

class QLineEdit;
class QPushButton;
class QTableView;

namespace mercavo {

class DateRangePicker;
class JsonTableModel;
class Pagination;

class OrdersListDialog : public QDialog {
    Q_OBJECT

public:
    explicit OrdersListDialog(AppContext &ctx, QWidget *parent = nullptr);

    // The list action of a document kind ("sales" -> "orders/listOrders", …);
    // empty for a kind the picker does not know.
    static QString listActionOf(const QString &ordersType);
    // "收" for documents that bring money in (sales, purchase returns), "付"
    // for those that pay it out.
    static QString moneyWordOf(const QString &ordersType);
    // The amount due of a listed document, in cents: `should_settle_money`,
    // else `orders_total_money`, else `total_orders_money`.
    static QJsonValue dueOf(const QJsonObject &order);

    // Shows the picker for documents of `ordersType`, asking with `reqParams`
    // (the counterparty and the open-only filter) besides its own filters;
    // `disabled` are the ids that cannot be ticked. Reads page 1.
    void openFor(const QString &ordersType, const QJsonObject &reqParams, const QStringList &disabled);

    void search();
    void loadPage(int pageNo);
    void submit();
    QJsonObject query() const;

    QString ordersType() const { return m_ordersType; }
    JsonTableModel *model() const { return m_model; }
    QTableView *table() const { return m_table; }
    QLineEdit *numberBox() const { return m_number; }
    DateRangePicker *dateRange() const { return m_range; }
    QPushButton *submitButton() const { return m_submit; }
    Pagination *pager() const { return m_pager; }
    bool isLoading() const { return m_loading; }
    // The ticked documents of every page, in the order they were ticked.
    QList<QJsonObject> tickedOrders() const;

Q_SIGNALS:
    // "selection-submit": the ticked documents, each with `orders_type`.
    void selectionSubmit(const QList<QJsonObject> &orders);
    void pageLoaded(bool ok);

private:
    void buildColumns();
    // Takes the current page's ticks into the kept ones.
    void keepTicks();
    // Ticks the rows of a newly shown page that were ticked before.
    void showRows(const QJsonArray &rows);

    AppContext &m_ctx;
    QString m_ordersType = QStringLiteral("sales");
    QJsonObject m_reqParams;
    int m_pageNo = 1;
    qint64 m_total = 0;
    quint64 m_sent = 0;
    bool m_loading = false;
    bool m_showing = false; // rows being replaced: their ticks are not the user's
    QStringList m_tickOrder; // ids of ticked documents
    QHash<QString, QJsonObject> m_ticked; // id -> the document as listed

    DateRangePicker *m_range = nullptr;
    QLineEdit *m_number = nullptr;
    QTableView *m_table = nullptr;
    JsonTableModel *m_model = nullptr;
    Pagination *m_pager = nullptr;
    QPushButton *m_submit = nullptr;
};

} // namespace mercavo
