/*
 * Backs the supplier picker on the same pattern as the customer one, but with no shared list. Each
 * search calls supplier/listSupplier with twelve rows and the trimmed keyword, and its answer
 * becomes the reply. Every focus other than a return from the pop-up searches with an empty
 * keyword. setValue fetches the single supplier by id only while there are no options, and choices
 * are reported on the next event-loop turn.
 */
#include "client/pickers/auxselectsupplier.h"

#include "client/kit/remoteselect.h"
#include "client/nav/appcontext.h"
#include "client/nav/gateway.h"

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

AuxSelectSupplier::AuxSelectSupplier(AppContext &ctx, QWidget *parent) : QWidget(parent), m_ctx(ctx)
{
    setObjectName(u"AuxSelectSupplier"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_select = new RemoteSelect(this);
    m_select->setPlaceholderText(u"输入供应商名称/联系人/电话查询"_s);
    m_select->setDebounce(200);
    layout->addWidget(m_select);
    setFocusProxy(m_select);

    QPointer<AuxSelectSupplier> self(this);
    m_select->setSearchFunction([self](const QString &keyword, RemoteSelect::Reply reply) {
        if (!self || !self->m_ctx.gateway)
            return;
        const QJsonObject payload{
            {u"pageSize"_s, PickerPageSize}, {u"simple"_s, true}, {u"keyword"_s, keyword.trimmed()}};
        // A failed call gives no reply; without a picker or gateway no call is made at all.
        self->m_ctx.gateway->dorvi(u"supplier/listSupplier"_s, payload, self, [reply](const CallResult &r) {
            if (r.ok)
                reply(toOptions(r.dataArray()));
        });
    });
    // Every focus (not the return from the drop-down list) lists the first suppliers.
    m_select->lineEdit()->installEventFilter(this);

    connect(m_select, &RemoteSelect::valueChanged, this, &AuxSelectSupplier::valueChanged);
    connect(m_select, &RemoteSelect::chosen, this, [self](const QString &id) {
        // Deferred to the next event-loop turn and guarded against deletion; input always fires,
        // change only with a non-empty id and record.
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

bool AuxSelectSupplier::eventFilter(QObject *watched, QEvent *event)
{
    // Unlike the customer picker, this searches on every such focus, whether or not options are
    // already loaded.
    if (watched == m_select->lineEdit() && event->type() == QEvent::FocusIn
        && static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason)
        m_select->search(QString());
    return QWidget::eventFilter(watched, event);
}

QString AuxSelectSupplier::value() const
{
    return m_select->value();
}

void AuxSelectSupplier::setValue(const QString &id)
{
    m_select->setValue(id);
    if (id.isEmpty() || !m_select->options().isEmpty() || !m_ctx.gateway)
        return;
    // Without options the name cannot show: fetch this one supplier.
    QPointer<AuxSelectSupplier> self(this);
    m_ctx.gateway->dorvi(u"supplier/getSupplier"_s, {{u"supplierId"_s, id}}, this, [self, id](const CallResult &r) {
        // Dropped when the call failed, the picker is gone, the value changed since the request,
        // or options arrived meanwhile.
        if (!r.ok || !self || self->m_select->value() != id || !self->m_select->options().isEmpty())
            return;
        // The fetched supplier becomes the only option, so its name shows for the id.
        self->m_select->setOptions({r.dataObject().toVariantMap()});
    });
}

QJsonObject AuxSelectSupplier::currentRecord() const
{
    return QJsonObject::fromVariantMap(m_select->currentRecord());
}

} // namespace mercavo
