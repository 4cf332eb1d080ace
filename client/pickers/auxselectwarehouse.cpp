/*
 * Builds the warehouse picker in one of two shapes: a RemoteSelect drop-down holding one id, or a
 * tool button that opens a popup list of checkboxes holding several ids. Both shapes get their
 * options through whenLoaded, which queues callbacks, keeps at most one listWarehouse request in
 * flight, and runs the queue once a successful reply has filled m_all. The single shape filters
 * the cached m_all by name on each search. The multi shape keeps its ids in m_ids and rebuilds the
 * checklist from m_all. User choices reach input and change through emitChoice, one event-loop
 * turn later.
 */
#include "client/pickers/auxselectwarehouse.h"

#include "client/kit/remoteselect.h"
#include "client/nav/appcontext.h"
#include "client/nav/gateway.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
// The request asks for this many warehouses and the reply is cut to this many as well, so at most
// 20 are offered.
constexpr int PickerPageSize = 20;
const QString Placeholder = u"请选择商品仓库"_s;
} // namespace

AuxSelectWarehouse::AuxSelectWarehouse(AppContext &ctx, QWidget *parent, bool multi)
    : QWidget(parent), m_ctx(ctx), m_multi(multi)
{
    setObjectName(u"AuxSelectWarehouse"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!multi) {
        m_select = new RemoteSelect(this);
        m_select->setPlaceholderText(Placeholder);
        // No debounce is needed because a search only filters m_all locally and sends no request.
        m_select->setDebounce(0);
        m_select->setSearchOnFocus(true);
        // The options come once from the back end; typing filters them here.
        QPointer<AuxSelectWarehouse> self(this);
        m_select->setSearchFunction([self](const QString &keyword, RemoteSelect::Reply reply) {
            if (!self)
                return;
            // The first search starts the load and is answered from its completion; once m_loaded
            // is set, later searches are answered at once.
            self->whenLoaded([self, keyword, reply] {
                QList<QVariantMap> out;
                // A blank keyword, such as on focus, returns every cached warehouse in the back
                // end's order.
                const QString needle = keyword.trimmed();
                for (const QJsonObject &w : std::as_const(self->m_all))
                    if (needle.isEmpty() || w.value(u"name"_s).toString().contains(needle, Qt::CaseInsensitive))
                        out.append(w.toVariantMap());
                reply(out);
            });
        });
        layout->addWidget(m_select);
        setFocusProxy(m_select);
        // valueChanged follows every change of the drop-down's value, while only a user's pick
        // through chosen goes on to emitChoice.
        connect(m_select, &RemoteSelect::valueChanged, this, [this] { Q_EMIT valueChanged(value()); });
        connect(m_select, &RemoteSelect::chosen, this, [this] { emitChoice(); });
        return;
    }
    m_multiButton = new QToolButton(this);
    m_multiButton->setObjectName(u"warehouseMulti"_s);
    m_multiButton->setText(Placeholder);
    m_multiButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_multiButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(m_multiButton);
    m_list = new QListWidget(this);
    m_list->setObjectName(u"warehouseChecks"_s);
    // As a Qt::Popup the list is its own top-level window and closes when the user clicks outside
    // it.
    m_list->setWindowFlags(Qt::Popup);
    connect(m_multiButton, &QToolButton::clicked, this, [this] {
        whenLoaded([this] {
            // The popup is at least 180 px wide and is placed just under the widget, in global
            // coordinates.
            m_list->setFixedWidth(std::max(width(), 180));
            m_list->move(mapToGlobal(QPoint(0, height())));
            m_list->show();
        });
    });
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        const QString id = item->data(Qt::UserRole).toString();
        const bool on = item->checkState() == Qt::Checked;
        // itemChanged fires for any change to an item, not only its check state; the comparison
        // lets through only a real tick or untick, which also keeps duplicates out of m_ids.
        if (on == m_ids.contains(id))
            return;
        if (on)
            m_ids.append(id);
        else
            m_ids.removeAll(id);
        // displayText is empty when no chosen id matches a loaded warehouse, so the placeholder
        // comes back.
        m_multiButton->setText(displayText().isEmpty() ? Placeholder : displayText());
        Q_EMIT valueChanged(value());
        emitChoice();
    });
}

QVariant AuxSelectWarehouse::value() const
{
    // The single shape wraps a QString and the multi shape a QStringList, so callers must check
    // isMulti before converting.
    return m_multi ? QVariant(m_ids) : QVariant(m_select->value());
}

QString AuxSelectWarehouse::id() const
{
    // In multi mode this is the first chosen id, or an empty string when none is chosen.
    return m_multi ? m_ids.value(0) : m_select->value();
}

QStringList AuxSelectWarehouse::ids() const
{
    if (m_multi)
        return m_ids;
    return m_select->value().isEmpty() ? QStringList() : QStringList{m_select->value()};
}

void AuxSelectWarehouse::setValue(const QVariant &value)
{
    if (m_multi) {
        // Empty ids are dropped before comparing. An equal list changes nothing and emits nothing,
        // but the same ids in another order count as a change.
        QStringList ids = value.toStringList();
        ids.removeAll(QString());
        if (ids == m_ids)
            return;
        m_ids = ids;
        refreshMulti();
        Q_EMIT valueChanged(this->value());
    } else {
        m_select->setValue(value.toString());
    }
    // A value handed in before the options came: load them so its name shows.
    if (!m_loaded && !ids().isEmpty())
        load();
}

void AuxSelectWarehouse::load()
{
    // The empty callback only triggers the request. Calls made while loading just queue another
    // no-op, and calls after loading finish at once.
    whenLoaded([] {});
}

void AuxSelectWarehouse::whenLoaded(std::function<void()> then)
{
    if (m_loaded) {
        then();
        return;
    }
    // The callback is queued before the gateway check, so it waits for the next load that
    // succeeds.
    m_waiting.append(std::move(then));
    // While a request is in flight, later callers only join the queue, so every waiting callback
    // shares one reply.
    if (m_loading || !m_ctx.gateway)
        return;
    m_loading = true;
    const QJsonObject payload{{u"pageSize"_s, PickerPageSize}, {u"simple"_s, true}};
    m_ctx.gateway->dorvi(u"stock/listWarehouse"_s, payload, this, [this](const CallResult &r) {
        m_loading = false;
        // The queue is taken before ok is checked, so a failed reply discards the queued callbacks
        // and leaves m_loaded false; the next whenLoaded sends a fresh request.
        const auto waiting = std::exchange(m_waiting, {});
        if (!r.ok)
            return; // the next focus tries again
        m_loaded = true;
        m_all.clear();
        // Entries that are not objects are skipped, and the cap repeats the page size in case the
        // reply holds more.
        for (const QJsonValue &v : r.dataArray())
            if (v.isObject() && m_all.size() < PickerPageSize)
                m_all.append(v.toObject());
        if (m_select) {
            QList<QVariantMap> options;
            for (const QJsonObject &w : std::as_const(m_all))
                options.append(w.toVariantMap());
            m_select->setOptions(options);
        } else {
            refreshMulti();
        }
        // optionsLoaded goes out before the queued callbacks run, so listeners see the new options
        // before any deferred search is answered.
        Q_EMIT optionsLoaded();
        for (const auto &f : waiting)
            f();
    });
}

QString AuxSelectWarehouse::displayText() const
{
    // In single mode this is the line edit's current text, which may be a typed filter rather than
    // the chosen name.
    if (!m_multi)
        return m_select->lineEdit()->text();
    QStringList names;
    // Names follow the order of m_ids. An id with no loaded warehouse adds nothing, so ids [a, x]
    // with only a loaded give just a's name.
    for (const QString &id : m_ids)
        for (const QJsonObject &w : m_all)
            if (w.value(u"_id"_s).toString() == id)
                names.append(w.value(u"name"_s).toString());
    return names.join(u"、"_s);
}

void AuxSelectWarehouse::refreshMulti()
{
    // Without the blocker, setCheckState on the rebuilt items would fire itemChanged and run the
    // tick handling.
    const QSignalBlocker block(m_list);
    m_list->clear();
    for (const QJsonObject &w : std::as_const(m_all)) {
        auto *item = new QListWidgetItem(w.value(u"name"_s).toString(), m_list);
        const QString id = w.value(u"_id"_s).toString();
        item->setData(Qt::UserRole, id);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(m_ids.contains(id) ? Qt::Checked : Qt::Unchecked);
    }
    m_multiButton->setText(displayText().isEmpty() ? Placeholder : displayText());
}

void AuxSelectWarehouse::emitChoice()
{
    QPointer<AuxSelectWarehouse> self(this);
    // Waiting one event-loop turn lets the display settle first. Both signals carry the value read
    // at that later moment.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        const QVariant v = self->value();
        Q_EMIT self->input(v);
        Q_EMIT self->change(v);
    });
}

} // namespace mercavo
