#pragma once
// The receipt detail ("收款单详情") and the payment detail ("付款单详情"): the
// record's header figures and the source orders it settles, each linking to
// its document; "审核通过" books it, "作废" voids it and closes the tab.
#include "client/nav/appcontext.h"
#include "client/nav/router.h"
#include "client/pages/accounting/settledraft.h"

#include <QJsonObject>
#include <QWidget>

class QLabel;
class QPushButton;
class QTableView;

namespace mercavo {

class Card;
class JsonTableModel;

class SettleOrdersDetail : public QWidget {
    Q_OBJECT

public:
    SettleOrdersDetail(
        AppContext &ctx, const RouteMatch &route, settle::Direction direction, QWidget *parent = nullptr);

    // The kind of source order the record settles: its `refOrdersType`, else
    // the one of its settlement kind.
    static QString refOrdersTypeOf(const QJsonObject &record);
    // Where a source row's number leads: the detail page of its kind.
    static QString rowLink(const QJsonObject &record, const QJsonObject &row);

    void reload();
    void approve();
    void remove();

    QJsonObject record() const { return m_record; }
    QString recordId() const { return m_id; }
    QPushButton *approveButton() const { return m_approve; }
    QPushButton *deleteButton() const { return m_delete; }
    JsonTableModel *rowsModel() const { return m_model; }
    QLabel *headerText() const { return m_info; }
    QLabel *sumText() const { return m_sum; }

Q_SIGNALS:
    void loaded(bool ok);

private:
    void show(const QJsonObject &record);
    bool can(const QString &code) const;

    AppContext &m_ctx;
    const settle::Flavor &m_flavor;
    QString m_id;
    QJsonObject m_record;

    Card *m_card = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_info = nullptr;
    QPushButton *m_approve = nullptr;
    QPushButton *m_delete = nullptr;
    QTableView *m_table = nullptr;
    JsonTableModel *m_model = nullptr;
    QLabel *m_sum = nullptr;
};

} // namespace mercavo
