#pragma once
// The company's clock: document numbers, daily sequences and dates written
// into exports follow it. Every company keeps the `timezone` default
// (+08:00) — nothing sets another yet — so the zone is fixed here, in one
// place, for when a company can choose its own.
#include <QDateTime>
#include <QTimeZone>

namespace mercavo::server {

inline QDateTime companyTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, QTimeZone(8 * 3600));
}

} // namespace mercavo::server
