/*
 * Builds the customer balance list or the supplier balance list on ListPage. Its columns read the
 * party's fields from a nested object in each row and format the amounts with cent2yuan. query()
 * adds fixed settlement parameters to the base query, and while no date range is picked it also
 * adds the current calendar year as the period. The constructor sets up the filter, the columns,
 * the list action and the paging before the first reload.
 */
#include "client/pages/accounting/settlestats.h"

#include "client/base/formatting.h"
#include "client/kit/datepicker.h"
#include "client/kit/pagination.h"

#include <QDate>
#include <QPushButton>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

std::pair<qint64, qint64> SettleStats::yearOf(const QDate &today)
{
    // For any day in year Y, the start is local midnight of 1 January Y. The end is one
    // millisecond before local midnight of 1 January Y+1, so the whole year is covered whatever
    // its length.
    const QDate first(today.year(), 1, 1);
    return {localMidnightMs(first), localMidnightMs(first.addYears(1)) - 1};
}

SettleStats::SettleStats(AppContext &ctx, Party party, QWidget *parent)
    : ListPage(ctx, parent)
    , m_party(party)
{
    const bool store = party == Party::Store;
    setObjectName(store ? u"SettleStore"_s : u"SettleSupplier"_s);
    addFilterLabel(u"查询日期"_s);
    m_range = addDateRangeFilter(260);
    if (QPushButton *find = addTrailingButton(u"查询"_s, {}))
        connect(find, &QPushButton::clicked, this, [this] { goToPage(1); });

    const QString partyKey = store ? u"store"_s : u"supplier"_s;
    // Each row holds the party as an object under "store" or "supplier". The column key is dotted,
    // but format reads the nested field directly, and a missing object or field shows an empty
    // text.
    auto partyField = [partyKey](const QString &field, const QString &title, int width) {
        JsonColumn c = JsonColumn::text(partyKey + u"."_s + field, title, width);
        c.format
            = [partyKey, field](const QJsonObject &r) { return r.value(partyKey).toObject().value(field).toString(); };
        c.tooltip = true;
        return c;
    };
    auto money = [](const QString &key, const QString &title) {
        JsonColumn c = JsonColumn::text(key, title, 115);
        c.alignment = Qt::AlignRight | Qt::AlignVCenter;
        c.format = [key](const QJsonObject &r) { return cent2yuan(r.value(key)); };
        return c;
    };
    JsonColumn index = JsonColumn::text(u"_index"_s, u"序号"_s, 60);
    index.rowNumber = true;
    index.alignment = Qt::AlignCenter;
    // The back end states figures of the period only: nothing is carried in.
    JsonColumn opening = JsonColumn::text(u"opening"_s, u"期初欠款(元)"_s, 110);
    opening.alignment = Qt::AlignRight | Qt::AlignVCenter;
    opening.format = [](const QJsonObject &) { return u"0.00"_s; };
    JsonColumn open = money(u"net_unsettle_amount"_s, store ? u"应收欠款"_s : u"应付欠款"_s);
    open.bold = true;
    setColumns({index, partyField(u"name"_s, store ? u"客户名称"_s : u"供应商名称"_s, 200),
        partyField(u"contact"_s, u"联系人"_s, 100), partyField(u"telephone"_s, u"联系电话"_s, 130), opening,
        money(u"net_should_amount"_s, u"增加欠款(元)"_s),
        money(u"net_actual_amount"_s, store ? u"已收欠款(元)"_s : u"已付欠款(元)"_s),
        money(u"net_discount_amount"_s, u"优惠(元)"_s), open, JsonColumn::text(u"_filler"_s, QString())});

    setListAction(store ? u"settle/listStoreSettleStats"_s : u"settle/listSupplierSettleStats"_s);
    // The parts list leaves out the size selector, so the page size stays at the 15 set below.
    pagination()->setPageSizes({15, 20, 50});
    pagination()->setParts(
        {Pagination::Part::Total, Pagination::Part::Prev, Pagination::Part::Pager, Pagination::Part::Next});
    setFilterResetsPage(true);
    setPageSize(15);
    reload();
}

QJsonObject SettleStats::query() const
{
    // The base query carries the paging and filter values. On top of it, settleType is fixed at 1
    // and state and keyword are sent empty.
    QJsonObject q = ListPage::query();
    q.insert(u"settleType"_s, 1);
    q.insert(u"state"_s, u""_s);
    q.insert(u"keyword"_s, u""_s);
    // Only an empty range falls back to the current year, sent as startDay and endDay in
    // milliseconds. Once a range is picked, nothing more is added here.
    if (m_range->isEmpty()) {
        const auto [start, end] = yearOf(QDate::currentDate());
        q.insert(u"startDay"_s, start);
        q.insert(u"endDay"_s, end);
    }
    return q;
}

} // namespace mercavo
