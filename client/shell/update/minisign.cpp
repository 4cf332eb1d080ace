/*
 * Parses minisign public keys and verifies minisign signatures with libsodium's Ed25519 routines.
 * Both parse and verifyMinisign first pass their input through minisignText, which accepts the
 * text itself or its Base64. They then split it with linesOf and decode each key or signature line
 * with strictBase64, rejecting any byte count that does not fit the fixed layout. verifyMinisign
 * checks the key id, then the data signature, then the global signature over the trusted comment,
 * so the first failing step decides the returned SignatureCheck; describe turns that into a
 * message.
 */
#include "minisign.h"

#include <QStringList>

#include <sodium.h>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

// The key id sits between the two-byte algorithm tag and the key or signature bytes, so offsets 2
// and 2 + keyIdSize split every decoded line.
constexpr int keyIdSize = 8;
constexpr auto untrustedPrefix = "untrusted comment:"_L1;
// The prefix includes the trailing space, so the comment text taken after it starts at its first
// real character.
constexpr auto trustedPrefix = "trusted comment: "_L1;

std::optional<QByteArray> strictBase64(const QByteArray &text)
{
    // AbortOnBase64DecodingErrors makes any stray character fail instead of being skipped, so a
    // damaged line yields nullopt rather than fewer bytes.
    auto result = QByteArray::fromBase64Encoding(text.trimmed(),
                                                 QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return *result;
}

// The text itself when it already reads as minisign text, else the text that
// its Base64 decodes to, else nullopt.
std::optional<QString> minisignText(const QString &input)
{
    const QString trimmed = input.trimmed();
    if (trimmed.startsWith(untrustedPrefix))
        return trimmed;
    const auto decoded = strictBase64(trimmed.toLatin1());
    if (!decoded)
        return std::nullopt;
    const QString text = QString::fromUtf8(*decoded).trimmed();
    if (!text.startsWith(untrustedPrefix))
        return std::nullopt;
    return text;
}

QStringList linesOf(const QString &text)
{
    // Splitting on '\n' and dropping a trailing '\r' accepts both Unix and Windows line endings; a
    // final newline only adds an empty last entry, which the minimum line counts tolerate.
    QStringList lines = text.split(u'\n');
    for (QString &line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

bool verifyDetached(const QByteArray &signature, const QByteArray &message, const QByteArray &key)
{
    // True only when libsodium returns 0; the raw pointers carry no length, so callers must pass a
    // crypto_sign_BYTES signature and a crypto_sign_PUBLICKEYBYTES key, which the size checks in
    // the callers ensure.
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(signature.constData()),
                                       reinterpret_cast<const unsigned char *>(message.constData()),
                                       quint64(message.size()),
                                       reinterpret_cast<const unsigned char *>(key.constData()))
           == 0;
}

} // namespace

std::optional<MinisignPublicKey> MinisignPublicKey::parse(const QString &setting, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<MinisignPublicKey> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QString keyLine;
    // When the setting reads as key text, the key line is its second entry; otherwise the whole
    // trimmed setting is taken as the key line itself.
    if (const auto text = minisignText(setting)) {
        const QStringList lines = linesOf(*text);
        if (lines.size() < 2)
            return fail(u"public key text has no key line"_s);
        keyLine = lines.at(1);
    } else {
        keyLine = setting.trimmed();
    }
    const auto raw = strictBase64(keyLine.toLatin1());
    // The decoded key must be exactly 2 + 8 + 32 = 42 bytes, so a signature line (74 bytes) or a
    // truncated key is rejected here.
    if (!raw || raw->size() != 2 + keyIdSize + int(crypto_sign_PUBLICKEYBYTES))
        return fail(u"public key line is not a minisign key"_s);
    if (!raw->startsWith("Ed"))
        return fail(u"public key is not an Ed25519 key"_s);
    // Bytes 2 to 9 are the key id and bytes 10 to 41 the public key.
    return MinisignPublicKey{raw->mid(2, keyIdSize), raw->mid(2 + keyIdSize)};
}

SignatureCheck verifyMinisign(const QByteArray &data, const QString &signature,
                              const MinisignPublicKey &key, QString *trustedComment)
{
    // sodium_init must succeed before any libsodium call; a failure is reported as Malformed.
    if (sodium_init() < 0)
        return SignatureCheck::Malformed;
    const auto text = minisignText(signature);
    if (!text)
        return SignatureCheck::Malformed;
    const QStringList lines = linesOf(*text);
    // The first entry, the untrusted comment, is never checked; the next three must be the
    // signature, the trusted comment and the global signature, in that order.
    if (lines.size() < 4 || !lines.at(2).startsWith(trustedPrefix))
        return SignatureCheck::Malformed;

    const auto sigBlock = strictBase64(lines.at(1).toLatin1());
    const auto globalSig = strictBase64(lines.at(3).toLatin1());
    // The signature block must decode to 2 + 8 + 64 = 74 bytes and the global signature to 64.
    if (!sigBlock || sigBlock->size() != 2 + keyIdSize + int(crypto_sign_BYTES) || !globalSig
        || globalSig->size() != int(crypto_sign_BYTES))
        return SignatureCheck::Malformed;
    const QByteArray algorithm = sigBlock->left(2);
    const QByteArray sig = sigBlock->mid(2 + keyIdSize);
    if (algorithm != "Ed" && algorithm != "ED")
        return SignatureCheck::Malformed;
    // The key id is compared before any cryptography, so a signature from another key id reports
    // KeyMismatch, while a matching id with a wrong signature reports BadSignature.
    if (sigBlock->mid(2, keyIdSize) != key.keyId)
        return SignatureCheck::KeyMismatch;

    QByteArray message = data;
    // For "ED" the signed message is the unkeyed 64-byte BLAKE2b hash of the data rather than the
    // data itself.
    if (algorithm == "ED") {
        message = QByteArray(crypto_generichash_BYTES_MAX, Qt::Uninitialized);
        crypto_generichash(reinterpret_cast<unsigned char *>(message.data()), size_t(message.size()),
                           reinterpret_cast<const unsigned char *>(data.constData()),
                           quint64(data.size()), nullptr, 0);
    }
    if (!verifyDetached(sig, message, key.key))
        return SignatureCheck::BadSignature;

    const QByteArray trusted = lines.at(2).mid(trustedPrefix.size()).toUtf8();
    // The global signature covers the 64 raw signature bytes followed by the UTF-8 comment, so the
    // comment is handed out only after both checks pass.
    if (!verifyDetached(*globalSig, sig + trusted, key.key))
        return SignatureCheck::BadTrustedComment;
    if (trustedComment)
        *trustedComment = QString::fromUtf8(trusted);
    return SignatureCheck::Valid;
}

QString describe(SignatureCheck check)
{
    switch (check) {
    case SignatureCheck::Valid: return u"signature valid"_s;
    case SignatureCheck::Malformed: return u"signature is malformed"_s;
    case SignatureCheck::KeyMismatch: return u"signature was made with another key"_s;
    case SignatureCheck::BadSignature: return u"signature does not match the package"_s;
    case SignatureCheck::BadTrustedComment: return u"trusted comment was altered"_s;
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

} // namespace mercavo
