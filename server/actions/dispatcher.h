#pragma once
// One call of a cloud function: validates the request record, checks token,
// company and access, runs the handler and attaches a renewed token.
#include "server/actions/registry.h"

namespace mercavo::server {

struct DispatchResult {
    Reply reply;
    QString action;    // for the log
    QString companyId; // for the log
};

// `idempotencyKey`: the caller's name for this request, so that a replay of a
// write gets the first answer (see server/domain/idempotency.h).
DispatchResult dispatch(Services &services, const QString &function, const QJsonObject &body, const QString &token,
                        const QString &baseUrl, const QString &idempotencyKey = {});

} // namespace mercavo::server
