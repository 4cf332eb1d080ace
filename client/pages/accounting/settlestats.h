#pragma once
// The balance pages: what each customer ("客户欠款") or supplier ("供应商欠款")
// owes over a period — debt added by orders, amounts received or paid, the
// discounts granted and what is still open. The back end makes every figure;
// the page picks the period (this calendar year until a range is chosen)
// and the page of rows.
#include "client/pagekit/listpage.h"

namespace mercavo {

class DateRangePicker;

class SettleStats : public ListPage {
    Q_OBJECT

public:
    enum class Party { Store, Supplier };
    SettleStats(AppContext &ctx, Party party, QWidget *parent = nullptr);

    // The period sent while no range is chosen: the start of 1 January and
    // the last millisecond of 31 December of `today`'s year, local time.
    static std::pair<qint64, qint64> yearOf(const QDate &today);

    QJsonObject query() const override;
    DateRangePicker *dateRange() const { return m_range; }

private:
    Party m_party;
    DateRangePicker *m_range = nullptr;
};

} // namespace mercavo
