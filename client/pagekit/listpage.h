#pragma once
// The skeleton of a paged list page: one card with a header row (a title or
// toolbar buttons on the left, filter controls on the right), a table over
// the answer's rows with per-row buttons, and the pager under it. The page
// loads through the gateway: the list action with the filter values,
// `pageNo`, `pageSize` and `totalCount`; it shows `data` and takes
// `totalCount` from the answer to page 1, and from a later page's answer
// when it carries one.
//
// A concrete page fills the skeleton in its constructor (title or buttons,
// filters, columns, row actions, page size, list action) and then calls
// reload().
#include "client/kit/choicebox.h"
#include "client/kit/jsontablemodel.h"
#include "client/kit/messagebox.h"

#include <QJsonObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace mercavo {

struct AppContext;
struct AccessSubject;
class Card;
class DateRangePicker;
class Pagination;

class ListPage : public QWidget {
    Q_OBJECT

public:
    using RowHandler = std::function<void(const QJsonObject &row)>;

    explicit ListPage(AppContext &ctx, QWidget *parent = nullptr);
    ~ListPage() override;

    AppContext &context() const { return m_ctx; }
    // Does the signed-in user hold one of `codes` (nothing to hold passes)?
    bool can(const QStringList &codes) const;

    // Header, left side.
    QLabel *setTitle(const QString &text);
    // A toolbar button shown only when the user holds one of `codes` (none:
    // always); nullptr when it is not shown. `type` is a kit button type.
    QPushButton *addButton(
        const QString &text, const QStringList &codes, const QString &type = QStringLiteral("primary"));

    // Header, right side: filters. Their values travel under `key`.
    // A drop-down; a change reloads after 300 ms of quiet.
    ChoiceBox *addChoiceFilter(
        const QString &key, const QList<Choice> &choices, int width, const QString &placeholder = {});
    // A clearable search field; Enter (and clearing it) reloads.
    QLineEdit *addSearchFilter(const QString &key, int width, const QString &placeholder);
    // A caption before the next filter ("查询日期").
    QLabel *addFilterLabel(const QString &text);
    // A date-range picker ("开始日期" - "结束日期"); a chosen period reloads
    // after 300 ms of quiet. It sends `dateRange` (the two dates, or an empty
    // list) and, with a period, `startDay` and `endDay` (the local midnights
    // beginning its first and last day, in ms).
    DateRangePicker *addDateRangeFilter(int width);
    // Any other control (a picker, a date range): its value travels under
    // `key` as its USER property reads (a list as a JSON list, nothing as
    // ""). The page decides when a change reloads.
    void addFilterWidget(const QString &key, QWidget *widget, int width);
    // A button at the far right of the header (after the filters).
    QPushButton *addTrailingButton(
        const QString &text, const QStringList &codes, const QString &type = QStringLiteral("primary"));
    // A fixed payload key sent with every load.
    void setFixedQuery(const QString &key, const QJsonValue &value);
    // Whether a filter change starts again from page 1 (off by default: the
    // page number is kept).
    void setFilterResetsPage(bool on) { m_filterResetsPage = on; }

    // Table.
    void setListAction(const QString &action) { m_action = action; }
    QString listAction() const { return m_action; }
    void setColumns(const QList<JsonColumn> &columns);
    // The first column of check boxes (selection column).
    void setCheckable(bool checkable);
    // A button in every row of the column marked `widgets` (the operations
    // column), shown only when the user holds one of `codes` (none: always).
    void addRowAction(const QString &text, const QStringList &codes, RowHandler handler,
        const QString &type = QStringLiteral("text"));

    // Pager.
    Pagination *pagination() const { return m_pager; }
    void setPageSize(int size);
    int pageNo() const { return m_pageNo; }
    int pageSize() const { return m_pageSize; }
    qint64 totalCount() const { return m_totalCount; }

    JsonTableModel *model() const { return m_model; }
    QTableView *table() const { return m_table; }
    Card *card() const { return m_card; }
    bool isLoading() const { return m_loading; }

    // The payload of the next load: fixed keys, filters, paging.
    virtual QJsonObject query() const;
    // Filter values by key, as they are sent.
    QJsonObject filterValues() const;

    // Loads the current page. Answers to an older load than the latest are
    // dropped, so a slow answer never overwrites a newer list.
    void reload();
    void goToPage(int page);

    // Confirmation box, then `action` with `payload`; on success the toast
    // `successText` and a reload. A refused call changes nothing (the gateway
    // has shown why).
    void confirmAndCall(const QString &question, const BoxOptions &box, const QString &action,
        const QJsonObject &payload, const QString &successText);

Q_SIGNALS:
    // After every answer to the latest load.
    void loaded(bool ok);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct RowAction {
        QString text;
        RowHandler handler;
        QString type;
    };
    struct Filter {
        QString key;
        QWidget *widget = nullptr;
    };

    void filterChanged();
    void placeRowWidgets();
    void applyColumnWidths();
    void placeEmptyText();

    AppContext &m_ctx;
    QString m_action;
    QJsonObject m_fixed;
    QList<Filter> m_filters;
    QList<RowAction> m_rowActions;
    bool m_filterResetsPage = false;
    int m_pageNo = 1;
    int m_pageSize = 10;
    qint64 m_totalCount = 0;
    quint64 m_sent = 0;
    bool m_loading = false;

    Card *m_card = nullptr;
    QHBoxLayout *m_left = nullptr;
    QHBoxLayout *m_right = nullptr;
    QLabel *m_title = nullptr;
    JsonTableModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    Pagination *m_pager = nullptr;
    QTimer *m_filterTimer = nullptr;
    QLabel *m_empty = nullptr;
};

} // namespace mercavo
