/*
 * Drives the SKU chooser. open() resets the goods, the callbacks and the collected list, then
 * takes the starting choice from skuchoice. render() then rebuilds the whole body from m_goods and
 * m_choice. Each unit or value button queues a call to chooseUnit or chooseValue; these let
 * skuchoice update m_choice, log any error it returns and render again. add() appends the current
 * choice's record to m_collected once whenCounts accepts it, and confirmChoice() hands either the
 * collected records or the single current record to the confirm callback. The button row exists
 * only when setEnableOk(true) was called before render() runs.
 */
#include "client/pickers/auxgoodsskudialog.h"

#include "client/base/formatting.h"
#include "client/kit/messagebox.h"
#include "client/kit/toast.h"
#include "client/kit/widgetkit.h"
#include "client/state/store.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

AuxGoodsSkuDialog::AuxGoodsSkuDialog(AppContext &ctx, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
{
    setObjectName(u"auxGoodsSkuDialog"_s);
    setWindowTitle(u"选择单品"_s);
    setFixedWidth(500);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    auto *v = new QVBoxLayout(this);
    // Everything render() builds goes into this body, so setStyles can style just the body and
    // render can empty m_bodyLayout without touching the dialog's own layout.
    m_body = new QWidget;
    m_body->setObjectName(u"skuBody"_s);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_body);
}

void AuxGoodsSkuDialog::setStyles(const QString &styleSheet)
{
    m_body->setStyleSheet(styleSheet);
}

void AuxGoodsSkuDialog::open(
    const QJsonObject &goods, Confirm confirm, std::function<void()> cancel, const InitOpts &initOpts)
{
    // Each open starts from scratch: collected records and callbacks from an earlier open do not
    // carry over.
    m_goods = skuchoice::prepareGoods(goods);
    m_confirm = std::move(confirm);
    m_cancel = std::move(cancel);
    m_collected = {};
    QString error;
    m_choice = skuchoice::initialChoice(m_goods, initOpts.unit, initOpts.skus, &error);
    // An empty error string means initialChoice reported nothing, so nothing is logged.
    logError(error.isEmpty() ? std::nullopt : std::optional<QString>(error));
    render();
    // Centres the dialog across the parent's window, a tenth of its height down; with the window
    // at x 100, width 1200, the fixed 500-wide dialog lands at x 100 + (1200 − 500) / 2 = 450.
    if (QWidget *w = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect area = w->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + area.height() / 10);
    }
    show();
    raise();
}

QString AuxGoodsSkuDialog::priceText() const
{
    // The choice's price under the main price field ("price" or "bid_price"), turned into text by
    // cent2yuan and prefixed with the yuan sign.
    return u"¥"_s + cent2yuan(m_choice.priceOf(m_mainPrice));
}

void AuxGoodsSkuDialog::logError(const std::optional<QString> &error)
{
    // The anomaly is recorded, not shown: the choice keeps what it had.
    if (error)
        m_ctx.store->errorLog().addErrorLog({*error, QString(), u"AuxGoodsSkuDialog"_s, u"price"_s, QString()});
}

void AuxGoodsSkuDialog::chooseUnit(const QString &unit)
{
    // skuchoice changes m_choice in place and returns an optional error; render follows so the
    // checked and enabled buttons match the new choice.
    logError(skuchoice::chooseUnit(m_goods, m_choice, unit));
    render();
}

void AuxGoodsSkuDialog::chooseValue(int prop, const QString &value)
{
    logError(skuchoice::toggleValue(m_goods, m_choice, prop, value));
    render();
}

void AuxGoodsSkuDialog::render()
{
    // Widgets are released with deleteLater because render can run from inside a button's own
    // clicked handler (add, dropLast). Nested layouts such as the head and button rows are emptied
    // one level deep, then deleted as the item itself.
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        else if (QLayout *l = item->layout()) {
            while (QLayoutItem *inner = l->takeAt(0)) {
                if (QWidget *iw = inner->widget())
                    iw->deleteLater();
                delete inner;
            }
        }
        delete item;
    }
    auto *head = new QHBoxLayout;
    auto *picture = new QLabel;
    picture->setObjectName(u"skuPicture"_s);
    picture->setFixedSize(60, 60);
    picture->setFrameShape(QFrame::StyledPanel);
    // The tooltip carries the image path, or a fixed placeholder path when the goods has none.
    picture->setToolTip(m_goods.value(u"img"_s).toString().isEmpty() ? u"/static/img/img-empty.png"_s
                                                                     : m_goods.value(u"img"_s).toString());
    auto *name = new QLabel(m_goods.value(u"name"_s).toString());
    name->setObjectName(u"skuGoodsName"_s);
    name->setWordWrap(true);
    head->addWidget(picture);
    head->addWidget(name, 1);
    m_bodyLayout->addLayout(head);

    // Adds a bold title and a row widget under it, and returns the row's layout for that block's
    // buttons.
    auto block = [this](const QString &title) {
        auto *label = new QLabel(title);
        QFont f = label->font();
        f.setBold(true);
        label->setFont(f);
        m_bodyLayout->addWidget(label);
        auto *row = new QWidget;
        auto *flow = new QHBoxLayout(row);
        flow->setContentsMargins(0, 0, 0, 0);
        m_bodyLayout->addWidget(row);
        return flow;
    };
    // The unit block, and later the chosen-unit line, appear only when the goods has several
    // units.
    const bool severalUnits = skuchoice::hasMultipleUnits(m_goods);
    if (severalUnits) {
        QHBoxLayout *flow = block(u"单位"_s);
        for (const QJsonValue &v : skuchoice::unitsOf(m_goods)) {
            const QJsonObject unit = v.toObject();
            const QString u = unit.value(u"unit"_s).toString();
            auto *b = new QPushButton(u + unit.value(u"unit_desc"_s).toString());
            b->setObjectName(u"unit_"_s + u);
            b->setCheckable(true);
            b->setChecked(u == m_choice.unit);
            if (b->isChecked())
                WidgetKit::setButtonType(b, u"primary"_s);
            // The click is queued so that chooseUnit's render, which deletes this very button,
            // runs after the click handling has returned.
            connect(b, &QPushButton::clicked, this, [this, u] {
                QMetaObject::invokeMethod(
                    this, [this, u] { chooseUnit(u); }, Qt::QueuedConnection);
            });
            flow->addWidget(b);
        }
        flow->addStretch();
    }
    const QJsonArray props = skuchoice::propsOf(m_goods);
    for (int k = 0; k < props.size(); ++k) {
        const QJsonObject prop = props.at(k).toObject();
        QHBoxLayout *flow = block(prop.value(u"name"_s).toString());
        for (const QJsonValue &v : prop.value(u"values"_s).toArray()) {
            const QString value = v.toString();
            auto *b = new QPushButton(value);
            // Names carry the property index and the value, e.g. "value_1_L" for value L of the
            // second property.
            b->setObjectName(u"value_%1_%2"_s.arg(k).arg(value));
            b->setCheckable(true);
            // The index guard keeps a choice with fewer entries than properties from reading past
            // its end.
            b->setChecked(k < m_choice.skus.size() && m_choice.skus.at(k) == value);
            if (b->isChecked())
                WidgetKit::setButtonType(b, u"primary"_s);
            // A value that skuchoice rules unavailable alongside the other chosen values is
            // disabled, not hidden.
            b->setEnabled(skuchoice::isAvailable(m_goods, m_choice.skus, k, value));
            connect(b, &QPushButton::clicked, this, [this, k, value] {
                QMetaObject::invokeMethod(
                    this, [this, k, value] { chooseValue(k, value); }, Qt::QueuedConnection);
            });
            flow->addWidget(b);
        }
        flow->addStretch();
    }
    if (severalUnits) {
        auto *l = new QLabel(u"已选单位："_s + m_choice.unit);
        l->setObjectName(u"chosenUnit"_s);
        m_bodyLayout->addWidget(l);
    }
    if (!props.isEmpty()) {
        auto *l = new QLabel(u"已选规格："_s + m_choice.chosenValues().join(u" / "_s));
        l->setObjectName(u"chosenSpec"_s);
        m_bodyLayout->addWidget(l);
    }
    auto *price = new QLabel(priceText());
    price->setObjectName(u"skuPrice"_s);
    QFont pf = price->font();
    pf.setPixelSize(20);
    price->setFont(pf);
    m_bodyLayout->addWidget(price);

    // Without setEnableOk(true) the chooser only displays; no add, cancel or confirm buttons.
    if (!m_enableOk)
        return;
    auto *buttons = new QHBoxLayout;
    // "加入" shows once the choice matches a SKU or something is already collected; after two adds
    // it reads "加入 (2)", and "－" appears beside it.
    if (m_choice.matched || !m_collected.isEmpty()) {
        auto *addButton = new QPushButton(m_collected.isEmpty() ? u"加入"_s : u"加入 (%1)"_s.arg(m_collected.size()));
        addButton->setObjectName(u"skuAdd"_s);
        connect(addButton, &QPushButton::clicked, this, &AuxGoodsSkuDialog::add);
        buttons->addWidget(addButton);
        if (!m_collected.isEmpty()) {
            auto *minus = new QPushButton(u"－"_s);
            minus->setObjectName(u"skuMinus"_s);
            connect(minus, &QPushButton::clicked, this, &AuxGoodsSkuDialog::dropLast);
            buttons->addWidget(minus);
        }
    }
    buttons->addStretch();
    auto *cancel = new QPushButton(u"取消"_s);
    cancel->setObjectName(u"skuCancel"_s);
    connect(cancel, &QPushButton::clicked, this, &AuxGoodsSkuDialog::cancelChoice);
    auto *ok = new QPushButton(u"确认选择"_s);
    ok->setObjectName(u"skuConfirm"_s);
    WidgetKit::setButtonType(ok, u"primary"_s);
    connect(ok, &QPushButton::clicked, this, &AuxGoodsSkuDialog::confirmChoice);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    m_bodyLayout->addLayout(buttons);
}

bool AuxGoodsSkuDialog::whenCounts(std::function<void()> then, bool closeFirst)
{
    switch (skuchoice::check(m_choice)) {
    case skuchoice::Check::Refused:
        Toast::error(m_ctx.window, u"请选择单位及规格"_s);
        return false;
    case skuchoice::Check::Counts:
        // With closeFirst the dialog is hidden before `then` runs, so the confirm callback sees it
        // closed; add passes false to stay open for more choices.
        if (closeFirst)
            hide();
        then();
        return true;
    case skuchoice::Check::NeedsConfirm: {
        if (closeFirst)
            hide();
        // The confirm box answers later; the guard drops the answer if the dialog was destroyed
        // meanwhile, and `then` runs only on yes.
        const QPointer<AuxGoodsSkuDialog> self(this);
        ConfirmBox::ask(m_ctx.window ? m_ctx.window : this, u"该单品缺失，确定要选择？"_s, [self, then](bool yes) {
            if (self && yes)
                then();
        });
        return true;
    }
    }
    // Reached only for a check result outside the three cases above.
    return false;
}

void AuxGoodsSkuDialog::add()
{
    // The record is taken at click time, so a later "yes" from the confirm box appends the choice
    // as it was when clicked.
    const QJsonObject record = m_choice.toRecord();
    whenCounts(
        [this, record] {
            m_collected.append(record);
            render();
        },
        false);
}

void AuxGoodsSkuDialog::dropLast()
{
    // Dropping from an empty list just re-renders.
    if (!m_collected.isEmpty())
        m_collected.removeLast();
    render();
}

void AuxGoodsSkuDialog::confirmChoice()
{
    // Once anything is collected, confirming sends only the collected records; the current,
    // uncollected choice is not checked or added.
    if (!m_collected.isEmpty()) {
        hide();
        if (m_confirm)
            m_confirm(m_collected);
        return;
    }
    const QJsonObject record = m_choice.toRecord();
    // The callback and record are captured by value, so the deferred answer of the confirm box
    // does not read members.
    const Confirm confirm = m_confirm;
    whenCounts(
        [confirm, record] {
            if (confirm)
                confirm(QJsonArray{record});
        },
        true);
}

void AuxGoodsSkuDialog::cancelChoice()
{
    // Hidden first, then the cancel callback, if any, is told.
    hide();
    if (m_cancel)
        m_cancel();
}

} // namespace mercavo
