/*
 * Builds the page that creates, edits or copies one goods record, as two columns of panels: base
 * info, prices, description and opening stock on the left, auxiliary attributes on the right. All
 * state lives in one JSON draft, m_goods. Widget handlers write into it, and the refresh and
 * render methods rebuild the unit and spec fields and the price and stock grids from it after
 * every change. The constructor reads the route's `type` and `id` to pick the save mode, builds
 * the panels and fills them from a fresh draft; with an id it then loads the record and fills them
 * again. save() overlays the plain text fields through draft(), converts the result with
 * toSaveRecord and posts it.
 */
#include "client/pages/catalogue/goodscreate.h"

#include "client/base/codetables.h"
#include "client/kit/cascader.h"
#include "client/kit/form.h"
#include "client/kit/messagebox.h"
#include "client/kit/remoteselect.h"
#include "client/kit/toast.h"
#include "client/kit/widgetkit.h"
#include "client/nav/dictionaryactions.h"
#include "client/nav/gateway.h"
#include "client/nav/pageutils.h"
#include "client/pages/catalogue/goodsmultispecdialog.h"
#include "client/pages/catalogue/goodsmultiunitdialog.h"
#include "client/pickers/auxselectsupplier.h"
#include "client/state/store.h"
#include "client/state/tagsview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

using namespace goodsdraft;

namespace {

// A white panel with a title row; buttons may be added to the title row.
struct Panel {
    // The frame owns both layouts; head holds the bold title followed by a stretch, so buttons
    // added later sit at the right.
    QFrame *frame;
    QHBoxLayout *head;
    QVBoxLayout *body;
};

// Returns the frame unparented; the caller must add it to a layout, and that gives it an owner.
Panel makePanel(const QString &title, const QString &name)
{
    auto *frame = new QFrame;
    frame->setObjectName(name);
    frame->setFrameShape(QFrame::StyledPanel);
    auto *v = new QVBoxLayout(frame);
    v->setContentsMargins(16, 12, 16, 16);
    auto *head = new QHBoxLayout;
    auto *label = new QLabel(title);
    label->setObjectName(u"cardTitle"_s);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    head->addWidget(label);
    head->addStretch();
    v->addLayout(head);
    auto *body = new QVBoxLayout;
    v->addLayout(body);
    return {frame, head, body};
}

// A text field whose typing keeps only digits with at most two decimals.
void clipAmounts(QLineEdit *edit)
{
    // The handler listens to textEdited rather than textChanged, so it only runs on typing. The
    // setText call below is programmatic, does not emit textEdited again, and so cannot loop.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &t) {
        const QString clipped = clipAmountInput(t);
        if (clipped != t)
            edit->setText(clipped);
    });
}

// Focusing a price selects its text.
class SelectOnFocus : public QObject {
public:
    using QObject::QObject;
    // The selection is deferred to the event loop so it happens after the focus-in has been
    // handled, including the cursor placement of the click that gave focus. Otherwise that
    // placement would undo an immediate selectAll.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::FocusIn)
            if (auto *edit = qobject_cast<QLineEdit *>(watched))
                QTimer::singleShot(0, edit, [edit] { edit->selectAll(); });
        // Returning false lets the focus event still reach the line edit.
        return false;
    }
};

// The height fits the given number of text lines, for example 3 lines × 22 + 14 = 80 px and 2
// lines = 58 px. Text beyond `max` characters is cut off as it is typed or pasted.
QPlainTextEdit *textArea(const QString &placeholder, int lines, int max, const QString &name)
{
    auto *edit = new QPlainTextEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    edit->setFixedHeight(lines * 22 + 14);
    edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, max] {
        const QString t = edit->toPlainText();
        if (t.size() > max) {
            // The blocker keeps setPlainText from emitting textChanged again and re-entering this
            // handler.
            const QSignalBlocker block(edit);
            edit->setPlainText(t.left(max));
            edit->moveCursor(QTextCursor::End);
        }
        // The tooltip shows the current and maximum length, for example "1200/1200" once the cap
        // is reached.
        edit->setToolTip(u"%1/%2"_s.arg(edit->toPlainText().size()).arg(max));
    });
    return edit;
}

// Weight and shelf life are stored as numbers; a blank field is 0.
QJsonValue numberOrZero(const QString &text)
{
    // Text that yields a NaN Decimal, including blank text, is sent as 0.0; anything else is sent
    // as a double.
    const Decimal d = decimalOf(text);
    return d.isNaN() ? 0.0 : d.toDouble();
}

} // namespace

GoodsCreate::GoodsCreate(AppContext &ctx, const RouteMatch &route, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_goods(newGoods())
{
    setObjectName(u"goodsCreate"_s);
    // Without an id, m_mode keeps its default. With an id, `type=copyAdd` selects Copy and any
    // other type selects Edit.
    const QString type = route.queryValue(u"type"_s);
    m_goodsId = route.queryValue(u"id"_s);
    if (!m_goodsId.isEmpty())
        m_mode = type == "copyAdd"_L1 ? SaveMode::Copy : SaveMode::Edit;

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto *content = new QWidget;
    scroll->setWidget(content);
    auto *columns = new QHBoxLayout(content);
    columns->setContentsMargins(16, 16, 16, 16);
    columns->setSpacing(16);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    columns->addLayout(left, 3);
    columns->addLayout(right, 1);

    buildBaseCard(left);

    Panel prices = makePanel(u"价格设置"_s, u"priceCard"_s);
    m_priceHost = new QWidget;
    m_priceBox = new QVBoxLayout(m_priceHost);
    m_priceBox->setContentsMargins(0, 0, 0, 0);
    prices.body->addWidget(m_priceHost);
    left->addWidget(prices.frame);

    Panel desc = makePanel(u"商品描述"_s, u"descCard"_s);
    m_desc = textArea(u"请填写商品描述"_s, 3, 1200, u"goodsDesc"_s);
    desc.body->addWidget(m_desc);
    left->addWidget(desc.frame);

    Panel stock = makePanel(u"期初库存"_s, u"stockCard"_s);
    m_openingSwitch = new QCheckBox(u"开启期初库存设置"_s);
    m_openingSwitch->setObjectName(u"openingSwitch"_s);
    m_openingSwitch->setToolTip(
        u"初次添加商品时，如果您的仓库中已有商品库存，录入期初库存后，可以使后续成本价、毛利等值的计算更准确"_s);
    connect(m_openingSwitch, &QCheckBox::toggled, this, &GoodsCreate::setOpeningStock);
    stock.body->addWidget(m_openingSwitch);
    m_stockHost = new QWidget;
    m_stockBox = new QVBoxLayout(m_stockHost);
    m_stockBox->setContentsMargins(0, 0, 0, 0);
    stock.body->addWidget(m_stockHost);
    left->addWidget(stock.frame);
    left->addStretch();

    buildAuxCard(right);
    right->addStretch();

    // The spec drawer is parented to the app window when there is one, so it can cover the whole
    // window rather than only this page.
    m_specDialog = new GoodsMultiSpecDialog(ctx, ctx.window ? ctx.window : this);
    connect(m_specDialog, &GoodsMultiSpecDialog::submitted, this, &GoodsCreate::applyProps);
    // Cancelling the drawer without any saved spec rows turns multi-spec back off, so the checkbox
    // and plain spec field return.
    connect(m_specDialog, &GoodsMultiSpecDialog::cancelled, this, [this] {
        if (m_goods.value(u"spec_list"_s).toArray().isEmpty()) {
            m_multiSpec = false;
            refreshSpecField();
        }
    });
    // The drawer lives on the window; it goes with the page.
    connect(this, &QObject::destroyed, m_specDialog, &QObject::deleteLater);

    // The unit combo is rebuilt whenever the store's unit list changes, which covers units that
    // arrive after the page is built.
    connect(&ctx.store->dictionary(), &DictionaryStore::goodsUnitsChanged, this, &GoodsCreate::refreshUnitField);
    loadGoodsUnits(*ctx.store, *ctx.gateway, this);
    loadCategories();
    // Both branches fill the widgets from the fresh draft first; in edit and copy modes load()
    // refills them when the record arrives, and a failed load leaves the defaults.
    if (m_goodsId.isEmpty()) {
        fillFields();
    } else {
        fillFields();
        load(m_goodsId);
    }
}

void GoodsCreate::buildBaseCard(QVBoxLayout *column)
{
    Panel base = makePanel(u"基本信息"_s, u"baseCard"_s);
    auto *resetButton = new QPushButton(u"重置"_s);
    resetButton->setObjectName(u"resetButton"_s);
    connect(resetButton, &QPushButton::clicked, this, &GoodsCreate::reset);
    m_saveButton = new QPushButton(u"保存信息"_s);
    m_saveButton->setObjectName(u"saveButton"_s);
    WidgetKit::setButtonType(m_saveButton, u"primary"_s);
    connect(m_saveButton, &QPushButton::clicked, this, &GoodsCreate::save);
    base.head->addWidget(resetButton);
    base.head->addWidget(m_saveButton);

    m_form = new Form;
    m_form->setObjectName(u"goodsForm"_s);
    m_form->setColumns(2);
    m_form->setLabelWidth(90);

    m_name = new QLineEdit;
    m_name->setObjectName(u"goodsName"_s);
    m_name->setPlaceholderText(u"请填写商品名称"_s);
    m_form->addField(u"name"_s, u"商品名称"_s, m_name, {formrules::required(u"请填写商品名称"_s)});

    auto *codeCell = new QWidget;
    auto *codeRow = new QHBoxLayout(codeCell);
    codeRow->setContentsMargins(0, 0, 0, 0);
    codeRow->setSpacing(0);
    m_code = new QLineEdit;
    m_code->setObjectName(u"goodsCode"_s);
    m_code->setPlaceholderText(u"请填写商品编号或条码"_s);
    auto *autoButton = new QPushButton(u"自动生成"_s);
    autoButton->setObjectName(u"autoCode"_s);
    // The generated code replaces whatever is in the field; nothing is written to m_goods until
    // draft() reads m_code.
    connect(autoButton, &QPushButton::clicked, this, [this] { m_code->setText(autoCode()); });
    codeRow->addWidget(m_code, 1);
    codeRow->addWidget(autoButton);
    m_form->addField(u"code"_s, u"商品编号"_s, codeCell, {formrules::required(u"请填写商品编号"_s)});
    // The field's widget is the composite cell, so its value is supplied as the line edit's text.
    m_form->setValueGetter(u"code"_s, [this] { return m_code->text(); });

    auto *unitCell = new QWidget;
    auto *unitRow = new QHBoxLayout(unitCell);
    unitRow->setContentsMargins(0, 0, 0, 0);
    m_unitStack = new QStackedWidget;
    m_unitBox = new QComboBox;
    m_unitBox->setObjectName(u"unitBox"_s);
    m_unitBox->setEditable(true);
    // Typed text is never added to the list; a unit can only come from the store's names.
    m_unitBox->setInsertPolicy(QComboBox::NoInsert);
    m_unitBox->lineEdit()->setPlaceholderText(u"请选择商品单位"_s);
    m_unitBox->lineEdit()->setClearButtonEnabled(true);
    // Completion matches anywhere in a unit name and shows the matches in a popup.
    m_unitBox->completer()->setFilterMode(Qt::MatchContains);
    m_unitBox->completer()->setCompletionMode(QCompleter::PopupCompletion);
    connect(m_unitBox, &QComboBox::activated, this, [this](int i) { setBaseUnit(m_unitBox->itemText(i)); });
    // Finished typing commits only a blank text or an exact known unit name. Other text is not
    // applied, and the next refreshUnitField puts the committed unit back into the edit.
    connect(m_unitBox->lineEdit(), &QLineEdit::editingFinished, this, [this] {
        const QString t = m_unitBox->currentText().trimmed();
        if (t.isEmpty() || m_ctx.store->dictionary().unitNames().contains(t))
            setBaseUnit(t);
    });
    m_unitText = new QLineEdit;
    m_unitText->setObjectName(u"unitText"_s);
    m_unitText->setReadOnly(true);
    // The read-only summary replaces the combo once several units are in use; a press on it opens
    // the unit dialog through eventFilter.
    m_unitText->installEventFilter(this);
    m_unitStack->addWidget(m_unitBox);
    m_unitStack->addWidget(m_unitText);
    m_multiUnitCheck = new QCheckBox(u"启用多单位"_s);
    m_multiUnitCheck->setObjectName(u"multiUnitCheck"_s);
    // The handler uses clicked, not toggled, so the programmatic setChecked in refreshUnitField
    // never reopens the dialog.
    connect(m_multiUnitCheck, &QCheckBox::clicked, this, [this](bool on) {
        m_multiUnit = on;
        refreshUnitField();
        if (on)
            openUnitDialog();
    });
    unitRow->addWidget(m_unitStack, 1);
    unitRow->addWidget(m_multiUnitCheck);
    m_form->addField(u"unit"_s, u"商品单位"_s, unitCell, {formrules::required(u"请选择商品单位"_s)});
    // The required rule checks the unit committed to m_goods, not the combo text, so text that was
    // typed but not accepted fails validation.
    m_form->setValueGetter(u"unit"_s, [this] { return m_goods.value(u"unit"_s).toString(); });

    auto *specCell = new QWidget;
    auto *specRow = new QHBoxLayout(specCell);
    specRow->setContentsMargins(0, 0, 0, 0);
    m_specStack = new QStackedWidget;
    m_spec = new QLineEdit;
    m_spec->setObjectName(u"goodsSpec"_s);
    m_spec->setPlaceholderText(u"请填写商品规格/属性"_s);
    m_specText = new QLineEdit;
    m_specText->setObjectName(u"specText"_s);
    m_specText->setReadOnly(true);
    m_specText->setPlaceholderText(u"商品单位/属性"_s);
    m_specText->installEventFilter(this);
    m_specStack->addWidget(m_spec);
    m_specStack->addWidget(m_specText);
    m_multiSpecCheck = new QCheckBox(u"启用多规格/属性"_s);
    m_multiSpecCheck->setObjectName(u"multiSpecCheck"_s);
    connect(m_multiSpecCheck, &QCheckBox::clicked, this, [this](bool on) {
        m_multiSpec = on;
        refreshSpecField();
        if (on)
            openSpecDialog();
    });
    specRow->addWidget(m_specStack, 1);
    specRow->addWidget(m_multiSpecCheck);
    m_form->addField(u"spec"_s, u"规格/属性"_s, specCell);

    m_category = new Cascader;
    m_category->setObjectName(u"goodsCategory"_s);
    m_category->setPlaceholderText(u"选择商品分类"_s);
    // Any category node can be chosen, not only the leaves.
    m_category->setAnyLevelSelectable(true);
    m_form->addField(u"cids"_s, u"商品分类"_s, m_category, {formrules::required(u"请选择商品分类"_s)});

    m_state = new QComboBox;
    m_state->setObjectName(u"goodsState"_s);
    m_state->setPlaceholderText(u"请选择启用状态"_s);
    for (const auto &entry : codes::baseStates())
        m_state->addItem(entry.value(u"name"_s).toString(), entry.value(u"value"_s).toVariant());
    m_form->addField(u"state"_s, u"启用商品"_s, m_state, {formrules::required(u"请选择启用状态"_s)});
    // When no state is chosen (index -1) the getter returns a null QVariant, so the required rule
    // fails.
    m_form->setValueGetter(
        u"state"_s, [this] { return m_state->currentIndex() < 0 ? QVariant() : m_state->currentData(); });

    m_remark = textArea(u"请填写商品备注"_s, 2, 300, u"goodsRemark"_s);
    m_form->addField(u"remark"_s, u"备注信息"_s, m_remark);
    m_form->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    base.body->addWidget(m_form);
    base.body->addStretch();
    column->addWidget(base.frame);
}

void GoodsCreate::buildAuxCard(QVBoxLayout *column)
{
    Panel aux = makePanel(u"辅助属性"_s, u"auxCard"_s);
    m_auxForm = new Form;
    m_auxForm->setObjectName(u"auxForm"_s);
    m_auxForm->setLabelWidth(80);

    m_brand = new RemoteSelect;
    m_brand->setObjectName(u"brandSelect"_s);
    m_brand->setLabelKey(u"brand_name"_s);
    m_brand->setPlaceholderText(u"请选择商品品牌"_s);
    m_brand->setSearchOnFocus(true);
    // The guard is captured instead of `this`, so a search that runs after the page is gone does
    // nothing.
    const QPointer<GoodsCreate> self(this);
    m_brand->setSearchFunction([self](const QString &keyword, RemoteSelect::Reply reply) {
        if (!self)
            return;
        self->m_ctx.gateway->dorvi(u"goods/listGoodsBrand"_s,
            {{u"pageSize"_s, 50}, {u"simple"_s, true}, {u"keyword"_s, keyword}}, self, [reply](const CallResult &r) {
                QList<QVariantMap> rows;
                for (const QJsonValue &v : r.dataArray())
                    rows.append(v.toObject().toVariantMap());
                if (r.ok)
                    reply(rows);
            });
    });
    // The name and the id arrive on separate signals and both go into m_goods; draft() copies them
    // from there, not from the widget.
    connect(m_brand, &RemoteSelect::recordChosen, this,
        [this](const QVariantMap &rec) { m_goods.insert(u"brand_name"_s, rec.value(u"brand_name"_s).toString()); });
    connect(m_brand, &RemoteSelect::chosen, this, [this](const QString &id) {
        m_goods.insert(u"brand_id"_s, id);
        // Clearing the selection (empty id) also blanks the stored name, so no stale name is saved
        // with an empty id.
        if (id.isEmpty())
            m_goods.insert(u"brand_name"_s, QString());
    });
    m_auxForm->addField(u"brand_id"_s, u"商品品牌"_s, m_brand);

    // The edit pointer is taken by reference so the member passed in is assigned. The returned
    // cell pairs the edit with a unit label such as "kg" or "天".
    auto suffixed = [this](QLineEdit *&edit, const QString &name, const QString &placeholder, const QString &suffix) {
        auto *cell = new QWidget;
        auto *h = new QHBoxLayout(cell);
        h->setContentsMargins(0, 0, 0, 0);
        edit = new QLineEdit;
        edit->setObjectName(name);
        edit->setPlaceholderText(placeholder);
        clipAmounts(edit);
        h->addWidget(edit, 1);
        h->addWidget(new QLabel(suffix));
        return cell;
    };
    m_auxForm->addField(u"weight"_s, u"商品重量"_s, suffixed(m_weight, u"goodsWeight"_s, u"请填写商品重量"_s, u"kg"_s));
    // Weight and warranty stay text here; draft() turns them into numbers, with blank becoming 0.
    m_auxForm->setValueGetter(u"weight"_s, [this] { return m_weight->text(); });
    m_auxForm->addField(
        u"warranty"_s, u"保 质 期"_s, suffixed(m_warranty, u"goodsWarranty"_s, u"请填写商品保质期"_s, u"天"_s));
    m_auxForm->setValueGetter(u"warranty"_s, [this] { return m_warranty->text(); });

    m_supplier = new AuxSelectSupplier(m_ctx);
    m_supplier->setObjectName(u"supplierSelect"_s);
    connect(m_supplier, &AuxSelectSupplier::change, this,
        [this](const QJsonObject &rec) { m_goods.insert(u"supplier_name"_s, rec.value(u"name"_s).toString()); });
    connect(m_supplier, &AuxSelectSupplier::input, this, [this](const QString &id) {
        m_goods.insert(u"supplier_id"_s, id);
        if (id.isEmpty())
            m_goods.insert(u"supplier_name"_s, QString());
    });
    m_auxForm->addField(u"supplier_id"_s, u"供 应 商"_s, m_supplier);

    m_producer = new QLineEdit;
    m_producer->setObjectName(u"goodsProducer"_s);
    m_producer->setPlaceholderText(u"请填写商品生产商"_s);
    m_auxForm->addField(u"producer"_s, u"生 产 商"_s, m_producer);
    aux.body->addWidget(m_auxForm);
    aux.frame->setMinimumWidth(340);
    column->addWidget(aux.frame);
}

// Presses on the two read-only summaries open their dialogs, and the event is still passed to the
// base class.
bool GoodsCreate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == m_unitText)
            openUnitDialog();
        else if (watched == m_specText)
            openSpecDialog();
    }
    return QWidget::eventFilter(watched, event);
}

void GoodsCreate::loadCategories()
{
    // A failed request leaves the cascader's options as they were.
    m_ctx.gateway->dorvi(u"goods/listCategoryAll"_s, {}, this, [this](const CallResult &r) {
        if (!r.ok)
            return;
        QList<QVariantMap> records;
        for (const QJsonValue &v : r.dataArray())
            records.append(v.toObject().toVariantMap());
        // The current value is read before the options are replaced and set again afterwards, so a
        // selection filled in by fillFields before the list arrived is reapplied.
        const QStringList value = m_category->value();
        // The flat records become a tree through `_id`/`pid` links, with `name` as the label.
        m_category->setOptions(buildTree(records, u"_id"_s, u"pid"_s, u"name"_s));
        m_category->setValue(value);
    });
}

void GoodsCreate::load(const QString &id)
{
    m_ctx.gateway->dorvi(u"goods/getInfo"_s, {{u"goodsId"_s, id}}, this, [this](const CallResult &r) {
        if (!r.ok)
            return;
        // The loaded record replaces the whole draft after passing through fromLoaded. The raw
        // answer is cached in the store, and `loaded` is emitted only after the widgets are
        // refilled.
        m_goods = fromLoaded(r.dataObject());
        m_ctx.store->goodsCache().storeGoods(r.dataObject());
        fillFields();
        Q_EMIT loaded();
    });
}

void GoodsCreate::fillFields()
{
    m_name->setText(m_goods.value(u"name"_s).toString());
    m_code->setText(m_goods.value(u"code"_s).toString());
    m_spec->setText(m_goods.value(u"spec"_s).toString());
    QStringList cids;
    for (const QJsonValue &v : m_goods.value(u"cids"_s).toArray())
        cids.append(v.toString());
    m_category->setValue(cids);
    // A state that is missing from the options makes findData return -1, which leaves the combo
    // empty.
    m_state->setCurrentIndex(m_state->findData(m_goods.value(u"state"_s).toVariant()));
    m_remark->setPlainText(m_goods.value(u"remark"_s).toString());
    m_desc->setPlainText(m_goods.value(u"desc"_s).toString());
    // Numeric values are shown through decimalOf; values that are not numbers are shown as their
    // string form.
    auto numberText = [](const QJsonValue &v) { return v.isDouble() ? decimalOf(v).toString() : v.toString(); };
    m_weight->setText(numberText(m_goods.value(u"weight"_s)));
    m_warranty->setText(numberText(m_goods.value(u"warranty"_s)));
    m_producer->setText(m_goods.value(u"producer"_s).toString());
    // The chosen brand and supplier show their names before any search.
    const QString brandId = m_goods.value(u"brand_id"_s).toString();
    if (!brandId.isEmpty())
        m_brand->setOptions(
            {QVariantMap{{u"_id"_s, brandId}, {u"brand_name"_s, m_goods.value(u"brand_name"_s).toString()}}});
    // An empty brand id clears the select.
    m_brand->setValue(brandId);
    m_supplier->setValue(m_goods.value(u"supplier_id"_s).toString());
    // The multi flags are derived from the draft before the refreshes, so the checkboxes and
    // stacks match the loaded record.
    m_multiUnit = hasMultipleUnits(m_goods);
    m_multiSpec = !m_goods.value(u"spec_list"_s).toArray().isEmpty();
    refreshUnitField();
    refreshSpecField();
    renderPrices();
    renderStock();
}

// Starts from m_goods, which already holds unit, brand, supplier, spec rows, prices and stock, and
// overlays only the fields whose widgets hold the truth.
QJsonObject GoodsCreate::draft() const
{
    QJsonObject g = m_goods;
    g.insert(u"name"_s, m_name->text());
    g.insert(u"code"_s, m_code->text());
    // The plain spec text is taken only in single-spec mode; with spec rows, or while multi-spec
    // is switched on, the draft keeps m_goods's spec.
    if (g.value(u"spec_list"_s).toArray().isEmpty() && !m_multiSpec)
        g.insert(u"spec"_s, m_spec->text());
    g.insert(u"cids"_s, QJsonArray::fromStringList(m_category->value()));
    // An unselected state is sent as JSON null rather than a number.
    g.insert(u"state"_s, m_state->currentIndex() < 0 ? QJsonValue() : QJsonValue::fromVariant(m_state->currentData()));
    g.insert(u"remark"_s, m_remark->toPlainText());
    g.insert(u"desc"_s, m_desc->toPlainText());
    g.insert(u"weight"_s, numberOrZero(m_weight->text()));
    g.insert(u"warranty"_s, numberOrZero(m_warranty->text()));
    g.insert(u"producer"_s, m_producer->text());
    return g;
}

void GoodsCreate::refreshUnitField()
{
    const QString unit = m_goods.value(u"unit"_s).toString();
    const QStringList names = m_ctx.store->dictionary().unitNames();
    {
        // The blocker keeps the rebuild of the item list from emitting the combo's change signals.
        const QSignalBlocker block(m_unitBox);
        m_unitBox->clear();
        m_unitBox->addItems(names);
        // A unit that is not in the store's list gives index -1, and setEditText still shows it in
        // the edit.
        m_unitBox->setCurrentIndex(int(names.indexOf(unit)));
        m_unitBox->setEditText(unit);
    }
    // Page 1 of the stack is the read-only summary. The checkbox is locked while the draft really
    // has several units, so it can only be turned off through the dialog.
    const bool multi = m_multiUnit || hasMultipleUnits(m_goods);
    m_unitStack->setCurrentIndex(multi ? 1 : 0);
    m_unitText->setText(unitText(unitRows(m_goods), m_goods.value(u"unit_desc"_s).toString()));
    m_multiUnitCheck->setChecked(multi);
    m_multiUnitCheck->setEnabled(!hasMultipleUnits(m_goods));
}

void GoodsCreate::refreshSpecField()
{
    const QJsonArray props = m_goods.value(u"spec_list"_s).toArray();
    // The spec field follows the same rule: a non-empty spec_list shows the summary and locks the
    // checkbox on.
    const bool multi = m_multiSpec || !props.isEmpty();
    m_specStack->setCurrentIndex(multi ? 1 : 0);
    m_specText->setText(propsText(props));
    m_spec->setText(m_goods.value(u"spec"_s).toString());
    m_multiSpecCheck->setChecked(multi);
    m_multiSpecCheck->setEnabled(props.isEmpty());
}

void GoodsCreate::setBaseUnit(const QString &unit)
{
    // Choosing the unit already in the draft does nothing, so neither the unit field nor the price
    // grid is rebuilt.
    if (unit == m_goods.value(u"unit"_s).toString())
        return;
    goodsdraft::setBaseUnit(m_goods, unit);
    refreshUnitField();
    renderPrices();
}

void GoodsCreate::openUnitDialog()
{
    // The dialog gets the store's unit names, the base unit and the current extra-unit lines. A
    // new dialog is made for each opening and deletes itself when closed.
    auto *dialog = new GoodsMultiUnitDialog(m_ctx.store->dictionary().unitNames(), m_goods.value(u"unit"_s).toString(),
        unitLinesOf(unitRows(m_goods)), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QDialog::accepted, this, [this, dialog] { applyUnits(dialog->result()); });
    // On cancel the flag is recomputed from the draft, so a checkbox ticked just now goes back off
    // when no extra units exist.
    connect(dialog, &QDialog::rejected, this, [this] {
        m_multiUnit = hasMultipleUnits(m_goods);
        refreshUnitField();
    });
    // open() shows the dialog window-modally and returns at once; the result comes through
    // accepted or rejected.
    dialog->open();
}

void GoodsCreate::applyUnits(const UnitDialogResult &units)
{
    goodsdraft::applyUnits(m_goods, units);
    // Units change the price rows per unit and the opening-stock rows, so both grids are rebuilt
    // after the unit field.
    m_multiUnit = hasMultipleUnits(m_goods);
    refreshUnitField();
    renderPrices();
    renderStock();
}

void GoodsCreate::openSpecDialog()
{
    // The drawer starts from the current spec rows; its submitted signal leads to applyProps.
    m_specDialog->open(m_goods.value(u"spec_list"_s).toArray());
}

void GoodsCreate::applyProps(const QJsonArray &props)
{
    goodsdraft::applyProps(m_goods, props);
    m_multiSpec = !m_goods.value(u"spec_list"_s).toArray().isEmpty();
    // Opening stock: a fresh row set for the active warehouse, earlier rows of
    // other warehouses kept.
    if (m_openingOn && !m_activeWarehouse.isEmpty()) {
        // Rows of the active warehouse are dropped and generated again for the new SKUs, while
        // other warehouses' rows are kept as entered.
        QJsonArray stock;
        for (const QJsonValue &v : m_goods.value(u"stock_datas"_s).toArray())
            if (v.toObject().value(u"warehouse_id"_s).toString() != m_activeWarehouse)
                stock.append(v);
        for (const QJsonValue &v : openingRows(m_goods, m_activeWarehouse))
            stock.append(v);
        m_goods.insert(u"stock_datas"_s, stock);
    }
    refreshSpecField();
    renderPrices();
    renderStock();
}

void GoodsCreate::setUnitPriceEnabled(const QString &unit, bool on)
{
    // The scale comes from the row of that unit and defaults to 1. For example, a unit row with
    // scale 12 passes 12 to enableUnitPrices.
    Decimal scale(1);
    QJsonArray units = m_goods.value(u"unit_list"_s).toArray();
    for (int i = 0; i < units.size(); ++i) {
        QJsonObject row = units.at(i).toObject();
        if (row.value(u"unit"_s).toString() != unit)
            continue;
        scale = decimalOf(row.value(u"scale"_s));
        // Every row with that unit is flagged; if several match, the last one supplies the scale.
        row.insert(u"enablePriceSet"_s, on);
        units.replace(i, row);
    }
    m_goods.insert(u"unit_list"_s, units);
    if (on)
        enableUnitPrices(m_goods, unit, scale);
    else
        disableUnitPrices(m_goods, unit);
    renderPrices();
}

void GoodsCreate::setPrice(int skuIndex, const QString &field, const QString &text)
{
    QJsonArray skus = m_goods.value(u"sku_datas"_s).toArray();
    // An index outside sku_datas is ignored.
    if (skuIndex < 0 || skuIndex >= skus.size())
        return;
    QJsonObject row = skus.at(skuIndex).toObject();
    // Input is clipped and formatted before storing. The grid is not rebuilt here; the edit's own
    // handler shows the stored value.
    row.insert(field, formatAmount(clipAmountInput(text)));
    skus.replace(skuIndex, row);
    m_goods.insert(u"sku_datas"_s, skus);
}

void GoodsCreate::bulkPrice(const QString &unit, const QString &field, const QString &yuan)
{
    // A bulk value changes many rows of one unit, so the whole grid is rebuilt.
    setUnitPrice(m_goods, unit, field, yuan);
    renderPrices();
}

void GoodsCreate::renderPrices()
{
    // Old widgets are removed with deleteLater, not delete, because this can run from a signal of
    // a widget inside the grid.
    while (QLayoutItem *item = m_priceBox->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const QJsonArray units = unitRows(m_goods);
    // Unit headings and custom-price switches appear only when there is more than one unit row.
    const bool several = units.size() > 1;
    const bool withProps = !m_goods.value(u"spec_list"_s).toArray().isEmpty();
    const QString base = m_goods.value(u"unit"_s).toString();
    // Before any base unit is chosen the first row's unit stands for it.
    QList<QJsonObject> sections;
    if (units.isEmpty())
        sections.append(
            QJsonObject{{u"unit"_s, m_goods.value(u"sku_datas"_s).toArray().first().toObject().value(u"unit"_s)}});
    for (const QJsonValue &v : units)
        sections.append(v.toObject());

    // These four lists follow the order of priceFields(): titles, placeholders and tooltips are
    // indexed by the same f.
    static const QStringList titles{u"批发价(元)"_s, u"零售价(元)"_s, u"进货价(元)"_s, u"最低售价(元)"_s};
    static const QStringList placeholders{u"填写批发价"_s, u"填写市场价"_s, u"填写进货价"_s, u"最低售价"_s};
    static const QStringList tips{QString(), QString(), u"用于进货时价格参考、还有商品成本核算, 仅内部可见"_s,
        u"设置商品的最低销售价，当销售订单实际销售价低于最低售价时，订单将不允许保存。设置为0元时表示不限制。"_s};
    auto *focusFilter = new SelectOnFocus(m_priceHost);
    for (int s = 0; s < sections.size(); ++s) {
        const QJsonObject unitRow = sections.at(s);
        const QString unit = unitRow.value(u"unit"_s).toString();
        // The first section is the base unit. It never has a switch and always shows its grid;
        // other units show a grid only when their own SKU rows exist.
        const bool isBase = s == 0;
        auto *section = new QWidget;
        section->setObjectName(u"priceSection_"_s + unit);
        auto *sv = new QVBoxLayout(section);
        sv->setContentsMargins(0, 4, 0, 8);
        if (several) {
            auto *head = new QHBoxLayout;
            head->addWidget(new QLabel(u"单位："_s + unit + unitRow.value(u"unit_desc"_s).toString()));
            if (!isBase) {
                auto *sw = new QCheckBox(u"开启自定义价格"_s);
                sw->setObjectName(u"unitPriceSwitch"_s);
                sw->setToolTip(
                    u"1.开启后将按用户自定义的价格进行计价核算。2.关闭后单品价格将按基本单位价格乘以换算比例进行计价核算。"_s);
                // The switch starts on when the unit already has its own SKU price rows.
                sw->setChecked(!skuRowsOfUnit(m_goods, unit).isEmpty());
                // The change is queued because setUnitPriceEnabled rebuilds the grid and would
                // delete this checkbox while its toggled signal is still running.
                connect(sw, &QCheckBox::toggled, this, [this, unit](bool on) {
                    QMetaObject::invokeMethod(
                        this, [this, unit, on] { setUnitPriceEnabled(unit, on); }, Qt::QueuedConnection);
                });
                head->addWidget(sw);
            }
            head->addStretch();
            sv->addLayout(head);
        }
        const QList<int> rows = skuRowsOfUnit(m_goods, isBase && units.isEmpty() ? unit : unit);
        // A unit without custom prices keeps only its heading with the switch.
        if (!isBase && rows.isEmpty()) {
            m_priceBox->addWidget(section);
            continue;
        }
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(8);
        int col = 0;
        // With spec rows, each price row is preceded by its number and SKU name.
        if (withProps) {
            grid->addWidget(new QLabel(u"#"_s), 0, col++);
            grid->addWidget(new QLabel(u"单品名"_s), 0, col++);
        }
        const int firstPriceCol = col;
        for (int f = 0; f < 4; ++f) {
            auto *head = new QWidget;
            auto *h = new QHBoxLayout(head);
            h->setContentsMargins(0, 0, 0, 0);
            auto *label = new QLabel(titles.at(f));
            label->setToolTip(tips.at(f));
            auto *bulk = new QPushButton(u"批量"_s);
            bulk->setObjectName(u"bulk_"_s + priceFields().at(f));
            WidgetKit::setButtonType(bulk, u"text"_s);
            const QString field = priceFields().at(f);
            connect(bulk, &QPushButton::clicked, this, [this, unit, field] {
                PromptBox::Options o;
                o.title = u"批量设置"_s;
                o.message = u"请输入价格（单位：元）"_s;
                o.placeholder = u"请填写"_s;
                o.validator = [](const QString &t) { return checkBulkPrice(t); };
                // A guard is captured because the answer comes back later, after the dialog; if
                // the page is gone by then, it is ignored.
                const QPointer<GoodsCreate> self(this);
                PromptBox::ask(this, o, [self, unit, field](std::optional<QString> v) {
                    if (self && v)
                        self->bulkPrice(unit, field, *v);
                });
            });
            h->addWidget(label);
            h->addWidget(bulk);
            h->addStretch();
            grid->addWidget(head, 0, firstPriceCol + f);
        }
        const QJsonArray skus = m_goods.value(u"sku_datas"_s).toArray();
        for (int r = 0; r < rows.size(); ++r) {
            // The index points into sku_datas, not into this grid. It names the edit and is what
            // setPrice updates.
            const int index = rows.at(r);
            const QJsonObject sku = skus.at(index).toObject();
            col = 0;
            if (withProps) {
                grid->addWidget(new QLabel(QString::number(r + 1)), r + 1, col++);
                grid->addWidget(new QLabel(sku.value(u"name"_s).toString()), r + 1, col++);
            }
            for (int f = 0; f < 4; ++f) {
                const QString field = priceFields().at(f);
                auto *edit = new QLineEdit(sku.value(field).toString());
                edit->setObjectName(u"price_%1_%2"_s.arg(index).arg(field));
                edit->setPlaceholderText(placeholders.at(f));
                clipAmounts(edit);
                edit->installEventFilter(focusFilter);
                // After the value is stored, the edit is refilled from the draft so it shows the
                // normalized amount, not the raw typing.
                connect(edit, &QLineEdit::editingFinished, this, [this, index, field, edit] {
                    setPrice(index, field, edit->text());
                    edit->setText(m_goods.value(u"sku_datas"_s).toArray().at(index).toObject().value(field).toString());
                });
                grid->addWidget(edit, r + 1, firstPriceCol + f);
            }
        }
        sv->addLayout(grid);
        m_priceBox->addWidget(section);
    }
}

void GoodsCreate::setOpeningStock(bool on)
{
    // Repeated calls with the same state do nothing, which also stops the setChecked below from
    // re-entering.
    if (m_openingOn == on)
        return;
    m_openingOn = on;
    {
        const QSignalBlocker block(m_openingSwitch);
        m_openingSwitch->setChecked(on);
    }
    if (!on) {
        // Switching off throws away all entered opening stock and forgets the active warehouse.
        m_goods.insert(u"stock_datas"_s, QJsonArray());
        m_activeWarehouse.clear();
        renderStock();
        return;
    }
    // Switching on starts with no rows; they are made per warehouse once the warehouse list
    // arrives.
    m_goods.insert(u"stock_datas"_s, QJsonArray());
    m_ctx.gateway->dorvi(
        u"stock/listWarehouse"_s, {{u"pageSize"_s, 20}, {u"simple"_s, true}}, this, [this](const CallResult &r) {
            // An answer that arrives after the switch was turned off again, or that failed, is
            // ignored.
            if (!r.ok || !m_openingOn)
                return;
            m_warehouses = r.dataArray();
            // The first warehouse becomes active; with no warehouses only the note and headers are
            // rendered. warehousesLoaded is emitted in both cases.
            if (!m_warehouses.isEmpty())
                activateWarehouse(m_warehouses.first().toObject().value(u"_id"_s).toString());
            else
                renderStock();
            Q_EMIT warehousesLoaded();
        });
}

void GoodsCreate::activateWarehouse(const QString &warehouseId)
{
    m_activeWarehouse = warehouseId;
    // Rows are generated only the first time a warehouse is opened, so values entered there
    // survive switching back and forth.
    if (activeStockIndexes().isEmpty()) {
        QJsonArray stock = m_goods.value(u"stock_datas"_s).toArray();
        for (const QJsonValue &v : openingRows(m_goods, warehouseId))
            stock.append(v);
        m_goods.insert(u"stock_datas"_s, stock);
    }
    renderStock();
}

// Returns the positions in stock_datas that belong to the active warehouse, in array order; with
// no active warehouse only rows with an empty warehouse id match.
QList<int> GoodsCreate::activeStockIndexes() const
{
    QList<int> out;
    const QJsonArray stock = m_goods.value(u"stock_datas"_s).toArray();
    for (int i = 0; i < stock.size(); ++i)
        if (stock.at(i).toObject().value(u"warehouse_id"_s).toString() == m_activeWarehouse)
            out.append(i);
    return out;
}

QJsonArray GoodsCreate::activeStockRows() const
{
    QJsonArray out;
    const QJsonArray stock = m_goods.value(u"stock_datas"_s).toArray();
    for (int i : activeStockIndexes())
        out.append(stock.at(i));
    return out;
}

void GoodsCreate::setStockValue(int rowIndex, StockField field, const QString &text)
{
    QJsonArray stock = m_goods.value(u"stock_datas"_s).toArray();
    if (rowIndex < 0 || rowIndex >= stock.size())
        return;
    QJsonObject row = stock.at(rowIndex).toObject();
    // The key order matches StockField's values, so int(field) picks the column: 0 is quantity, 1
    // cost price, 2 total amount.
    static const QStringList keys{u"stock_num"_s, u"cost_price"_s, u"cost_amount"_s};
    row.insert(keys.at(int(field)), clipAmountInput(text));
    // The other two columns are recomputed from the changed one before the row is written back.
    recomputeStockRow(row, field);
    stock.replace(rowIndex, row);
    m_goods.insert(u"stock_datas"_s, stock);
}

void GoodsCreate::bulkStock(StockField field, const QString &value)
{
    static const QStringList keys{u"stock_num"_s, u"cost_price"_s, u"cost_amount"_s};
    QJsonArray stock = m_goods.value(u"stock_datas"_s).toArray();
    const QList<int> active = activeStockIndexes();
    for (int i = 0; i < stock.size(); ++i) {
        QJsonObject row = stock.at(i).toObject();
        // Only rows of the active warehouse take the value; quantities are stored as typed and
        // amounts are formatted.
        if (active.contains(i))
            row.insert(keys.at(int(field)), field == StockField::Quantity ? value : formatAmount(value));
        // Every warehouse's rows follow the column that was set.
        recomputeStockRow(row, field);
        stock.replace(i, row);
    }
    m_goods.insert(u"stock_datas"_s, stock);
    renderStock();
}

void GoodsCreate::renderStock()
{
    while (QLayoutItem *item = m_stockBox->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // With opening stock off the panel stays empty apart from the switch.
    if (!m_openingOn)
        return;
    auto *note = new QLabel(
        u"注：该功能仅在初次设置库存时生效，如果库存商品已存在，则本次设置的库存数据不会生效。请谨慎填写！"_s);
    note->setObjectName(u"stockNote"_s);
    note->setWordWrap(true);
    m_stockBox->addWidget(note);
    auto *buttons = new QWidget;
    auto *bh = new QHBoxLayout(buttons);
    bh->setContentsMargins(0, 0, 0, 0);
    for (const QJsonValue &v : m_warehouses) {
        const QJsonObject w = v.toObject();
        const QString id = w.value(u"_id"_s).toString();
        auto *b = new QPushButton(w.value(u"name"_s).toString());
        b->setObjectName(u"warehouse_"_s + id);
        // The active warehouse's button is marked as primary.
        if (id == m_activeWarehouse)
            WidgetKit::setButtonType(b, u"primary"_s);
        // The activation is queued because it rebuilds this panel and deletes the clicked button.
        connect(b, &QPushButton::clicked, this, [this, id] {
            QMetaObject::invokeMethod(
                this, [this, id] { activateWarehouse(id); }, Qt::QueuedConnection);
        });
        bh->addWidget(b);
    }
    bh->addStretch();
    m_stockBox->addWidget(buttons);

    const bool withProps = !m_goods.value(u"spec_list"_s).toArray().isEmpty();
    auto *table = new QWidget;
    table->setObjectName(u"stockTable"_s);
    auto *grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    int col = 0;
    if (withProps) {
        grid->addWidget(new QLabel(u"#"_s), 0, col++);
        grid->addWidget(new QLabel(u"单品名"_s), 0, col++);
    }
    const int first = col;
    static const QStringList titles{u"期初库存量"_s, u"期初成本价"_s, u"期初总金额"_s};
    static const QStringList placeholders{u"填写期初库存量"_s, u"填写期初成本价"_s, u"填写期初总金额"_s};
    static const QStringList keys{u"stock_num"_s, u"cost_price"_s, u"cost_amount"_s};
    for (int f = 0; f < 3; ++f) {
        auto *head = new QWidget;
        auto *h = new QHBoxLayout(head);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new QLabel(titles.at(f)));
        auto *bulk = new QPushButton(u"批量"_s);
        bulk->setObjectName(u"stockBulk_"_s + keys.at(f));
        WidgetKit::setButtonType(bulk, u"text"_s);
        connect(bulk, &QPushButton::clicked, this, [this, f] {
            PromptBox::Options o;
            o.title = u"批量设置"_s;
            o.placeholder = u"请填写"_s;
            // The first column asks for a quantity; the other two ask for an amount.
            o.message = f == 0 ? u"请输入期初库存量"_s : u"请输入期初金额"_s;
            const QString error = f == 0 ? u"价格不正确"_s : u"金额不正确"_s;
            // The prompt blocks OK while checkBulkPrice reports a problem, and shows this page's
            // own message instead of the checker's text.
            o.validator = [error](const QString &t) -> std::optional<QString> {
                if (checkBulkPrice(t))
                    return error;
                return std::nullopt;
            };
            const QPointer<GoodsCreate> self(this);
            PromptBox::ask(this, o, [self, f](std::optional<QString> v) {
                if (self && v)
                    self->bulkStock(StockField(f), *v);
            });
        });
        h->addWidget(bulk);
        h->addStretch();
        grid->addWidget(head, 0, first + f);
    }
    const QJsonArray stock = m_goods.value(u"stock_datas"_s).toArray();
    const QList<int> active = activeStockIndexes();
    for (int r = 0; r < active.size(); ++r) {
        const int index = active.at(r);
        const QJsonObject row = stock.at(index).toObject();
        col = 0;
        if (withProps) {
            grid->addWidget(new QLabel(QString::number(r + 1)), r + 1, col++);
            grid->addWidget(new QLabel(row.value(u"name"_s).toString()), r + 1, col++);
        }
        QList<QLineEdit *> edits;
        for (int f = 0; f < 3; ++f) {
            const QJsonValue value = row.value(keys.at(f));
            // Numbers are shown through decimalOf; stored text is shown as is.
            auto *edit = new QLineEdit(value.isDouble() ? decimalOf(value).toString() : value.toString());
            edit->setObjectName(u"stock_%1_%2"_s.arg(index).arg(keys.at(f)));
            edit->setPlaceholderText(placeholders.at(f));
            clipAmounts(edit);
            grid->addWidget(edit, r + 1, first + f);
            edits.append(edit);
        }
        // The handlers are connected only after all three edits exist, because a change in one
        // column recomputes the other two and every edit of the row is refreshed from the stored
        // row.
        for (int f = 0; f < 3; ++f) {
            connect(edits.at(f), &QLineEdit::editingFinished, this, [this, index, f, edits] {
                setStockValue(index, StockField(f), edits.at(f)->text());
                const QJsonObject now = m_goods.value(u"stock_datas"_s).toArray().at(index).toObject();
                for (int k = 0; k < 3; ++k) {
                    const QJsonValue v = now.value(keys.at(k));
                    edits.at(k)->setText(v.isDouble() ? decimalOf(v).toString() : v.toString());
                }
            });
        }
    }
    m_stockBox->addWidget(table);
}

void GoodsCreate::save()
{
    // Only the base form is validated here; any other problem comes back from toSaveRecord as an
    // error text.
    if (!m_form->validate())
        return;
    // toSaveRecord receives the mode, the route's id and whether opening stock is on, and returns
    // either a record to post or an error.
    const SaveRecord out = toSaveRecord(draft(), m_mode, m_goodsId, m_openingOn);
    if (!out.error.isEmpty()) {
        Toast::error(m_ctx.window, out.error);
        return;
    }
    // The button is disabled until the answer arrives, whatever the outcome, so a second click
    // cannot post twice.
    m_saveButton->setEnabled(false);
    m_ctx.gateway->dorvi(u"goods/saveGoods"_s, out.record, this, [this](const CallResult &r) {
        m_saveButton->setEnabled(true);
        // saveFinished is emitted for failures as well, before any navigation.
        Q_EMIT saveFinished(r.ok);
        if (!r.ok)
            return;
        Toast::success(m_ctx.window, u"保存成功"_s);
        // The editor's tab goes; the list comes (not a step back in history).
        TagsViewStore &tags = m_ctx.store->tagsView();
        // The editor's tab is found by the current route's path and closed before going to the
        // goods list.
        if (const View *tab = tags.findVisited(m_ctx.router->currentRoute().path))
            tags.delVisitedView(*tab);
        toPage(m_ctx, u"/goods/goods-list"_s);
    });
}

void GoodsCreate::reset()
{
    m_name->clear();
    m_code->clear();
    m_category->setValue({});
    // Reset picks the state option whose value is 1.
    m_state->setCurrentIndex(m_state->findData(1));
    m_remark->clear();
    m_brand->setValue({});
    m_supplier->setValue({});
    m_weight->clear();
    m_warranty->clear();
    m_producer->clear();
    // The brand and supplier ids and names live in m_goods and draft() reads them from there, so
    // clearing the widgets alone would still save them.
    for (const QString &k : {u"brand_id"_s, u"brand_name"_s, u"supplier_id"_s, u"supplier_name"_s})
        m_goods.insert(k, QString());
    // Units, specs, prices and opening stock are left as they are; only the two forms' validation
    // messages are cleared.
    m_form->clearValidate();
    m_auxForm->clearValidate();
}

} // namespace mercavo
