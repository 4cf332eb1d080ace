/*
 * Checks the client's minisign verifier against signatures that testsigner makes on the fly with
 * fresh keys. verify() signs a small fake package, applies one tampering per data row to the data,
 * the signing key or the signature text, and compares the SignatureCheck verdict with the row's
 * expected one. publicKeyForms() feeds one key to MinisignPublicKey::parse in five textual forms
 * and checks both the result and the error string. The two Q_DECLARE_METATYPE lines let
 * SignatureCheck and Tamper be used as data columns.
 */
#include "client/shell/update/minisign.h"
#include "testsigner.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

Q_DECLARE_METATYPE(mercavo::SignatureCheck)

namespace {

enum class Tamper { None, Data, OtherKeyId, OtherKeySameId, TrustedComment, AsPlainText, Garbage, Algorithm };

// Lines of a signature text, by index: 0 untrusted comment, 1 signature block, 2 trusted comment,
// 3 global signature.
QString replaceLine(const QString &text, int index, const QString &line)
{
    QStringList lines = text.split(u'\n');
    lines[index] = line;
    return lines.join(u'\n');
}

} // namespace

Q_DECLARE_METATYPE(Tamper)

class TestMinisign : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void verify_data()
    {
        QTest::addColumn<QByteArray>("algorithm");
        QTest::addColumn<Tamper>("tamper");
        QTest::addColumn<SignatureCheck>("expected");
        QTest::newRow("prehashed") << QByteArray("ED") << Tamper::None << SignatureCheck::Valid;
        QTest::newRow("plain") << QByteArray("Ed") << Tamper::None << SignatureCheck::Valid;
        QTest::newRow("not Base64-wrapped") << QByteArray("ED") << Tamper::AsPlainText << SignatureCheck::Valid;
        QTest::newRow("tampered file") << QByteArray("ED") << Tamper::Data << SignatureCheck::BadSignature;
        QTest::newRow("tampered file, plain") << QByteArray("Ed") << Tamper::Data << SignatureCheck::BadSignature;
        QTest::newRow("other key id") << QByteArray("ED") << Tamper::OtherKeyId << SignatureCheck::KeyMismatch;
        // The key id matches the trusted key, so the id check passes and only the signature fails;
        // with another id the result is KeyMismatch instead.
        QTest::newRow("other key, same id") << QByteArray("ED") << Tamper::OtherKeySameId << SignatureCheck::BadSignature;
        QTest::newRow("trusted comment") << QByteArray("ED") << Tamper::TrustedComment << SignatureCheck::BadTrustedComment;
        QTest::newRow("garbage") << QByteArray("ED") << Tamper::Garbage << SignatureCheck::Malformed;
        QTest::newRow("unknown algorithm") << QByteArray("ED") << Tamper::Algorithm << SignatureCheck::Malformed;
    }
    void verify()
    {
        QFETCH(QByteArray, algorithm);
        QFETCH(Tamper, tamper);
        QFETCH(SignatureCheck, expected);

        const testsigner::Key trusted = testsigner::makeKey();
        // A copy of the trusted key, unless one of the two key rows replaces it.
        testsigner::Key signer = trusted;
        if (tamper == Tamper::OtherKeyId) {
            signer = testsigner::makeKey();
        } else if (tamper == Tamper::OtherKeySameId) {
            signer = testsigner::makeKey();
            signer.keyId = trusted.keyId;
        }
        // The literal is split so that the hex escape ends after 7f; written together, the
        // following "E" would join the escape.
        const QByteArray package("\x7f" "ELF new program build 1.5.6");
        QString text = testsigner::signatureText(package, signer, algorithm);
        QByteArray checked = package;
        switch (tamper) {
        // Changes one byte of the checked data after signing, so the signature no longer matches.
        case Tamper::Data: checked[5] = 'X'; break;
        case Tamper::TrustedComment:
            // The trusted comment changes but the global signature over it is not made again.
            text = replaceLine(text, 2, u"trusted comment: timestamp:1714550400\tfile:other"_s);
            break;
        case Tamper::Garbage: text = u"not a signature"_s; break;
        case Tamper::Algorithm: {
            // The decoded block is two algorithm bytes, the 8-byte key id, then the signature;
            // block[1] turns the second algorithm byte into 'x'.
            QByteArray block = QByteArray::fromBase64(text.split(u'\n').at(1).toLatin1());
            block[1] = 'x';
            text = replaceLine(text, 1, QString::fromLatin1(block.toBase64()));
            break;
        }
        default: break;
        }
        // Only the AsPlainText row skips the Base64 wrapping that a manifest field uses.
        const QString field = tamper == Tamper::AsPlainText
                                  ? text
                                  : QString::fromLatin1(text.toUtf8().toBase64());

        // The key is always parsed from the trusted key's setting form, whichever key signed.
        const auto key = MinisignPublicKey::parse(testsigner::publicKeySetting(trusted));
        QVERIFY(key);
        QCOMPARE(verifyMinisign(checked, field, *key), expected);
    }

    void publicKeyForms_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<bool>("valid");
        QTest::newRow("Base64 of the key text") << 0 << true;
        QTest::newRow("key text") << 1 << true;
        QTest::newRow("key line alone") << 2 << true;
        QTest::newRow("truncated key line") << 3 << false;
        QTest::newRow("empty") << 4 << false;
    }
    void publicKeyForms()
    {
        QFETCH(int, form);
        QFETCH(bool, valid);
        const testsigner::Key k = testsigner::makeKey();
        const QString text = testsigner::publicKeyText(k);
        const QString line = text.split(u'\n').at(1);
        // The form index picks one string; the full key line is Base64 of 2+8+32 = 42 bytes, 56
        // characters, so left(40) truncates it.
        const QString setting = QStringList{testsigner::publicKeySetting(k), text, line, line.left(40),
                                            QString()}
                                    .at(form);
        QString error;
        const auto key = MinisignPublicKey::parse(setting, &error);
        QCOMPARE(key.has_value(), valid);
        // An error message is set exactly when parsing fails.
        QCOMPARE(error.isEmpty(), valid);
        if (valid) {
            QCOMPARE(key->keyId, k.keyId);
            QCOMPARE(key->key, k.publicKey);
        }
    }
};

QTEST_GUILESS_MAIN(TestMinisign)
#include "tst_minisign.moc"
