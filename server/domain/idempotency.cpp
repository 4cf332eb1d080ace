/*
 * Claims an idempotency key by inserting its row with an empty reply, then fills in the reply once
 * the work is done. A repeat call finds the existing row and gets the stored answer back. Both
 * steps run inside the caller's write transaction.
 */
#include "server/domain/idempotency.h"

#include "server/domain/crypto.h"

#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::idempotency {

std::optional<Reply> claim(
    Database &db, const QString &companyId, const QString &key, const QString &uid, const QString &action)
{
    // Exactly one inserted row means this call now owns the key, so nothing is returned and the
    // caller does the work.
    if (db.exec(u"INSERT INTO idempotent_replies (company_id, idem_key, uid, action, reply, create_time) "
                "VALUES (?, ?, ?, ?, '', ?) ON CONFLICT (company_id, idem_key) DO NOTHING"_s,
            {companyId, key, uid, action, nowMs()})
        == 1)
        return std::nullopt;
    auto row = db.selectOne(
        u"SELECT uid, action, reply FROM idempotent_replies WHERE company_id = ? AND idem_key = ?"_s, {companyId, key});
    // A key is honoured only for the same user and action that claimed it.
    if (!row || row->value(u"uid"_s).toString() != uid || row->value(u"action"_s).toString() != action)
        return Reply::error(err::Conflict, u"请求标识已被其他操作使用"_s);
    Reply r;
    r.record = QJsonDocument::fromJson(row->value(u"reply"_s).toString().toUtf8()).object();
    return r;
}

void remember(Database &db, const QString &companyId, const QString &key, const Reply &reply)
{
    db.exec(u"UPDATE idempotent_replies SET reply = ? WHERE company_id = ? AND idem_key = ?"_s,
        {QString::fromUtf8(reply.body()), companyId, key});
}

} // namespace mercavo::server::idempotency
