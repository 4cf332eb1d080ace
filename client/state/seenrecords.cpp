/*
 * Keeps records in first-sighting order as an id list plus a hash; a later record with a known id
 * is ignored rather than replacing the first. No method emits a signal.
 */
#include "client/state/seenrecords.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

void SeenRecords::add(const QJsonArray &records)
{
    for (const QJsonValue &v : records) {
        const QJsonObject record = v.toObject();
        const QString id = record.value(u"_id"_s).toString();
        if (id.isEmpty() || m_records.contains(id))
            continue;
        m_order.append(id);
        m_records.insert(id, record);
    }
}

QJsonArray SeenRecords::all() const
{
    QJsonArray out;
    for (const QString &id : m_order)
        out.append(m_records.value(id));
    return out;
}

void SeenRecords::clear()
{
    m_order.clear();
    m_records.clear();
}

} // namespace mercavo
