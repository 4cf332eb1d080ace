/*
 * Wraps libsodium for random ids and secrets, SHA-256 digests and Argon2 password strings, and
 * every entry point first makes sure the library is initialised once. Password hashing and
 * verifying share one counting semaphore, so only as many run at once as the machine has threads.
 */
#include "server/domain/crypto.h"

#include <QDateTime>
#include <QSemaphore>
#include <QThread>

#include <sodium.h>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

namespace {

struct SodiumInit {
    SodiumInit()
    {
        if (sodium_init() < 0)
            qFatal("libsodium could not be initialised");
    }
};

void ensureSodium()
{
    // A function-local static is built once, even when callers race, and a failed init stops the
    // process.
    static SodiumInit init;
}

constexpr unsigned long long kOpsLimit = 2;
constexpr size_t kMemLimit = 19u * 1024u * 1024u;

QSemaphore &hashSlots()
{
    // There is one slot per hardware thread, and at least one: with 8 threads, at most 8 Argon2
    // runs of 19 MiB each, about 152 MiB, are held at once.
    static QSemaphore slots(qMax(1, QThread::idealThreadCount()));
    return slots;
}

} // namespace

QString randomHex(int bytes)
{
    ensureSodium();
    QByteArray buf(bytes, Qt::Uninitialized);
    randombytes_buf(buf.data(), size_t(buf.size()));
    // Each byte becomes two hex digits, so 12 bytes give 24 characters.
    return QString::fromLatin1(buf.toHex());
}

QString newId()
{
    return randomHex(12);
}

QString randomSecret()
{
    ensureSodium();
    QByteArray buf(32, Qt::Uninitialized);
    randombytes_buf(buf.data(), size_t(buf.size()));
    // 32 bytes encode to 43 URL-safe characters once the padding is dropped.
    return QString::fromLatin1(buf.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString sha256Hex(const QByteArray &data)
{
    ensureSodium();
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()));
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(out), sizeof out).toHex());
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

QString hashPassword(const QString &password)
{
    ensureSodium();
    const QByteArray pw = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    QSemaphoreReleaser slot;
    hashSlots().acquire();
    // The releaser is armed only after acquire, so the slot is given back on both returns,
    // including the empty string on failure.
    slot = QSemaphoreReleaser(hashSlots());
    if (crypto_pwhash_str(out, pw.constData(), size_t(pw.size()), kOpsLimit, kMemLimit) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool verifyPassword(const QString &hash, const QString &password)
{
    ensureSodium();
    const QByteArray h = hash.toLatin1();
    const QByteArray pw = password.toUtf8();
    hashSlots().acquire();
    QSemaphoreReleaser slot(hashSlots());
    return crypto_pwhash_str_verify(h.constData(), pw.constData(), size_t(pw.size())) == 0;
}

void dummyPasswordCheck(const QString &password)
{
    // The dummy is hashed once, on first call, and reused; the verify result is thrown away.
    static const QString dummy = hashPassword(u"mercavo-timing-equaliser"_s);
    verifyPassword(dummy, password);
}

} // namespace mercavo::server
