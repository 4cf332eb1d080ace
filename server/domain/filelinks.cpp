#include "server/domain/filelinks.h"

#include "server/domain/crypto.h"

#include <sodium.h>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::filelinks {

QString publish(
    Database &db, const QString &companyId, const QString &uid, const QString &fileName, const QByteArray &content)
{
    const qint64 now = nowMs();
    db.exec(u"DELETE FROM export_files WHERE expires_at < ?"_s, {now});
    const QString id = newId();
    const QString secret = randomSecret();
    // Bound as bytes: stored as they are, with no text form of the file in
    // memory on the way.
    db.exec(u"INSERT INTO export_files (_id, company_id, file_name, content, bytes, sig_hash, expires_at, create_uid, "
            u"create_time) "
            "VALUES (?, ?, ?, '', ?, ?, ?, ?, ?)"_s,
        {id, companyId, fileName, content, sha256Hex(secret.toUtf8()), now + kLifetimeMs, uid, now});
    return u"/v1/files/"_s + id + u"?sig="_s + secret;
}

std::optional<File> fetch(Database &db, const QString &id, const QString &sig)
{
    if (sig.isEmpty() || sig.size() > 128)
        return std::nullopt;
    auto row = db.selectOne(
        u"SELECT file_name, bytes, content, sig_hash FROM export_files WHERE _id = ? AND expires_at >= ?"_s,
        {id, nowMs()});
    if (!row)
        return std::nullopt;
    const QByteArray want = row->value(u"sig_hash"_s).toString().toLatin1();
    const QByteArray got = sha256Hex(sig.toUtf8()).toLatin1();
    if (want.size() != got.size() || sodium_memcmp(want.constData(), got.constData(), size_t(want.size())) != 0)
        return std::nullopt;
    // A file made before the bytes were kept as they are is in Base64 text.
    const QString text = row->value(u"content"_s).toString();
    return File{row->value(u"file_name"_s).toString(),
        text.isEmpty() ? row->value(u"bytes"_s).toByteArray() : QByteArray::fromBase64(text.toLatin1())};
}

} // namespace mercavo::server::filelinks
