#pragma once
// The purchase order list (`PurchaseOrdersList`): filtered by the step an
// order waits for, a date range and its number; the number opens the order;
// "导出数据" asks the back end for a spreadsheet of the listed orders, with
// their lines when asked, and saves it.
#include "client/pagekit/listpage.h"

class QCheckBox;

namespace mercavo {

class DateRangePicker;
class ExportDialog;

class PurchaseOrdersList : public ListPage {
    Q_OBJECT

public:
    explicit PurchaseOrdersList(AppContext &ctx, QWidget *parent = nullptr);

    // "未付款", "部分付款" or "已付款" (no value counts as unpaid).
    static QString settleText(const QJsonObject &order);
    // The state's name ("已制单", …).
    static QString stateText(const QJsonObject &order);

    QJsonObject query() const override;
    // The filters and `hasDetail`, as the export sends them (no paging).
    QJsonObject exportQuery() const;

    void openDetail(const QJsonObject &order);
    void openExport();
    ExportDialog *exportDialog() const { return m_exportDialog; }
    QCheckBox *detailBox() const { return m_detail; }
    DateRangePicker *dateFilter() const { return m_dates; }

private:
    DateRangePicker *m_dates = nullptr;
    ExportDialog *m_exportDialog = nullptr;
    QCheckBox *m_detail = nullptr;
};

} // namespace mercavo
