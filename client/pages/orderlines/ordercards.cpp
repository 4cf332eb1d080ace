/*
 * Builds two cards for the order entry pages. OrderMoneyCard edits an OrderMoney that the page
 * owns, held by reference. Typing stores raw text in it, leaving the discount box pulls the line
 * editor's totals through the summary callback, and the fee recomputes on each keystroke.
 * showMoney then writes the record back into the boxes and the figure line. detach must run before
 * that money is destroyed. RemarkCard cuts its text at a limit, updates a counter and emits
 * changed.
 */
#include "client/pages/orderlines/ordercards.h"

#include "client/kit/amountfilter.h"
#include "client/kit/palette.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

// A 200-pixel box. Only editable boxes get keepAmount, since the total box is written by showMoney
// alone.
QLineEdit *amountInput(const QString &name, const QString &placeholder, bool readOnly = false)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    edit->setFixedWidth(200);
    edit->setReadOnly(readOnly);
    if (!readOnly)
        keepAmount(edit);
    return edit;
}

// Puts the box before a "元" label, and the stretch keeps both at the left of the form cell.
QWidget *withSuffix(QLineEdit *edit)
{
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(edit);
    l->addWidget(new QLabel(u"元"_s));
    l->addStretch();
    return w;
}

} // namespace

OrderMoneyCard::OrderMoneyCard(orderlines::OrderMoney &money, const QString &totalTitle,
    std::function<orderlines::Summary()> summary, QWidget *parent)
    : Card({}, parent)
    , m_money(money)
    , m_totalTitle(totalTitle)
    , m_summary(std::move(summary))
{
    auto *form = new QFormLayout;
    m_discount = amountInput(u"ordersDiscountMoney"_s, u"整单优惠"_s);
    m_fee = amountInput(u"ordersExtendFee"_s, u"其他费用"_s);
    m_total = amountInput(u"ordersTotalMoney"_s, u"金额"_s, true);
    form->addRow(u"整单优惠"_s, withSuffix(m_discount));
    form->addRow(u"其他费用"_s, withSuffix(m_fee));
    form->addRow(u"订单金额"_s, withSuffix(m_total));
    bodyLayout()->addLayout(form);
    m_sums = new QLabel;
    m_sums->setObjectName(u"orderSums"_s);
    m_sums->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    bodyLayout()->addWidget(m_sums);

    // textEdited fires for user typing only, not for setText, so showMoney writing the box does
    // not loop back here. Nothing is recomputed until the box is left.
    connect(m_discount, &QLineEdit::textEdited, this, [this](const QString &t) { m_money.ordersDiscountMoney = t; });
    connect(m_discount, &QLineEdit::editingFinished, this, [this] {
        // Leaving the discount: no more than the goods total.
        m_money.ordersDiscountMoney = m_discount->text();
        // The goods totals are refreshed before the cap so the discount is compared with the
        // current goods total. Example: goods 100.00, fee 5.00, discount typed 120 gives discount
        // "100.00" and amount "5.00".
        orderlines::takeSummary(m_money, m_summary());
        orderlines::capDiscount(m_money);
        orderlines::recomputeTotals(m_money);
        showMoney();
    });
    // The amount follows each keystroke. showMoney skips the focused fee box, so the text being
    // typed is not replaced by its rounded form.
    connect(m_fee, &QLineEdit::textEdited, this, [this](const QString &t) {
        m_money.ordersExtendFee = t;
        orderlines::recomputeTotals(m_money);
        showMoney();
    });
    connect(m_fee, &QLineEdit::editingFinished, this, [this] {
        orderlines::recomputeTotals(m_money);
        showMoney();
    });
}

void OrderMoneyCard::detach()
{
    // Removes every connection from the two editable boxes to this card, so a late editingFinished
    // during teardown no longer touches m_money. The total box has no connections to remove.
    for (QLineEdit *box : {m_discount, m_fee})
        disconnect(box, nullptr, this, nullptr);
}

void OrderMoneyCard::showMoney()
{
    if (!m_discount->hasFocus())
        m_discount->setText(m_money.ordersDiscountMoney);
    if (!m_fee->hasFocus())
        m_fee->setText(m_money.ordersExtendFee);
    m_total->setText(m_money.ordersTotalMoney);
    // Arguments fill %1 to %5 in order, so %4 is the amount and %5 the danger colour. The fee
    // passes through number and round2 again, while the discount is shown as stored.
    m_sums->setText(u"整单优惠：%1&nbsp;&nbsp;&nbsp;其他费用：%2&nbsp;&nbsp;&nbsp; %3： "
                    "<span style=\"font-size:22px; font-weight:bold; color:%5;\">%4</span>"_s.arg(
                        m_money.ordersDiscountMoney, orderlines::round2(orderlines::number(m_money.ordersExtendFee)),
                        m_totalTitle, m_money.ordersTotalMoney, Palette::current().css(ColorRole::Danger)));
}

RemarkCard::RemarkCard(const QString &title, const QString &objectName, int limit, QWidget *parent)
    : Card(title, parent)
    , m_limit(limit)
{
    m_box = new QPlainTextEdit;
    m_box->setObjectName(objectName);
    m_box->setPlaceholderText(u"请输入内容"_s);
    m_box->setFixedHeight(90);
    m_counter = new QLabel(u"0/%1"_s.arg(m_limit));
    m_counter->setAlignment(Qt::AlignRight);
    // Over the limit the text is cut and put back with signals blocked, so this handler does not
    // run again. Example: pasting 650 characters with limit 600 keeps 600, shows "600/600" and
    // emits those 600. Size counts UTF-16 units.
    connect(m_box, &QPlainTextEdit::textChanged, this, [this] {
        QString text = m_box->toPlainText();
        if (text.size() > m_limit) {
            text.truncate(m_limit);
            const QSignalBlocker blocker(m_box);
            m_box->setPlainText(text);
            m_box->moveCursor(QTextCursor::End);
        }
        m_counter->setText(u"%1/%2"_s.arg(text.size()).arg(m_limit));
        Q_EMIT changed(text);
    });
    bodyLayout()->addWidget(m_box);
    bodyLayout()->addWidget(m_counter);
}

QString RemarkCard::text() const
{
    return m_box->toPlainText();
}

// setPlainText emits textChanged, so the counter, the limit cut and changed all follow a
// programmatic set too.
void RemarkCard::setText(const QString &text)
{
    m_box->setPlainText(text);
}

} // namespace mercavo
