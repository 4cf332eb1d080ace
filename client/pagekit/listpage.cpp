/*
 * Builds a paged list: a card with a header row, a table over a JsonTableModel and a pager. Filter
 * changes reach filterChanged(), either at once or after the quiet timer. reload() sends query(),
 * and the latest answer sets the total, the pager, the row numbering and the rows. Each model
 * reset rebuilds the row buttons and places the "暂无数据" label. m_sent numbers every load, so only
 * the answer to the newest one is applied. m_loading is cleared only by that answer.
 */
#include "client/pagekit/listpage.h"

#include "client/kit/datepicker.h"

#include "client/kit/pagination.h"
#include "client/kit/palette.h"
#include "client/kit/toast.h"
#include "client/kit/widgetkit.h"
#include "client/nav/accesscontext.h"
#include "client/nav/appcontext.h"
#include "client/nav/gateway.h"
#include "client/pagekit/card.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMetaProperty>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
// Choice and date filters restart a single-shot timer, so several changes within 300 ms cause one
// load.
constexpr int FilterQuietMs = 300;
constexpr int RowHeight = 48;
} // namespace

ListPage::ListPage(AppContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
{
    setThemedStyleSheet(this, pagekit::pageStyleSheet());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    m_card = new Card(QString(), this);
    outer->addWidget(m_card);
    QVBoxLayout *body = m_card->bodyLayout();

    auto *header = new QHBoxLayout;
    header->setSpacing(10);
    m_left = new QHBoxLayout;
    m_left->setSpacing(10);
    m_right = new QHBoxLayout;
    m_right->setSpacing(10);
    header->addLayout(m_left);
    header->addStretch(1);
    header->addLayout(m_right);
    body->addLayout(header);

    m_model = new JsonTableModel(this);
    m_table = new QTableView(m_card);
    m_table->setObjectName(u"listTable"_s);
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(false);
    m_table->setWordWrap(false);
    m_table->setTextElideMode(Qt::ElideRight);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(RowHeight);
    m_table->horizontalHeader()->setHighlightSections(false);
    m_table->horizontalHeader()->setMinimumSectionSize(40);
    body->addWidget(m_table, 1);
    // Every reset, and so every setRows, rebuilds the operation cells from m_rowActions.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { placeRowWidgets(); });

    // "暂无数据" over the empty table, once a load has answered.
    m_empty = new QLabel(u"暂无数据"_s, m_table->viewport());
    m_empty->setObjectName(u"listEmpty"_s);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_empty->hide();
    // Viewport resizes come back through eventFilter to re-place the label.
    m_table->viewport()->installEventFilter(this);
    connect(m_model, &QAbstractItemModel::modelReset, this, &ListPage::placeEmptyText);

    m_pager = new Pagination(m_card);
    m_pager->setPageSize(m_pageSize);
    auto *pagerRow = new QHBoxLayout;
    pagerRow->addStretch(1);
    pagerRow->addWidget(m_pager);
    body->addLayout(pagerRow);
    connect(m_pager, &Pagination::pageChosen, this, &ListPage::goToPage);
    connect(m_pager, &Pagination::pageSizeChosen, this, [this](int size) {
        m_pageSize = size;
        // The page is read back from the pager after a size change, not kept from before.
        m_pageNo = m_pager->currentPage();
        reload();
    });

    m_filterTimer = new QTimer(this);
    m_filterTimer->setSingleShot(true);
    m_filterTimer->setInterval(FilterQuietMs);
    connect(m_filterTimer, &QTimer::timeout, this, &ListPage::filterChanged);
}

ListPage::~ListPage() = default;

bool ListPage::can(const QStringList &codes) const
{
    // An empty list of codes always passes. Without a store, any code fails.
    if (codes.isEmpty())
        return true;
    return m_ctx.store && hasPermission(accessSubject(*m_ctx.store), codes);
}

QLabel *ListPage::setTitle(const QString &text)
{
    // The label is made on the first call; later calls only change its text.
    if (!m_title) {
        m_title = new QLabel(m_card);
        m_title->setObjectName(u"pageTitle"_s);
        m_left->addWidget(m_title);
    }
    m_title->setText(text);
    return m_title;
}

QPushButton *ListPage::addButton(const QString &text, const QStringList &codes, const QString &type)
{
    // Returns nullptr without permission, so callers must check before connecting.
    if (!can(codes))
        return nullptr;
    auto *button = new QPushButton(text, m_card);
    WidgetKit::setButtonType(button, type);
    m_left->addWidget(button);
    return button;
}

ChoiceBox *ListPage::addChoiceFilter(
    const QString &key, const QList<Choice> &choices, int width, const QString &placeholder)
{
    auto *box = new ChoiceBox(choices, placeholder, m_card);
    box->setObjectName(u"filter_"_s + key);
    box->setFixedWidth(width);
    m_right->addWidget(box);
    m_filters.append({key, box});
    // Each choice restarts the quiet timer instead of loading at once.
    connect(box, &ChoiceBox::chosen, m_filterTimer, qOverload<>(&QTimer::start));
    return box;
}

QLineEdit *ListPage::addSearchFilter(const QString &key, int width, const QString &placeholder)
{
    auto *edit = new QLineEdit(m_card);
    edit->setObjectName(u"filter_"_s + key);
    edit->setFixedWidth(width);
    edit->setPlaceholderText(placeholder);
    edit->setClearButtonEnabled(true);
    m_right->addWidget(edit);
    m_filters.append({key, edit});
    // Enter loads at once, without the timer.
    connect(edit, &QLineEdit::returnPressed, this, &ListPage::filterChanged);
    // The clear button empties the text without Enter: the list follows.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.isEmpty())
            filterChanged();
    });
    return edit;
}

QLabel *ListPage::addFilterLabel(const QString &text)
{
    auto *label = new QLabel(text, m_card);
    m_right->addWidget(label);
    return label;
}

DateRangePicker *ListPage::addDateRangeFilter(int width)
{
    auto *picker = new DateRangePicker(m_card);
    picker->setObjectName(u"filter_dateRange"_s);
    picker->setFixedWidth(width);
    picker->setPlaceholders(u"开始日期"_s, u"结束日期"_s);
    picker->setSeparator(u" - "_s);
    m_right->addWidget(picker);
    m_filters.append({u"dateRange"_s, picker});
    connect(picker, &DateRangePicker::rangeChosen, m_filterTimer, qOverload<>(&QTimer::start));
    return picker;
}

void ListPage::addFilterWidget(const QString &key, QWidget *widget, int width)
{
    // The widget is reparented to the card. No change signal is connected, so the page must
    // trigger loads itself.
    widget->setParent(m_card);
    widget->setObjectName(u"filter_"_s + key);
    widget->setFixedWidth(width);
    m_right->addWidget(widget);
    m_filters.append({key, widget});
}

QPushButton *ListPage::addTrailingButton(const QString &text, const QStringList &codes, const QString &type)
{
    if (!can(codes))
        return nullptr;
    auto *button = new QPushButton(text, m_card);
    WidgetKit::setButtonType(button, type);
    m_right->addWidget(button);
    return button;
}

void ListPage::setFixedQuery(const QString &key, const QJsonValue &value)
{
    m_fixed.insert(key, value);
}

void ListPage::setColumns(const QList<JsonColumn> &columns)
{
    m_model->setColumns(columns);
    // Widths are set by column index, so they are reapplied whenever the columns change;
    // setCheckable shifts them by one.
    applyColumnWidths();
}

void ListPage::setCheckable(bool checkable)
{
    m_model->setCheckable(checkable);
    applyColumnWidths();
}

void ListPage::addRowAction(const QString &text, const QStringList &codes, RowHandler handler, const QString &type)
{
    // Actions the user may not use are never stored. With none stored, no row cells are built.
    if (can(codes))
        m_rowActions.append({text, std::move(handler), type});
}

void ListPage::setPageSize(int size)
{
    m_pageSize = size;
    m_pager->setPageSize(size);
}

QJsonObject ListPage::filterValues() const
{
    QJsonObject out;
    for (const Filter &f : m_filters) {
        if (auto *box = qobject_cast<ChoiceBox *>(f.widget)) {
            const QJsonValue v = box->jsonValue();
            // An unchosen box is sent as "", not null.
            out.insert(f.key, v.isNull() ? QJsonValue(u""_s) : v);
        } else if (auto *edit = qobject_cast<QLineEdit *>(f.widget)) {
            // Search text is sent trimmed.
            out.insert(f.key, edit->text().trimmed());
        } else if (auto *dates = qobject_cast<DateRangePicker *>(f.widget)) {
            // The two dates as chosen, and the local midnights that begin the
            // first and the last day; nothing but an empty range without dates.
            QJsonArray range;
            if (!dates->isEmpty()) {
                range = {dates->start().toString(Qt::ISODate), dates->end().toString(Qt::ISODate)};
                // These are read without a check, relying on a non-empty range having both days.
                out.insert(u"startDay"_s, double(*dates->startDayMs()));
                out.insert(u"endDay"_s, double(*dates->endDayMs()));
            }
            out.insert(f.key, range);
        } else if (const QMetaProperty user = f.widget->metaObject()->userProperty(); user.isValid()) {
            const QJsonValue v = QJsonValue::fromVariant(user.read(f.widget));
            out.insert(f.key, v.isNull() || v.isUndefined() ? QJsonValue(u""_s) : v);
        }
    }
    return out;
}

QJsonObject ListPage::query() const
{
    // Order of precedence: filters overwrite fixed keys, and paging keys overwrite both. For
    // example, fixed {status: 1} with a status filter left empty sends status "".
    QJsonObject q = m_fixed;
    const QJsonObject filters = filterValues();
    for (auto it = filters.begin(); it != filters.end(); ++it)
        q.insert(it.key(), it.value());
    q.insert(u"pageNo"_s, m_pageNo);
    q.insert(u"pageSize"_s, m_pageSize);
    // The last known total is sent back with each request.
    q.insert(u"totalCount"_s, m_totalCount);
    return q;
}

void ListPage::reload()
{
    if (m_action.isEmpty() || !m_ctx.gateway)
        return;
    // Stopping a pending timer keeps a queued filter change from causing a second load of the same
    // values.
    m_filterTimer->stop();
    // The page is captured at send time, so the answer is shown as that page even if m_pageNo
    // changed meanwhile.
    const quint64 number = ++m_sent;
    const int page = m_pageNo;
    m_loading = true;
    m_ctx.gateway->dorvi(m_action, query(), this, [this, number, page](const CallResult &r) {
        // Example: loads 3 and 4 are in flight and 3 answers last; m_sent is 4, so answer 3 is
        // dropped and loading stays on.
        if (number != m_sent)
            return;
        m_loading = false;
        if (r.ok) {
            // Page 1 always sets the total; a later page updates it when its
            // answer carries one, so a filter changed on page 3 does not leave
            // the pager counting the old rows.
            if (page == 1 || r.record.contains(u"totalCount"_s))
                m_totalCount = r.totalCount();
            m_pager->setTotal(int(m_totalCount));
            m_pager->setPageSize(m_pageSize);
            m_pager->setCurrentPage(page);
            // Page 3 with size 10 numbers the rows from 21, an offset of 20.
            m_model->setRowNumberOffset((page - 1) * m_pageSize);
            m_model->setRows(r.dataArray());
        }
        // This runs on failure too, so an empty table shows its label after a refused load.
        placeEmptyText();
        Q_EMIT loaded(r.ok);
    });
}

void ListPage::goToPage(int page)
{
    // Page 0 or a negative page becomes 1.
    m_pageNo = std::max(1, page);
    reload();
}

void ListPage::filterChanged()
{
    if (m_filterResetsPage)
        m_pageNo = 1;
    reload();
}

void ListPage::confirmAndCall(const QString &question, const BoxOptions &box, const QString &action,
    const QJsonObject &payload, const QString &successText)
{
    QPointer<ListPage> self(this);
    ConfirmBox::ask(
        this, question,
        [self, action, payload, successText](bool yes) {
            // Nothing happens if the user declines or the page is already gone.
            if (!yes || !self)
                return;
            self->m_ctx.gateway->dorvi(action, payload, self, [self, successText](const CallResult &r) {
                if (!r.ok)
                    return;
                Toast::success(self, successText);
                self->reload();
            });
        },
        box);
}

void ListPage::placeRowWidgets()
{
    // The operation column is the first whose JsonColumn is marked widgets. A check column has no
    // JsonColumn and is skipped.
    int column = -1;
    for (int c = 0; c < m_model->columnCount() && column < 0; ++c)
        if (const JsonColumn *jc = m_model->columnAt(c); jc && jc->widgets)
            column = c;
    if (column < 0 || m_rowActions.isEmpty())
        return;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        auto *cell = new QWidget;
        cell->setObjectName(u"rowActions"_s);
        auto *layout = new QHBoxLayout(cell);
        layout->setContentsMargins(6, 0, 6, 0);
        layout->setSpacing(4);
        const JsonColumn *jc = m_model->columnAt(column);
        // A centered column gets a stretch on both sides, because a trailing stretch is always
        // added; otherwise the buttons sit at the left.
        if (jc->alignment & Qt::AlignHCenter)
            layout->addStretch(1);
        for (const RowAction &a : std::as_const(m_rowActions)) {
            auto *button = new QPushButton(a.text, cell);
            button->setObjectName(u"rowAction"_s);
            button->setProperty("row", row);
            button->setCursor(Qt::PointingHandCursor);
            WidgetKit::setButtonType(button, a.type);
            // The handler is copied, so the button does not depend on m_rowActions later.
            const RowHandler handler = a.handler;
            connect(button, &QPushButton::clicked, this, [this, handler, row] {
                // The row is fetched at click time, and the index is checked against the current
                // row count first.
                if (row < m_model->rowCount())
                    handler(m_model->row(row));
            });
            layout->addWidget(button);
        }
        layout->addStretch(1);
        m_table->setIndexWidget(m_model->index(row, column), cell);
    }
}

bool ListPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table->viewport() && event->type() == QEvent::Resize)
        placeEmptyText();
    return QWidget::eventFilter(watched, event);
}

void ListPage::placeEmptyText()
{
    const QRect area = m_table->viewport()->rect();
    // The label covers at most the top 120 px of the viewport.
    m_empty->setGeometry(area.x(), area.y(), area.width(), std::min(area.height(), 120));
    // Shown only when there are no rows, at least one load was sent and none is pending, so it
    // never appears before the first answer.
    m_empty->setVisible(m_model->rowCount() == 0 && m_sent > 0 && !m_loading);
}

void ListPage::applyColumnWidths()
{
    QHeaderView *header = m_table->horizontalHeader();
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const JsonColumn *jc = m_model->columnAt(c);
        // A missing JsonColumn is the check column and takes its fixed width.
        const int width = jc ? jc->width : JsonTableModel::CheckColumnWidth;
        // A width of 0 or less makes the column stretch instead.
        if (width > 0) {
            header->setSectionResizeMode(c, QHeaderView::Fixed);
            header->resizeSection(c, width);
        } else {
            header->setSectionResizeMode(c, QHeaderView::Stretch);
        }
    }
    // A fixed column's size hint (its width) carries no height, so a table
    // without a stretched column would measure its header 0 high: the height
    // is the title's line plus the sections' padding (8 px above and below)
    // and their bottom line), as a stretched column measures it.
    header->setMinimumHeight(header->fontMetrics().height() + 24);
}

} // namespace mercavo
