#pragma once
// Checking Ed25519 signatures in the minisign text format.
//
// Public key text (the update setting holds it Base64-encoded as a whole):
//   untrusted comment: <anything>
//   base64( "Ed" | key id (8 bytes) | public key (32 bytes) )
// Signature text (as text, or Base64 of the whole text):
//   untrusted comment: <anything>
//   base64( "Ed" or "ED" | key id (8) | signature (64) )
//   trusted comment: <text>
//   base64( global signature (64) )
// "Ed" signs the file itself, "ED" signs its BLAKE2b-512 hash. The global
// signature covers the signature bytes followed by the trusted comment text, so
// the trusted comment cannot be altered either.
#include <QByteArray>
#include <QString>

#include <optional>

namespace mercavo {

struct MinisignPublicKey {
    QByteArray keyId; // 8 bytes
    QByteArray key;   // 32 bytes

    // Accepts the Base64 of the key text, the key text itself, or its key line
    // alone; nullopt (and a reason) for anything else.
    static std::optional<MinisignPublicKey> parse(const QString &setting, QString *error = nullptr);
};

enum class SignatureCheck {
    Valid,
    Malformed,         // not a signature text, or an unknown algorithm
    KeyMismatch,       // signed by another key id
    BadSignature,      // the data or the signature was altered, or another key signed it
    BadTrustedComment, // the trusted comment was altered
};

// On Valid, `trustedComment` (when given) receives the signed comment text.
SignatureCheck verifyMinisign(const QByteArray &data, const QString &signature,
                              const MinisignPublicKey &key, QString *trustedComment = nullptr);
QString describe(SignatureCheck check);

} // namespace mercavo
