/*
 * Wraps a Cascader whose options come from a single gateway call returning every area. The flat
 * records become a tree through buildTree over _id and parent_id, and stay in m_areas so recordsOn
 * can map a chosen path back to records. load() runs at construction, on focus while nothing is
 * loaded, and after setValue changes the path. Each reload restores the path the cascader held,
 * with the cascader's signals blocked.
 */
#include "client/pickers/auxpickerarea.h"

#include "client/kit/cascader.h"
#include "client/nav/appcontext.h"
#include "client/nav/gateway.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QSet>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

AuxPickerArea::AuxPickerArea(AppContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
{
    setObjectName(u"AuxPickerArea"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cascader = new Cascader(this);
    m_cascader->setPlaceholderText(u"选择查询区域"_s);
    m_cascader->setClearable(true);
    layout->addWidget(m_cascader);
    setFocusProxy(m_cascader);
    // The filter lets a focus retry loading while the list is still empty, e.g. after a failed
    // first load.
    m_cascader->lineEdit()->installEventFilter(this);

    connect(m_cascader, &Cascader::valueChanged, this, &AuxPickerArea::valueChanged);
    const QPointer<AuxPickerArea> self(this);
    connect(m_cascader, &Cascader::pathChosen, this, [self](const QStringList &ids, const QStringList &) {
        // input and change are emitted on the next event-loop turn, after the cascader has
        // finished its own handling; the guard covers a picker deleted before then.
        QTimer::singleShot(0, self, [self, ids] {
            if (!self)
                return;
            Q_EMIT self->input(ids);
            Q_EMIT self->change(self->recordsOn(ids));
        });
    });
    load();
}

void AuxPickerArea::load()
{
    if (!m_ctx.gateway)
        return;
    const QPointer<AuxPickerArea> self(this);
    m_ctx.gateway->dorvi(u"area/listAreaAll"_s, {}, this, [self](const CallResult &r) {
        // A failed call leaves m_areas and the options as they were.
        if (!self || !r.ok)
            return;
        self->m_areas = r.dataArray();
        QList<QVariantMap> records;
        for (const QJsonValue &v : std::as_const(self->m_areas))
            records.append(v.toObject().toVariantMap());
        // The path is saved and signals blocked, so replacing the options and restoring the path
        // emits neither valueChanged nor pathChosen.
        const QStringList path = self->m_cascader->value();
        const QSignalBlocker blocker(self->m_cascader);
        self->m_cascader->setOptions(buildTree(records, u"_id"_s, u"parent_id"_s, u"name"_s));
        self->m_cascader->setValue(path);
        Q_EMIT self->loaded();
    });
}

bool AuxPickerArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_cascader->lineEdit() && event->type() == QEvent::FocusIn && m_areas.isEmpty())
        load();
    return QWidget::eventFilter(watched, event);
}

QStringList AuxPickerArea::value() const
{
    return m_cascader->value();
}

void AuxPickerArea::setValue(const QStringList &path)
{
    // Setting the same path is a no-op and does not reload.
    if (path == m_cascader->value())
        return;
    m_cascader->setValue(path);
    load();
}

QJsonArray AuxPickerArea::recordsOn(const QStringList &path) const
{
    // Output follows the order of m_areas, not of `path`; ids missing from the list are skipped
    // and an empty path gives an empty array.
    const QSet<QString> ids(path.cbegin(), path.cend());
    QJsonArray out;
    for (const QJsonValue &v : m_areas)
        if (ids.contains(v.toObject().value(u"_id"_s).toString()))
            out.append(v);
    return out;
}

} // namespace mercavo
