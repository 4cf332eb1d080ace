/*
 * Shared pieces for order detail and entry pages. OrderDetailHeader holds a tab bar and named
 * buttons that stay hidden until setOffered lists them. Each button emits clicked with its name,
 * and two rich-text labels sit below. partyLine builds an escaped HTML line for a party, and
 * StockStepBox is a hidden step with a warehouse picker and a primary button. Free helpers confirm
 * before acting only while the owner exists, read a saved id, close a page and open another after
 * a delay, and test whether more settling is allowed.
 */
#include "client/pages/orderlines/orderpage.h"

#include "client/base/formatting.h"
#include "client/kit/palette.h"
#include "client/kit/widgetkit.h"
#include "client/nav/appcontext.h"
#include "client/nav/gateway.h"
#include "client/nav/pageutils.h"
#include "client/nav/router.h"
#include "client/pages/orderlines/orderlines.h"
#include "client/pickers/auxselectwarehouse.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
// Each button's name is kept in this property, and setOffered, visibleButtons and button look it
// up instead of the button text.
const char *const NameProperty = "actionName";

// The labels render rich text, so callers escape what they insert, as partyLine and
// showDateAndMaker do.
QLabel *textLabel(const QString &name)
{
    auto *l = new QLabel;
    l->setObjectName(name);
    l->setTextFormat(Qt::RichText);
    return l;
}
} // namespace

OrderDetailHeader::OrderDetailHeader(const QStringList &tabs, const QList<Button> &buttons, QWidget *parent)
    : Card({}, parent)
{
    auto *bar = new QHBoxLayout;
    m_tabs = new QTabBar;
    m_tabs->setObjectName(u"detailTabs"_s);
    for (const QString &tab : tabs)
        m_tabs->addTab(tab);
    m_tabs->setDrawBase(false);
    // A flat menu: the chosen tab is underlined in the primary colour.
    setThemedStyleSheet(m_tabs,
        u"QTabBar::tab { font-size:14px; padding:8px 16px; color:@textRegular; background:transparent;"
        " border:none; border-bottom:2px solid @borderLight; }"
        " QTabBar::tab:selected { color:@primary; border-bottom:2px solid @primary; }"
        " QTabBar::tab:disabled { color:@textPlaceholder; }"_s);
    bar->addWidget(m_tabs);
    bar->addStretch();
    for (const Button &spec : buttons) {
        auto *b = new QPushButton(spec.name);
        b->setObjectName(u"detailButton"_s);
        b->setProperty(NameProperty, spec.name);
        // Every button starts hidden; only setOffered shows it.
        b->hide();
        WidgetKit::setButtonType(b, spec.type);
        // The name is copied into the lambda, so a click does not depend on the loop's spec.
        const QString name = spec.name;
        connect(b, &QPushButton::clicked, this, [this, name] { Q_EMIT clicked(name); });
        bar->addWidget(b);
        m_buttons.append(b);
    }
    bodyLayout()->addLayout(bar);
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 8, 0, 0);
    m_info = textLabel(u"orderInfo"_s);
    m_info->setWordWrap(true);
    m_infoRight = textLabel(u"orderInfoRight"_s);
    m_infoRight->setAlignment(Qt::AlignRight | Qt::AlignTop);
    row->addWidget(m_info, 1);
    row->addWidget(m_infoRight);
    bodyLayout()->addLayout(row);
}

void OrderDetailHeader::setOffered(const QStringList &offered)
{
    // Buttons whose names are not offered are hidden, and offered names with no button are
    // ignored.
    for (QPushButton *b : std::as_const(m_buttons))
        b->setVisible(offered.contains(b->property(NameProperty).toString()));
}

QStringList OrderDetailHeader::visibleButtons() const
{
    QStringList out;
    // isHidden reads the button's own flag, so offered buttons are listed even before the header
    // itself is shown.
    for (QPushButton *b : m_buttons)
        if (!b->isHidden())
            out.append(b->property(NameProperty).toString());
    return out;
}

QPushButton *OrderDetailHeader::button(const QString &name) const
{
    // The first button with that name is returned, or nullptr when none matches.
    for (QPushButton *b : m_buttons)
        if (b->property(NameProperty).toString() == name)
            return b;
    return nullptr;
}

void OrderDetailHeader::showDateAndMaker(const QJsonObject &order)
{
    // The stored date goes to formatDate as a QVariant, and the maker is shown under the label
    // "制单人".
    showDateAndMaker(
        order.value(u"orders_date"_s).toVariant(), order.value(u"create_uname"_s).toString(), u"制单人"_s);
}

void OrderDetailHeader::showDateAndMaker(const QVariant &date, const QString &maker, const QString &makerLabel)
{
    // The label and maker are HTML-escaped; the output of formatDate is inserted as it is.
    m_infoRight->setText(u"<span style=\"color:%1;\">开单日期：%2<br>%3：%4</span>"_s.arg(
        Palette::current().css(ColorRole::TextSecondary), formatDate(date), makerLabel.toHtmlEscaped(),
        maker.toHtmlEscaped()));
}

QString partyLine(const QString &label, const QJsonObject &party)
{
    QStringList parts;
    // Each part appears only when its text is non-empty, so a party with no fields gives empty
    // text. Parts are joined by three non-breaking spaces.
    if (const QString n = party.value(u"name"_s).toString(); !n.isEmpty())
        parts << label + u"："_s + n.toHtmlEscaped();
    if (const QString c = party.value(u"contact"_s).toString(); !c.isEmpty())
        parts << u"联系人："_s + c.toHtmlEscaped();
    if (const QString t = party.value(u"telephone"_s).toString(); !t.isEmpty())
        parts << u"联系电话："_s + t.toHtmlEscaped();
    return parts.join(u"&nbsp;&nbsp;&nbsp;"_s);
}

StockStepBox::StockStepBox(AppContext &ctx, const QString &title, const QString &label, const QString &buttonText,
    const QString &buttonName, QWidget *parent)
    : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 8);
    auto *heading = new QLabel(title);
    heading->setStyleSheet(u"font-weight: bold;"_s);
    column->addWidget(heading);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(label));
    m_warehouse = new AuxSelectWarehouse(ctx);
    m_warehouse->setFixedWidth(260);
    row->addWidget(m_warehouse);
    m_button = new QPushButton(buttonText);
    m_button->setObjectName(buttonName);
    WidgetKit::setButtonType(m_button, u"primary"_s);
    row->addWidget(m_button);
    row->addStretch();
    column->addLayout(row);
    // The box starts hidden, and the page shows it when this step applies.
    hide();
}

void confirmThen(
    AppContext &ctx, QWidget *owner, const QString &question, const BoxOptions &box, std::function<void()> then)
{
    // The answer can come after the owner is destroyed. The QPointer makes then run only when the
    // owner still exists and the user said yes.
    const QPointer<QWidget> alive(owner);
    // The box is parented to the main window when there is one, otherwise to the owner.
    ConfirmBox::ask(
        ctx.window ? ctx.window : owner, question,
        [alive, then](bool yes) {
            if (alive && yes)
                then();
        },
        box);
}

QString savedId(const CallResult &r)
{
    // The result data is either a bare id string or an object with _id; anything else gives empty
    // text.
    return r.data().isString() ? r.data().toString() : r.dataObject().value(u"_id"_s).toString();
}

void closeAndOpen(AppContext &ctx, const QString &path, int delayMs)
{
    // The lambda keeps a pointer to the context, so the context must outlive the delay.
    AppContext *context = &ctx;
    closePage(ctx);
    // Appending the current milliseconds makes each target path text distinct.
    const QString target = path + u"?t="_s + QString::number(QDateTime::currentMSecsSinceEpoch());
    // The page is gone by then: the timer hangs on the window.
    QTimer::singleShot(delayMs, ctx.window ? static_cast<QObject *>(ctx.window) : static_cast<QObject *>(ctx.router),
        [context, target] { toPage(*context, target); });
}

bool maySettleMore(const QJsonObject &order)
{
    // Missing fields read as 0, so the order counts as open. Only state -1 or settle_state 9 block
    // further settling.
    return orderlines::number(order.value(u"state"_s)) != -1 && orderlines::number(order.value(u"settle_state"_s)) != 9;
}

} // namespace mercavo
