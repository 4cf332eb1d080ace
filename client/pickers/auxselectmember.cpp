/*
 * Backs the member picker with one list of members, fetched by load() at a page size of 100. The
 * RemoteSelect's search function never calls the gateway; it filters that list by member_name,
 * case-insensitively, which is why the debounce is zero. m_loading stops a second load while one
 * is pending. It is cleared on any reply, but m_members changes only on success. A chosen id is
 * reported on the next event-loop turn: input always, change only when both the id and its record
 * are non-empty.
 */
#include "client/pickers/auxselectmember.h"

#include "client/kit/remoteselect.h"
#include "client/nav/appcontext.h"
#include "client/nav/gateway.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
// Empty text keeps every member; otherwise a member is kept when its name contains the text in any
// case, e.g. "an" keeps a name containing "An".
QList<QVariantMap> matching(const QJsonArray &members, const QString &text)
{
    QList<QVariantMap> out;
    for (const QJsonValue &v : members) {
        const QJsonObject m = v.toObject();
        if (text.isEmpty() || m.value(u"member_name"_s).toString().contains(text, Qt::CaseInsensitive))
            out.append(m.toVariantMap());
    }
    return out;
}
} // namespace

AuxSelectMember::AuxSelectMember(AppContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
{
    setObjectName(u"AuxSelectMember"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_select = new RemoteSelect(this);
    m_select->setLabelKey(u"member_name"_s);
    m_select->setPlaceholderText(u"请选择成员"_s);
    m_select->setDebounce(0);
    layout->addWidget(m_select);
    setFocusProxy(m_select);
    // Typing filters the loaded members; nothing more is asked for.
    const QPointer<AuxSelectMember> self(this);
    m_select->setSearchFunction([self](const QString &keyword, RemoteSelect::Reply reply) {
        // The keyword is trimmed, so typing only spaces lists every loaded member.
        if (self)
            reply(matching(self->m_members, keyword.trimmed()));
    });
    m_select->lineEdit()->installEventFilter(this);

    connect(m_select, &RemoteSelect::valueChanged, this, &AuxSelectMember::valueChanged);
    // Clearing the picker gives an empty id: input still fires with it, but change does not.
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

void AuxSelectMember::load()
{
    if (m_loading || !m_ctx.gateway)
        return;
    m_loading = true;
    const QPointer<AuxSelectMember> self(this);
    m_ctx.gateway->dorvi(
        u"member/listMember"_s, {{u"pageSize"_s, 100}, {u"simple"_s, true}}, this, [self](const CallResult &r) {
            if (!self)
                return;
            // Cleared before the result check, so a failed load can be retried on the next focus.
            self->m_loading = false;
            if (!r.ok)
                return;
            self->m_members = r.dataArray();
            // The current value is saved and restored around setOptions, with all loaded members
            // as options.
            const QString value = self->m_select->value();
            self->m_select->setOptions(matching(self->m_members, {}));
            self->m_select->setValue(value);
            Q_EMIT self->loaded();
        });
}

bool AuxSelectMember::eventFilter(QObject *watched, QEvent *event)
{
    // Focus loads only while no members are loaded, so later focuses reuse the list.
    if (watched == m_select->lineEdit() && event->type() == QEvent::FocusIn && m_members.isEmpty())
        load();
    return QWidget::eventFilter(watched, event);
}

QString AuxSelectMember::value() const
{
    return m_select->value();
}

void AuxSelectMember::setValue(const QString &id)
{
    m_select->setValue(id);
    // A value handed in before the members are loaded starts a load, whose reply restores the
    // value against the new options.
    if (!id.isEmpty() && m_members.isEmpty())
        load();
}

QJsonObject AuxSelectMember::currentRecord() const
{
    return QJsonObject::fromVariantMap(m_select->currentRecord());
}

void AuxSelectMember::setPlaceholderText(const QString &text)
{
    m_select->setPlaceholderText(text);
}

} // namespace mercavo
