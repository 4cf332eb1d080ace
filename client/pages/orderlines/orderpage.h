#pragma once
// Pieces the order entry and detail pages of every subsystem are built from:
// the detail's header (tabs, the lifecycle buttons, the order's information),
// the stock step's warehouse box, confirmations, and what follows a save.
#include "client/kit/messagebox.h"
#include "client/pagekit/card.h"

#include <QJsonObject>
#include <QStringList>

#include <functional>

class QLabel;
class QPushButton;
class QTabBar;

namespace mercavo {

struct AppContext;
struct CallResult;
class AuxSelectWarehouse;

// The head card of a detail page: its tabs on the left, its action buttons on
// the right (hidden until offered), and under them the order's information
// (left) and its date and maker (right, grey). A button is known by the name
// it was made with, even while it shows another text.
class OrderDetailHeader : public Card {
    Q_OBJECT

public:
    struct Button {
        QString name;
        QString type; // a kit button type: "", "primary", "danger"
    };
    OrderDetailHeader(const QStringList &tabs, const QList<Button> &buttons, QWidget *parent = nullptr);

    // Shows the buttons named in `offered`, hides the rest.
    void setOffered(const QStringList &offered);
    QStringList visibleButtons() const;
    QPushButton *button(const QString &name) const;
    QTabBar *tabs() const { return m_tabs; }
    QLabel *info() const { return m_info; }
    // "开单日期：" and "制单人：" of the order, right of the information.
    void showDateAndMaker(const QJsonObject &order);
    // The same for any record: its date (ms) and who made it, under `makerLabel`.
    void showDateAndMaker(const QVariant &date, const QString &maker, const QString &makerLabel);

Q_SIGNALS:
    void clicked(const QString &name);

private:
    QTabBar *m_tabs = nullptr;
    QList<QPushButton *> m_buttons;
    QLabel *m_info = nullptr;
    QLabel *m_infoRight = nullptr;
};

// The information line of an order's party: "供应商：" or "客户：" and its
// name, then its contact and telephone where set (rich text).
QString partyLine(const QString &label, const QJsonObject &party);

// The box of a detail's stock step: a bold title ("待出库", "待入库"), the
// warehouse picker after its label, and the button that books it.
class StockStepBox : public QWidget {
    Q_OBJECT

public:
    StockStepBox(AppContext &ctx, const QString &title, const QString &label, const QString &buttonText,
        const QString &buttonName, QWidget *parent = nullptr);
    AuxSelectWarehouse *warehouse() const { return m_warehouse; }
    QPushButton *button() const { return m_button; }

private:
    AuxSelectWarehouse *m_warehouse = nullptr;
    QPushButton *m_button = nullptr;
};

// Whether money may still be received or paid against the order from its
// detail page: not once it is settled in full (settle_state 9), nor after it
// was voided (state -1), whose debt is gone with it.
bool maySettleMore(const QJsonObject &order);

// A confirmation box over the window, then `then` on "确定" while `owner`
// still exists.
void confirmThen(
    AppContext &ctx, QWidget *owner, const QString &question, const BoxOptions &box, std::function<void()> then);

// The id a save answers with (the record's id as `data`, or a record with `_id`).
QString savedId(const CallResult &r);
// After a saved entry: its tab closes and, `delayMs` later, `path` opens (with
// a time stamp, so it is a page of its own).
void closeAndOpen(AppContext &ctx, const QString &path, int delayMs);

} // namespace mercavo
