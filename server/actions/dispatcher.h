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

// Whether the call `body` will be answered from memory alone, reading and
// writing nothing: one of the reads the server keeps (the caller's current
// company, the companies they may switch to), with its token and answer kept
// and no write due (token renewal, remembering a company switched to). Such a
// call costs less than handing it to another thread; any other may wait.
bool answeredFromMemory(Services &services, const QString &function, const QJsonObject &body, const QString &token);

} // namespace mercavo::server
