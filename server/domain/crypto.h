#pragma once
// Randomness, hashing and password storage for the back end (libsodium).
#include <QByteArray>
#include <QString>

namespace mercavo::server {

// Record ids: 24 lower-case hex characters (96 random bits).
QString newId();
// Bearer tokens and one-time secrets: 256 random bits, URL-safe base64.
QString randomSecret();
// 128-bit random id in hex, for QR scenes.
QString randomHex(int bytes);
// Hex SHA-256, used to store tokens and captcha answers without keeping them.
QString sha256Hex(const QByteArray &data);
qint64 nowMs();

// Argon2id (at least 19 MiB, t=2). Hashing is capped at the core count so a
// flood of sign-ins cannot exhaust memory.
QString hashPassword(const QString &password);
bool verifyPassword(const QString &hash, const QString &password);
// Burns the same time as a real check; used when the user does not exist so
// that timing tells nothing about which user names are taken.
void dummyPasswordCheck(const QString &password);

} // namespace mercavo::server
