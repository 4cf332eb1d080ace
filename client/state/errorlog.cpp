/*
 * Appends entries in order and emits changed on each add; clearing an already empty log emits
 * nothing.
 */
#include "errorlog.h"

namespace mercavo {

ErrorLogStore::ErrorLogStore(QObject *parent)
    : QObject(parent)
{
}

void ErrorLogStore::addErrorLog(const ErrorLogEntry &entry)
{
    m_logs.append(entry);
    Q_EMIT changed();
}

void ErrorLogStore::clearErrorLog()
{
    if (m_logs.isEmpty())
        return;
    m_logs.clear();
    Q_EMIT changed();
}

} // namespace mercavo
