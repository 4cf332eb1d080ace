/*
 * Builds the receipt or payment create page on top of the settle helpers. It has a header form for
 * counterparty, time and kind, a table of source-order rows, an amounts form for actual amount,
 * discount and account, and a remark card. The rows live in m_rows and every full redraw goes
 * through showRows, which rebuilds the table and its footer. Row changes are followed by
 * recompute, which rewrites the actual amount from the rows. Choosing a counterparty kind resets
 * the party and kind, and choosing a party or kind clears the rows. The opening state is kept in
 * m_opened for reset, and save validates the page, checks the amounts, sends the record and opens
 * the detail page.
 */
#include "client/pages/accounting/settleorderscreate.h"

#include "client/base/codetables.h"
#include "client/base/formatting.h"
#include "client/kit/amountfilter.h"
#include "client/kit/choicebox.h"
#include "client/kit/form.h"
#include "client/kit/palette.h"
#include "client/kit/remoteselect.h"
#include "client/kit/toast.h"
#include "client/kit/widgetkit.h"
#include "client/nav/gateway.h"
#include "client/nav/pageutils.h"
#include "client/pagekit/card.h"
#include "client/pickers/auxselectstore.h"
#include "client/pickers/auxselectsupplier.h"
#include "client/pickers/orderslistdialog.h"

#include <QDateTimeEdit>
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

// Sets the cap on both the page remark and each row remark, in characters. The "/600" counter text
// must stay in step with it.
constexpr int RemarkLimit = 600;

// Lists the table columns in order. ColumnCount sizes the table and the width array, and the
// footer row reuses the Number, Open and Amount columns.
enum Column { Remove, Number, Date, Type, Total, Settled, Open, Amount, Remark, ColumnCount };

// Toasts go to the main window when there is one, so they still show after the page closes on
// save.
QWidget *toastParentOf(AppContext &ctx, QWidget *page)
{
    return ctx.window ? ctx.window : page;
}

// Wraps an amount box with a 元 label and an optional trailing widget, packed to the left by the
// stretch.
QWidget *withSuffix(QLineEdit *edit, QWidget *extra = nullptr)
{
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(edit);
    l->addWidget(new QLabel(u"元"_s));
    if (extra)
        l->addWidget(extra);
    l->addStretch();
    return w;
}

QTableWidgetItem *cell(const QString &text, Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter)
{
    auto *item = new QTableWidgetItem(text);
    // Items are enabled but neither selectable nor editable, so edits happen only in the cell
    // widgets.
    item->setFlags(Qt::ItemIsEnabled);
    item->setTextAlignment(align);
    return item;
}

// Selects the whole amount when the box takes focus, so typing replaces it.
class SelectOnFocus : public QObject {
public:
    using QObject::QObject;
    // Selection is deferred by a zero timer so it lands after the line edit has finished its own
    // focus handling, which would otherwise drop an immediate selection. Returning false lets the
    // event through unchanged.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            if (auto *edit = qobject_cast<QLineEdit *>(watched))
                QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
        return false;
    }
};

} // namespace

SettleOrdersCreate::SettleOrdersCreate(
    AppContext &ctx, const RouteMatch &route, settle::Direction direction, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_flavor(settle::flavor(direction))
{
    setObjectName(direction == settle::Direction::Receipt ? u"ReceiptOrdersCreate"_s : u"PaymentOrdersCreate"_s);
    setThemedStyleSheet(this, pagekit::pageStyleSheet());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    scroll->setWidget(content);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    auto *card = new Card(m_flavor.name);
    auto *resetButton = new QPushButton(u"重置"_s);
    resetButton->setObjectName(u"resetSettle"_s);
    m_saveButton = new QPushButton(u"保存提交"_s);
    m_saveButton->setObjectName(u"saveSettle"_s);
    WidgetKit::setButtonType(m_saveButton, u"primary"_s);
    card->headerLayout()->addWidget(resetButton);
    card->headerLayout()->addWidget(m_saveButton);
    connect(resetButton, &QPushButton::clicked, this, &SettleOrdersCreate::reset);
    connect(m_saveButton, &QPushButton::clicked, this, &SettleOrdersCreate::save);

    m_form = new Form;
    m_form->setColumns(3);
    // The party field's value is the id from whichever select is showing, read through header(),
    // so the required rule fails while no party is picked.
    m_form->addField(
        u"party"_s, m_flavor.partyLabel, buildPartyField(), {formrules::required(u"选择"_s + m_flavor.partyLabel)});
    m_form->setValueGetter(u"party"_s, [this] {
        const QString id = header().partyId;
        return id.isEmpty() ? QVariant() : QVariant(id);
    });
    m_time = new QDateTimeEdit(QDateTime::currentDateTime());
    m_time->setObjectName(u"settleTime"_s);
    m_time->setDisplayFormat(u"yyyy-MM-dd HH:mm:ss"_s);
    m_time->setCalendarPopup(true);
    m_time->setToolTip(u"选择"_s + m_flavor.timeLabel);
    m_time->setFixedWidth(240);
    m_form->addField(u"time"_s, m_flavor.timeLabel, m_time, {formrules::required(u"请选择"_s + m_flavor.timeLabel)});
    // The time is validated as epoch milliseconds, and an invalid date-time reads as empty.
    m_form->setValueGetter(u"time"_s, [this] {
        return m_time->dateTime().isValid() ? QVariant(m_time->dateTime().toMSecsSinceEpoch()) : QVariant();
    });
    // The kind box starts with no choices; applyKinds fills it once the party type is set further
    // down.
    m_kind = new ChoiceBox({}, m_flavor.kindLabel);
    m_kind->setObjectName(u"settleKind"_s);
    m_kind->setClearable(false);
    m_kind->setFixedWidth(200);
    m_form->addField(u"kind"_s, m_flavor.kindLabel, m_kind, {formrules::required(u"选择"_s + m_flavor.kindLabel)});
    card->bodyLayout()->addWidget(m_form);

    card->bodyLayout()->addWidget(buildRows());

    auto *amounts = new Form;
    amounts->setColumns(3);
    m_actual = new QLineEdit;
    m_actual->setObjectName(u"actualMoney"_s);
    m_actual->setPlaceholderText(u"填写"_s + m_flavor.actualLabel);
    m_actual->setFixedWidth(180);
    keepAmount(m_actual);
    amounts->addField(u"actual"_s, m_flavor.actualLabel, withSuffix(m_actual),
        {formrules::required(u"请填写"_s + m_flavor.actualLabel)});
    amounts->setValueGetter(u"actual"_s, [this] { return QVariant(m_actual->text()); });
    amounts->addField(u"discount"_s, u"优惠金额"_s, buildDiscountField());
    m_account = new ChoiceBox({}, u"请选择"_s + m_flavor.accountLabel);
    m_account->setObjectName(u"settleAccount"_s);
    m_account->setFixedWidth(200);
    QList<Choice> accounts;
    for (const codes::CodeEntry &e : codes::paymentTypes())
        accounts.append({e.value(u"name"_s).toString(), e.value(u"value"_s)});
    m_account->setChoices(accounts);
    // Account 10 is preselected, the same value as Header's default account.
    m_account->setValue(10);
    amounts->addField(
        u"account"_s, m_flavor.accountLabel, m_account, {formrules::required(u"选择"_s + m_flavor.accountLabel)});
    card->bodyLayout()->addWidget(amounts);
    column->addWidget(card);
    // This must be assigned before the setKind call below, which shows or hides the discount field
    // through it.
    m_amountsForm = amounts;

    auto *remarkCard = new Card(u"备注信息"_s);
    m_remark = new QPlainTextEdit;
    m_remark->setObjectName(u"settleRemark"_s);
    m_remark->setPlaceholderText(m_flavor.remarkPlaceholder);
    m_remark->setFixedHeight(90);
    m_remarkCount = new QLabel(u"0/600"_s);
    m_remarkCount->setAlignment(Qt::AlignRight);
    connect(m_remark, &QPlainTextEdit::textChanged, this, [this] {
        QString text = m_remark->toPlainText();
        // Text beyond the limit, whether typed or pasted, is cut back and the cursor moved to the
        // end. setPlainText emits textChanged again, and that second pass finds the text within
        // the limit.
        if (text.size() > RemarkLimit) {
            text.truncate(RemarkLimit);
            m_remark->setPlainText(text);
            m_remark->moveCursor(QTextCursor::End);
        }
        m_remarkCount->setText(QString::number(text.size()) + u"/600"_s);
    });
    remarkCard->bodyLayout()->addWidget(m_remark);
    remarkCard->bodyLayout()->addWidget(m_remarkCount);
    column->addWidget(remarkCard);
    column->addStretch();

    // One picker is kept for the page, and its submitted selection becomes rows through addOrders.
    m_picker = new OrdersListDialog(ctx, this);
    connect(m_picker, &OrdersListDialog::selectionSubmit, this, &SettleOrdersCreate::addOrders);

    connect(m_partyType, &ChoiceBox::chosen, this, [this](const QVariant &v) { setPartyType(v.toInt()); });
    connect(m_kind, &ChoiceBox::chosen, this, [this](const QVariant &v) { setKind(v.toInt()); });
    // Clearing a select's text clears the party and its rows, while picking a record sets the
    // party from its _id and name.
    connect(m_store, &AuxSelectStore::input, this, [this](const QString &id) {
        if (id.isEmpty())
            setParty({}, {});
    });
    connect(m_store, &AuxSelectStore::change, this,
        [this](const QJsonObject &c) { setParty(c.value(u"_id"_s).toString(), c.value(u"name"_s).toString()); });
    connect(m_supplier, &AuxSelectSupplier::input, this, [this](const QString &id) {
        if (id.isEmpty())
            setParty({}, {});
    });
    connect(m_supplier, &AuxSelectSupplier::change, this,
        [this](const QJsonObject &s) { setParty(s.value(u"_id"_s).toString(), s.value(u"name"_s).toString()); });

    // The editor opens on the flavor's counterparty kind and its first
    // settlement kind.
    m_partyType->setValue(m_flavor.defaultPartyType);
    // Index 0 holds the store select and index 1 the supplier select, the order they were added in
    // buildPartyField.
    m_partyStack->setCurrentIndex(m_flavor.defaultPartyType == settle::Supplier ? 1 : 0);
    applyKinds();
    m_kind->setValue(m_flavor.defaultKind);
    setKind(m_flavor.defaultKind);
    // Captures the opening state, taken before any prefill, which is what reset returns to. A
    // successful prefill replaces it.
    m_opened = header();

    const QString ordersType = route.queryValue(u"ordersType"_s);
    const QString ordersId = route.queryValue(u"ordersId"_s);
    // Prefilling needs both query values; with either one missing, the editor stays on its
    // defaults.
    if (!ordersType.isEmpty() && !ordersId.isEmpty())
        prefill(ordersType, ordersId);
}

QWidget *SettleOrdersCreate::buildPartyField()
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    // The party type box and both selects are created here, before the constructor connects their
    // signals.
    m_partyType = new ChoiceBox(
        {{u"客户"_s, settle::Customer}, {u"供应商"_s, settle::Supplier}}, m_flavor.partyLabel + u"类型"_s);
    m_partyType->setObjectName(u"partyType"_s);
    m_partyType->setClearable(false);
    m_partyType->setFixedWidth(100);
    m_partyStack = new QStackedWidget;
    m_store = new AuxSelectStore(m_ctx);
    m_supplier = new AuxSelectSupplier(m_ctx);
    m_partyStack->addWidget(m_store);
    m_partyStack->addWidget(m_supplier);
    m_partyStack->setFixedWidth(240);
    row->addWidget(m_partyType);
    row->addWidget(m_partyStack);
    row->addStretch();
    return w;
}

QWidget *SettleOrdersCreate::buildRows()
{
    m_rowsBox = new QWidget;
    auto *box = new QVBoxLayout(m_rowsBox);
    box->setContentsMargins(0, 0, 0, 0);
    auto *head = new QHBoxLayout;
    auto *title = new QLabel(u"源单信息"_s);
    title->setObjectName(u"sectionTitle"_s);
    title->setStyleSheet(u"font-weight: bold;"_s);
    m_addOrders = new QPushButton(u"添加订单"_s);
    m_addOrders->setObjectName(u"addOrders"_s);
    WidgetKit::setButtonType(m_addOrders, u"primary"_s);
    connect(m_addOrders, &QPushButton::clicked, this, &SettleOrdersCreate::openPicker);
    head->addWidget(title);
    head->addStretch();
    head->addWidget(m_addOrders);
    box->addLayout(head);

    m_table = new QTableWidget(0, ColumnCount);
    m_table->setObjectName(u"settleRows"_s);
    m_table->setHorizontalHeaderLabels({u"#"_s, u"单据编号"_s, u"单据日期"_s, u"单据类型"_s, u"单据金额"_s,
        u"已结金额"_s, u"未结金额"_s, m_flavor.rowMoneyLabel, u"备注"_s});
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(44);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setMinimumHeight(220);
    QHeaderView *h = m_table->horizontalHeader();
    // Zero marks the one stretching column, the remark, and the others are fixed in pixels.
    const int widths[ColumnCount] = {50, 200, 170, 90, 110, 110, 110, 150, 0};
    for (int c = 0; c < ColumnCount; ++c) {
        if (widths[c]) {
            h->setSectionResizeMode(c, QHeaderView::Fixed);
            h->resizeSection(c, widths[c]);
        } else {
            h->setSectionResizeMode(c, QHeaderView::Stretch);
        }
    }
    box->addWidget(m_table);
    // Runs before m_rows holds anything, so the table starts with only the footer row.
    showRows();
    return m_rowsBox;
}

QWidget *SettleOrdersCreate::buildDiscountField()
{
    m_discount = new QLineEdit;
    m_discount->setObjectName(u"discountMoney"_s);
    m_discount->setPlaceholderText(u"填写优惠金额"_s);
    m_discount->setFixedWidth(180);
    keepAmount(m_discount);
    auto *compute = new QPushButton(u"计算优惠"_s);
    compute->setObjectName(u"computeDiscount"_s);
    compute->setToolTip(m_flavor.discountTip);
    compute->setCursor(Qt::PointingHandCursor);
    WidgetKit::setButtonType(compute, u"text"_s);
    connect(compute, &QPushButton::clicked, this, &SettleOrdersCreate::computeDiscount);
    return withSuffix(m_discount, compute);
}

settle::Header SettleOrdersCreate::header() const
{
    settle::Header h;
    h.partyType = m_partyType->value().toInt();
    // Only the select matching the party type is read, so a value left in the hidden one is
    // ignored.
    h.partyId = h.partyType == settle::Supplier ? m_supplier->value() : m_store->value();
    // The stored name counts only while an id is chosen.
    h.partyName = h.partyId.isEmpty() ? QString() : m_partyName;
    h.kind = m_kind->value().toInt();
    h.at = m_time->dateTime();
    h.actualYuan = m_actual->text();
    h.discountYuan = m_discount->text();
    // A cleared account box reads as 0.
    h.account = m_account->value().isNull() ? 0 : m_account->value().toInt();
    h.remark = m_remark->toPlainText();
    return h;
}

void SettleOrdersCreate::applyKinds()
{
    QList<Choice> kinds;
    // Rebuilds the kind choices for the current party type in table order; the caller sets the
    // kind value itself.
    for (const settle::Kind &k : settle::kindsFor(m_flavor, m_partyType->value().toInt()))
        kinds.append({k.name, k.value});
    m_kind->setChoices(kinds);
}

void SettleOrdersCreate::setPartyType(int partyType)
{
    // The box is set only when it holds a different value, so a call from its own chosen signal
    // leaves it as it is.
    if (m_partyType->value().toInt() != partyType)
        m_partyType->setValue(partyType);
    m_partyStack->setCurrentIndex(partyType == settle::Supplier ? 1 : 0);
    // Clears both selects and the name, then drops the kind to the first one for the new party
    // type, or 0 when there is none. setKind then clears the rows.
    m_store->setValue({});
    m_supplier->setValue({});
    m_partyName.clear();
    applyKinds();
    const int first = settle::firstKind(m_flavor, partyType);
    m_kind->setValue(first);
    setKind(first);
}

void SettleOrdersCreate::setParty(const QString &id, const QString &name)
{
    m_partyName = name;
    // The rows belong to the previous party, so any party change drops them.
    m_rows.clear();
    showRows();
    // The party's required error is cleared only when a party is set; clearing the party leaves it
    // in place.
    if (!id.isEmpty())
        m_form->clearValidate({u"party"_s});
}

void SettleOrdersCreate::setKind(int kind)
{
    if (m_kind->value().toInt() != kind)
        m_kind->setValue(kind);
    const bool sourced = settle::hasSourceOrders(kind);
    m_rows.clear();
    showRows();
    // Advances hide the rows and the discount field, and recompute then leaves the actual amount
    // to the user.
    m_rowsBox->setVisible(sourced);
    m_amountsForm->setFieldVisible(u"discount"_s, sourced);
}

void SettleOrdersCreate::openPicker()
{
    const settle::Header h = header();
    // The picker needs a party to filter its orders by.
    if (h.partyId.isEmpty()) {
        Toast::error(toastParentOf(m_ctx, this), u"请先选择"_s + m_flavor.partyLabel);
        return;
    }
    // Asks only for this party's unsettled orders of the kind's source-order type, newest first.
    // Orders already in the table are shown disabled.
    QJsonObject req{{u"settleState"_s, u"unsettle"_s}, {u"dateSort"_s, u"desc"_s}};
    req.insert(h.partyType == settle::Supplier ? u"supplierId"_s : u"storeId"_s, h.partyId);
    m_picker->openFor(settle::refOrdersType(h.kind), req, settle::rowIds(m_rows));
}

void SettleOrdersCreate::addOrders(const QList<QJsonObject> &orders)
{
    // New rows start at their open amount, so the actual amount is recomputed from them.
    m_rows = settle::appendRows(m_rows, orders, settle::refOrdersType(header().kind));
    showRows();
    recompute();
}

void SettleOrdersCreate::removeRow(int row)
{
    // Out-of-range indices are ignored. The index comes from a lambda captured when the table was
    // last built.
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows.removeAt(row);
    showRows();
    recompute();
}

void SettleOrdersCreate::confirmRowAmount(int row, const QString &typedYuan)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // Replaces the row with the floored or capped amount, then rewrites the box with the shown
    // text, so an entry that was changed does not linger.
    const settle::Confirmed c = settle::confirmAmount(m_flavor, m_rows[row], typedYuan);
    m_rows[row] = c.row;
    if (c.capped)
        Toast::info(toastParentOf(m_ctx, this), m_flavor.capToast);
    if (QLineEdit *box = amountBox(row))
        box->setText(c.row.value(u"settle_money_val"_s).toString());
    // Only the footer is redrawn, because rebuilding the table here would replace the line edit
    // whose editingFinished signal is still being handled.
    showSums();
    recompute();
}

void SettleOrdersCreate::setRowRemark(int row, const QString &remark)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].insert(u"remark"_s, remark);
    // A remark change redraws all rows so the link shows the new text.
    showRows();
}

void SettleOrdersCreate::editRemark(int row)
{
    // The dialog deletes itself on close and is shown window-modal through open(), so editRemark
    // returns at once.
    auto *dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(u"rowRemarkDialog"_s);
    dialog->setWindowTitle(u"备注信息"_s);
    auto *layout = new QVBoxLayout(dialog);
    auto *text = new QPlainTextEdit(m_rows.value(row).value(u"remark"_s).toString());
    text->setPlaceholderText(u"请输入备注信息"_s);
    text->setFixedSize(320, 100);
    layout->addWidget(text);
    auto *ok = new QPushButton(u"确定"_s);
    WidgetKit::setButtonType(ok, u"primary"_s);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    // The guarded pointer lets the OK button run after the page is gone without touching it, and
    // the remark is cut to the limit.
    const QPointer<SettleOrdersCreate> self(this);
    connect(ok, &QPushButton::clicked, dialog, [self, dialog, text, row] {
        if (self)
            self->setRowRemark(row, text->toPlainText().left(RemarkLimit));
        dialog->accept();
    });
    dialog->open();
}

QLineEdit *SettleOrdersCreate::amountBox(int row) const
{
    // Returns null when the row has no amount box, as for the footer row.
    return qobject_cast<QLineEdit *>(m_table->cellWidget(row, Amount));
}

void SettleOrdersCreate::showRows()
{
    // Returns early when called before buildRows has created the table.
    if (!m_table)
        return;
    // The rows, then the footer with the sums.
    m_table->clearContents();
    // Makes one table row per source row plus the footer. clearContents deletes the old cell
    // widgets, so every box and button is made anew.
    m_table->setRowCount(int(m_rows.size()) + 1);
    for (int r = 0; r < m_rows.size(); ++r) {
        const QJsonObject &row = m_rows[r];
        auto *minus = new QPushButton(u"－"_s);
        minus->setObjectName(u"removeRow"_s);
        minus->setFixedSize(26, 26);
        WidgetKit::setButtonType(minus, u"danger"_s);
        // Each button captures its row index, and the indices stay valid because any removal
        // rebuilds the table.
        connect(minus, &QPushButton::clicked, this, [this, r] { removeRow(r); });
        auto *holder = new QWidget;
        auto *hl = new QHBoxLayout(holder);
        hl->setContentsMargins(0, 0, 0, 0);
        hl->addWidget(minus, 0, Qt::AlignCenter);
        m_table->setCellWidget(r, Remove, holder);
        m_table->setItem(r, Number, cell(row.value(u"orders_no"_s).toString()));
        m_table->setItem(r, Date, cell(formatDate(row.value(u"orders_date"_s).toVariant())));
        m_table->setItem(r, Type, cell(codes::typeName(codes::ordersTypes(), row.value(u"orders_type"_s))));
        const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
        m_table->setItem(r, Total, cell(cent2yuan(row.value(u"orders_total_money"_s)), right));
        // The settled column shows paid plus charged-off amounts; 300 and 200 cents show as the
        // yuan of 500 cents.
        m_table->setItem(r, Settled,
            cell(cent2yuan(settle::cents(row.value(u"settled_money"_s))
                     + settle::cents(row.value(u"settled_chargeoff_money"_s))),
                right));
        m_table->setItem(r, Open, cell(cent2yuan(row.value(u"unsettle_money"_s)), right));
        auto *amount = new QLineEdit(settle::shownYuan(m_flavor, row.value(u"settle_money"_s)));
        amount->setObjectName(u"rowAmount"_s);
        amount->setAlignment(Qt::AlignRight);
        // Accepts digits with up to three decimals, and confirmAmount then converts what was typed
        // to cents.
        amount->setValidator(new QRegularExpressionValidator(QRegularExpression(u"\\d*(\\.\\d{0,3})?"_s), amount));
        amount->installEventFilter(new SelectOnFocus(amount));
        // Finishing an edit, by Enter or by leaving the box, confirms the amount.
        connect(amount, &QLineEdit::editingFinished, this, [this, r, amount] { confirmRowAmount(r, amount->text()); });
        m_table->setCellWidget(r, Amount, amount);
        const QString remark = row.value(u"remark"_s).toString();
        auto *remarkLink = new QPushButton(remark.isEmpty() ? u"添加备注"_s : remark);
        remarkLink->setObjectName(u"rowRemark"_s);
        remarkLink->setCursor(Qt::PointingHandCursor);
        remarkLink->setToolTip(remark);
        WidgetKit::setButtonType(remarkLink, u"text"_s);
        connect(remarkLink, &QPushButton::clicked, this, [this, r] { editRemark(r); });
        m_table->setCellWidget(r, Remark, remarkLink);
    }
    showSums();
    // The fixed height fits the header, every row and the footer at 44 pixels each, so the page's
    // scroll area scrolls instead of the table.
    m_table->setFixedHeight(m_table->horizontalHeader()->height() + 44 * (int(m_rows.size()) + 1) + 4);
}

void SettleOrdersCreate::showSums()
{
    // The footer sits in the last table row, whose index equals the row count, so showRows must
    // have sized the table first.
    const int footer = int(m_rows.size());
    QFont bold;
    bold.setBold(true);
    const Qt::Alignment right = Qt::AlignRight | Qt::AlignVCenter;
    auto *sum = cell(u"合计"_s, Qt::AlignCenter);
    sum->setFont(bold);
    m_table->setItem(footer, Number, sum);
    auto *open = cell(cent2yuan(settle::unsettleSum(m_rows)), right);
    open->setFont(bold);
    m_table->setItem(footer, Open, open);
    // The footer amount uses the flavor's display format, like the row boxes.
    auto *settled = cell(settle::shownYuan(m_flavor, settle::centsJson(settle::settleSum(m_rows))), right);
    settled->setFont(bold);
    settled->setForeground(Palette::current().color(ColorRole::Danger));
    m_table->setItem(footer, Amount, settled);
}

void SettleOrdersCreate::recompute()
{
    // Advances have no rows, so the actual amount is left as typed.
    if (!settle::hasSourceOrders(header().kind))
        return;
    m_actual->setText(settle::actualAmount(m_rows, m_discount->text()));
}

void SettleOrdersCreate::computeDiscount()
{
    // Fills the discount from the rows minus the actual amount and leaves the actual amount
    // untouched.
    m_discount->setText(settle::discountFor(m_rows, m_actual->text()));
}

void SettleOrdersCreate::reset()
{
    // Restores the opening counterparty kind, party, time, kind, actual amount and account, and
    // drops the rows. The discount and the remark are not restored.
    m_partyType->setValue(m_opened.partyType);
    m_partyStack->setCurrentIndex(m_opened.partyType == settle::Supplier ? 1 : 0);
    // applyKinds refills the kind choices before the opened kind is set back below.
    applyKinds();
    (m_opened.partyType == settle::Supplier ? static_cast<QWidget *>(m_supplier) : m_store)
        ->setProperty("value", m_opened.partyId);
    m_partyName = m_opened.partyName;
    m_time->setDateTime(m_opened.at);
    m_kind->setValue(m_opened.kind);
    m_actual->setText(m_opened.actualYuan);
    m_account->setValue(m_opened.account);
    m_rows.clear();
    showRows();
    m_rowsBox->setVisible(settle::hasSourceOrders(m_opened.kind));
    m_amountsForm->setFieldVisible(u"discount"_s, settle::hasSourceOrders(m_opened.kind));
    m_form->clearValidate();
    m_amountsForm->clearValidate();
}

void SettleOrdersCreate::prefill(const QString &ordersType, const QString &ordersId)
{
    const std::optional<settle::Prefill> p = settle::prefillFor(m_flavor, ordersType);
    // An unknown document kind or a missing gateway leaves the editor as it opened.
    if (!p || !m_ctx.gateway)
        return;
    const QPointer<SettleOrdersCreate> self(this);
    const settle::Prefill how = *p;
    m_ctx.gateway->dorvi(
        how.loadAction, {{u"ordersId"_s, ordersId}}, this, [self, how, ordersType](const CallResult &r) {
            // The page may have closed while the order was loading.
            if (!self)
                return;
            if (!r.ok) {
                Q_EMIT self->prefilled(false);
                return;
            }
            const QJsonObject order = r.dataObject();
            const QJsonObject party = order.value(how.partyObjKey).toObject();
            const QString partyId = order.value(how.partyIdKey).toString();
            // setPartyType clears the selects and the rows, so it has to run before the party is
            // set.
            self->setPartyType(how.partyType);
            // The counterparty shows by name at once, without a search.
            RemoteSelect *select
                = how.partyType == settle::Supplier ? self->m_supplier->select() : self->m_store->select();
            QList<QVariantMap> options = select->options();
            QVariantMap record = party.toVariantMap();
            record.insert(u"_id"_s, partyId);
            options.prepend(record);
            select->setOptions(options);
            // The order's counterparty record was put first in the select's options under its id,
            // so setValue finds it.
            select->setValue(partyId);
            self->setParty(partyId, party.value(u"name"_s).toString());
            // setKind clears the rows again, so the order is added only after it.
            self->setKind(how.kind);
            QJsonObject marked = order;
            // The row takes the route's document kind as its type, not the lookup through the
            // settlement kind.
            marked.insert(u"orders_type"_s, ordersType);
            self->addOrders({marked});
            // The prefilled state becomes what reset returns to.
            self->m_opened = self->header();
            Q_EMIT self->prefilled(true);
        });
}

void SettleOrdersCreate::save()
{
    // A click is ignored while a save is already in flight or when there is no gateway.
    if (m_saving || !m_ctx.gateway)
        return;
    QWidget *toastParent = toastParentOf(m_ctx, this);
    // Both forms are validated before either result is used, so the errors of both show at once.
    const bool formOk = m_form->validate();
    if (!m_amountsForm->validate() || !formOk)
        return;
    settle::Header h = header();
    if (!settle::hasSourceOrders(h.kind)) {
        // For an advance, any leftover rows are dropped before the check and before the record is
        // built.
        m_rows.clear();
        showRows();
    }
    if (const std::optional<QString> refusal = settle::checkAmounts(m_flavor, h, m_rows)) {
        Toast::error(toastParent, *refusal);
        return;
    }
    const QJsonObject data = settle::buildRecord(m_flavor, h, m_rows);
    // The flag and the disabled button both hold until the reply, so a second click sends nothing.
    m_saving = true;
    m_saveButton->setEnabled(false);
    const QPointer<SettleOrdersCreate> self(this);
    const QString detailPath = m_flavor.path + u"/orders-detail/"_s;
    m_ctx.gateway->dorvi(
        m_flavor.createAction, {{u"data"_s, data}}, this, [self, toastParent, detailPath](const CallResult &r) {
            if (!self)
                return;
            self->m_saving = false;
            self->m_saveButton->setEnabled(true);
            // The new id may come back as a bare string or as the _id of an object.
            const QString id = r.data().isString() ? r.data().toString() : r.dataObject().value(u"_id"_s).toString();
            // saved is emitted on both outcomes, with an empty id on failure unless the reply
            // holds one.
            Q_EMIT self->saved(r.ok, id);
            if (!r.ok)
                return;
            Toast::success(toastParent, u"保存成功"_s);
            // The context is taken by address before closePage, since self may be null once the
            // page closes.
            AppContext *ctx = &self->m_ctx;
            closePage(*ctx);
            const QString path = detailPath + id;
            // The page may be gone by then: the timer hangs on the window.
            QTimer::singleShot(300,
                ctx->window ? static_cast<QObject *>(ctx->window) : static_cast<QObject *>(ctx->router),
                [ctx, path] { toPage(*ctx, path); });
        });
}

} // namespace mercavo
