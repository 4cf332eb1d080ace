#pragma once
// The receipt list ("收款单") and the payment list ("付款单"): filtered by
// state, period and a keyword on number, counterparty and maker; the number
// and "详情" open the record; "导出数据" saves the listed records as a
// spreadsheet the back end makes.
#include "client/pagekit/listpage.h"
#include "client/pages/accounting/settledraft.h"

namespace mercavo {

class DateRangePicker;
class ExportDialog;

class SettleOrdersList : public ListPage {
    Q_OBJECT

public:
    SettleOrdersList(AppContext &ctx, settle::Direction direction, QWidget *parent = nullptr);

    // The account a record shows: its `account_name`, else the name of its
    // account code.
    static QString accountText(const settle::Flavor &flavor, const QJsonObject &record);
    void openDetail(const QJsonObject &record);
    // The "确认导出" dialog of the listed records.
    void openExport();
    ExportDialog *exportDialog() const { return m_exportDialog; }

    const settle::Flavor &flavor() const { return m_flavor; }
    DateRangePicker *dateRange() const { return m_range; }

private:
    const settle::Flavor &m_flavor;
    DateRangePicker *m_range = nullptr;
    QPushButton *m_exportButton = nullptr;
    ExportDialog *m_exportDialog = nullptr;
};

} // namespace mercavo
