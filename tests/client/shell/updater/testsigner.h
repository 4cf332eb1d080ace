#pragma once
// Makes throwaway signing keys and minisign-format signatures for the tests;
// release keys are never part of the tree.
#include <QByteArray>
#include <QString>

#include <sodium.h>

namespace testsigner {

struct Key {
    QByteArray keyId{8, '\0'};
    QByteArray publicKey{crypto_sign_PUBLICKEYBYTES, '\0'};
    QByteArray secretKey{crypto_sign_SECRETKEYBYTES, '\0'};
};

inline unsigned char *bytes(QByteArray &a) { return reinterpret_cast<unsigned char *>(a.data()); }
inline const unsigned char *bytes(const QByteArray &a)
{
    return reinterpret_cast<const unsigned char *>(a.constData());
}

inline Key makeKey()
{
    if (sodium_init() < 0)
        qFatal("libsodium unavailable");
    Key k;
    randombytes_buf(bytes(k.keyId), size_t(k.keyId.size()));
    crypto_sign_keypair(bytes(k.publicKey), bytes(k.secretKey));
    return k;
}

inline QString publicKeyText(const Key &k)
{
    return QStringLiteral("untrusted comment: minisign public key %1\n%2\n")
        .arg(QString::fromLatin1(k.keyId.toHex().toUpper()),
             QString::fromLatin1(QByteArray("Ed" + k.keyId + k.publicKey).toBase64()));
}

// The form the update settings hold: Base64 of the whole key text.
inline QString publicKeySetting(const Key &k)
{
    return QString::fromLatin1(publicKeyText(k).toUtf8().toBase64());
}

inline QByteArray detached(const QByteArray &message, const Key &k)
{
    QByteArray sig(crypto_sign_BYTES, '\0');
    crypto_sign_detached(bytes(sig), nullptr, bytes(message), quint64(message.size()), bytes(k.secretKey));
    return sig;
}

// The signature text; "ED" signs the BLAKE2b-512 hash of the data, "Ed" the data.
inline QString signatureText(const QByteArray &data, const Key &k, const QByteArray &algorithm = "ED",
                             const QString &trusted = QStringLiteral("timestamp:1714550400\tfile:mercavo"))
{
    QByteArray message = data;
    if (algorithm == "ED") {
        message = QByteArray(crypto_generichash_BYTES_MAX, '\0');
        crypto_generichash(bytes(message), size_t(message.size()), bytes(data), quint64(data.size()),
                           nullptr, 0);
    }
    const QByteArray sig = detached(message, k);
    const QByteArray global = detached(QByteArray(sig + trusted.toUtf8()), k);
    return QStringLiteral("untrusted comment: signature from minisign secret key\n%1\ntrusted comment: %2\n%3\n")
        .arg(QString::fromLatin1(QByteArray(algorithm + k.keyId + sig).toBase64()), trusted,
             QString::fromLatin1(global.toBase64()));
}

// The form a manifest carries: Base64 of the whole signature text.
// The release tool signs the version into the trusted comment.
inline QString signatureField(const QByteArray &data, const Key &k, const QString &version = QStringLiteral("1.5.6"))
{
    return QString::fromLatin1(
        signatureText(data, k, "ED", QStringLiteral("timestamp:1714550400\tfile:mercavo\tversion:") + version)
            .toUtf8()
            .toBase64());
}

} // namespace testsigner
