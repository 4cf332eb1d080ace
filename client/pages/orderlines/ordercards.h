#pragma once
// Cards the order entry pages share around their line editor: the order's
// money (whole-order discount, other charges, the order amount and a line of
// the three figures) and a remark with its character counter.
#include "client/pagekit/card.h"
#include "client/pages/orderlines/orderlines.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace mercavo {

class OrderMoneyCard : public Card {
    Q_OBJECT

public:
    // `totalTitle` names the amount in the line of figures ("订单金额",
    // "订单总金额"); `summary` gives the line editor's totals now.
    OrderMoneyCard(orderlines::OrderMoney &money, const QString &totalTitle,
        std::function<orderlines::Summary()> summary, QWidget *parent = nullptr);
    // The page calls this as it is taken apart, before the money it holds is
    // gone: a box losing its focus then reaches nothing.
    void detach();

    // Shows the money as it stands (a box being typed in keeps its text).
    void showMoney();

    QLineEdit *discountBox() const { return m_discount; }
    QLineEdit *feeBox() const { return m_fee; }
    QLineEdit *totalBox() const { return m_total; }
    QLabel *sums() const { return m_sums; }

private:
    orderlines::OrderMoney &m_money;
    QString m_totalTitle;
    std::function<orderlines::Summary()> m_summary;
    QLineEdit *m_discount = nullptr;
    QLineEdit *m_fee = nullptr;
    QLineEdit *m_total = nullptr;
    QLabel *m_sums = nullptr;
};

// A remark of at most `limit` characters (600 by default): a two-line text
// box with "n/limit" under it. `changed` carries the text after each edit.
class RemarkCard : public Card {
    Q_OBJECT

public:
    RemarkCard(const QString &title, const QString &objectName, int limit = 600, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    QPlainTextEdit *box() const { return m_box; }

Q_SIGNALS:
    void changed(const QString &text);

private:
    int m_limit;
    QPlainTextEdit *m_box = nullptr;
    QLabel *m_counter = nullptr;
};

} // namespace mercavo
