/*
 * Backs the customer picker. Searches go to store/listStore with a page size of 12 and the trimmed
 * keyword, and each answer is added to the store's shared seen-customers list before it becomes
 * the reply. A new picker starts with that shared list as its options. Focus on a picker without
 * options lists the first page. setValue fetches a single customer by id when no options exist to
 * show its name. Choices are reported on the next event-loop turn.
 */
#include "client/pickers/auxselectstore.h"

#include "client/kit/remoteselect.h"
#include "client/nav/appcontext.h"
#include "client/nav/gateway.h"
#include "client/state/store.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
constexpr int PickerPageSize = 12;

// Rows that are not JSON objects are dropped.
QList<QVariantMap> toOptions(const QJsonArray &rows)
{
    QList<QVariantMap> out;
    for (const QJsonValue &v : rows)
        if (v.isObject())
            out.append(v.toObject().toVariantMap());
    return out;
}
} // namespace

AuxSelectStore::AuxSelectStore(AppContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
{
    setObjectName(u"AuxSelectStore"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_select = new RemoteSelect(this);
    m_select->setPlaceholderText(u"输入客户名称/联系人/电话查询"_s);
    m_select->setDebounce(200);
    layout->addWidget(m_select);
    setFocusProxy(m_select);

    QPointer<AuxSelectStore> self(this);
    m_select->setSearchFunction([self](const QString &keyword, RemoteSelect::Reply reply) {
        // Without a picker or a gateway the search ends here and no reply is given.
        if (!self || !self->m_ctx.gateway)
            return;
        const QJsonObject payload{
            {u"pageSize"_s, PickerPageSize}, {u"simple"_s, true}, {u"keyword"_s, keyword.trimmed()}};
        self->m_ctx.gateway->dorvi(u"store/listStore"_s, payload, self, [self, reply](const CallResult &r) {
            // A failed call gives no reply.
            if (!r.ok)
                return;
            const QJsonArray rows = r.dataArray();
            // Adding to the shared list needs both the picker and the store; the reply is given
            // either way.
            if (self && self->m_ctx.store)
                self->m_ctx.store->seenCustomers().add(rows);
            reply(toOptions(rows));
        });
    });
    // Starts from the customers any picker has already seen, so the drop-down can show entries
    // before the first search.
    if (m_ctx.store)
        m_select->setOptions(toOptions(m_ctx.store->seenCustomers().all()));
    m_select->lineEdit()->installEventFilter(this);

    connect(m_select, &RemoteSelect::valueChanged, this, &AuxSelectStore::valueChanged);
    connect(m_select, &RemoteSelect::chosen, this, [self](const QString &id) {
        QTimer::singleShot(0, self, [self, id] {
            if (!self)
                return;
            Q_EMIT self->input(id);
            const QJsonObject record = self->currentRecord();
            if (!id.isEmpty() && !record.isEmpty())
                Q_EMIT self->change(record);
        });
    });
}

bool AuxSelectStore::eventFilter(QObject *watched, QEvent *event)
{
    // Focus with no options lists the first customers.
    if (watched == m_select->lineEdit() && event->type() == QEvent::FocusIn && m_select->options().isEmpty()
        && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
        m_select->search(QString());
    return QWidget::eventFilter(watched, event);
}

void AuxSelectStore::search(const QString &keyword)
{
    m_select->search(keyword);
}

QString AuxSelectStore::value() const
{
    return m_select->value();
}

void AuxSelectStore::setValue(const QString &id)
{
    m_select->setValue(id);
    // No fetch for an empty id, when options already exist, or without a gateway.
    if (id.isEmpty() || !m_select->options().isEmpty() || !m_ctx.gateway)
        return;
    QPointer<AuxSelectStore> self(this);
    m_ctx.gateway->dorvi(u"store/getStore"_s, {{u"storeId"_s, id}}, this, [self, id](const CallResult &r) {
        // A stale answer is dropped: after setValue("a") then setValue("b"), the reply for "a" no
        // longer matches the value and is ignored, as is any reply arriving after options were
        // filled.
        if (!r.ok || !self || self->m_select->value() != id || !self->m_select->options().isEmpty())
            return;
        // The single fetched record becomes the only option, enough for the chosen id to show its
        // name.
        self->m_select->setOptions({r.dataObject().toVariantMap()});
    });
}

QJsonObject AuxSelectStore::currentRecord() const
{
    return QJsonObject::fromVariantMap(m_select->currentRecord());
}

} // namespace mercavo
