// The transport's request rules, case by case (the server tests cover them
// over HTTP).
#include "server/http/requestrules.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo::server;

class TstRequestRules : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void logField_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("plain") << u"mine/getMyCompany"_s << u"mine/getMyCompany"_s;
        QTest::newRow("chinese kept") << u"甲公司"_s << u"甲公司"_s;
        // A raw newline would begin a new log line that looks real. Escaping it keeps the value on
        // its own line.
        QTest::newRow("newline forges a line") << u"x\n2026-01-01 forged"_s << u"x\\x0a2026-01-01\\x20forged"_s;
        QTest::newRow("carriage return, tab, nul") << QString(u"a\r\tb\0"_s) << u"a\\x0d\\x09b\\x00"_s;
        // Escaping the space stops the value from ending its field and starting a forged company=…
        // field.
        QTest::newRow("space cannot fake a field") << u"x company=y"_s << u"x\\x20company=y"_s;
        // The backslash itself is escaped as \x5c, so an input that literally reads \x0a cannot be
        // mistaken for an escaped newline.
        QTest::newRow("backslash stays unambiguous") << u"a\\x0a"_s << u"a\\x5cx0a"_s;
        QTest::newRow("delete") << u"a\x7f"_s << u"a\\x7f"_s;
        QTest::newRow("next line C1") << u"a\u0085b"_s << u"a\\u{85}b"_s;
        QTest::newRow("line separator") << u"a\u2028b"_s << u"a\\u{2028}b"_s;
        QTest::newRow("right-to-left override") << u"a\u202eb"_s << u"a\\u{202e}b"_s;
        // A high surrogate with no low half is not valid text, so it is escaped rather than kept.
        QTest::newRow("lone surrogate") << QString(QChar(0xd800)) << u"\\u{d800}"_s;
        QTest::newRow("emoji pair kept") << u"a😀"_s << u"a😀"_s;
        // 120 characters are cut to the first 100, followed by an ellipsis character.
        QTest::newRow("cut") << QString(120, u'a') << QString(100, u'a') + u'…';
    }
    void logField()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(requestrules::logField(in), out);
    }

    // Rows for bodyVerdict. Only the media type application/json is parsed, in any case, with
    // whitespace around it and parameters after it. Form types, text/plain and a missing type are
    // refused when there is a body.
    void bodyVerdict_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<bool>("empty");
        QTest::addColumn<bool>("takesParameters");
        QTest::addColumn<int>("verdict");
        // The verdicts are stored as ints, so the table holds plain columns and the result is cast
        // to compare.
        const int parse = int(requestrules::BodyVerdict::Parse), empty = int(requestrules::BodyVerdict::Empty),
                  refuse = int(requestrules::BodyVerdict::Refuse);
        QTest::newRow("json") << QByteArray("application/json") << false << true << parse;
        QTest::newRow("json charset") << QByteArray("application/json; charset=utf-8") << false << true << parse;
        QTest::newRow("json any case, spaces")
            << QByteArray(" Application/JSON ;charset=UTF-8") << false << true << parse;
        QTest::newRow("text/plain (a browser form)") << QByteArray("text/plain") << false << true << refuse;
        QTest::newRow("urlencoded form") << QByteArray("application/x-www-form-urlencoded") << false << true << refuse;
        QTest::newRow("multipart form") << QByteArray("multipart/form-data; boundary=x") << false << true << refuse;
        QTest::newRow("none") << QByteArray() << false << true << refuse;
        // A type that only starts with application/json is not JSON.
        QTest::newRow("json prefix only") << QByteArray("application/jsonp") << false << true << refuse;
        // JSON named as a parameter value does not make the type JSON.
        QTest::newRow("json in a parameter") << QByteArray("text/plain; x=application/json") << false << true << refuse;
        QTest::newRow("empty json body") << QByteArray("application/json") << true << true << empty;
        // These three rows differ only by the flags: an empty text/plain body is refused when the
        // action takes parameters, but counts as Empty when it takes none.
        QTest::newRow("empty text body, takes parameters") << QByteArray("text/plain") << true << true << refuse;
        QTest::newRow("empty body, no parameters, no type") << QByteArray() << true << false << empty;
        QTest::newRow("empty body, no parameters, text") << QByteArray("text/plain") << true << false << empty;
        QTest::newRow("body, no parameters, text") << QByteArray("text/plain") << false << false << refuse;
        // A JSON body is parsed even for an action that takes no parameters.
        QTest::newRow("body, no parameters, json") << QByteArray("application/json") << false << false << parse;
    }
    void bodyVerdict()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(bool, empty);
        QFETCH(bool, takesParameters);
        QFETCH(int, verdict);
        QCOMPARE(int(requestrules::bodyVerdict(contentType.toStdString(), empty, takesParameters)), verdict);
    }

    // Rows for authorizationCredential. No header, a blank one, or a scheme with no token all give
    // an empty credential. Bearer is matched in any case, and whitespace around the token is
    // dropped. Any other shape is returned whole behind a '?'. The result is then not empty, yet
    // it cannot match a bare token.
    void authorizationCredential_data()
    {
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<QString>("credential");
        QTest::newRow("none") << QByteArray() << QString();
        QTest::newRow("blank") << QByteArray("   ") << QString();
        QTest::newRow("scheme only") << QByteArray("Bearer") << QString();
        QTest::newRow("scheme and space") << QByteArray("Bearer   ") << QString();
        QTest::newRow("bearer") << QByteArray("Bearer abc-_1") << u"abc-_1"_s;
        QTest::newRow("lower case") << QByteArray("bearer abc") << u"abc"_s;
        QTest::newRow("upper case, tab, spaces") << QByteArray("BEARER\t abc  ") << u"abc"_s;
        QTest::newRow("other scheme") << QByteArray("Basic YWxpY2U6cHc=") << u"?Basic YWxpY2U6cHc="_s;
        // With no separator after Bearer, the text is not the scheme, so it takes the '?' form.
        QTest::newRow("scheme glued to token") << QByteArray("Bearerabc") << u"?Bearerabc"_s;
        QTest::newRow("token alone") << QByteArray("abc") << u"?abc"_s;
        // A 2000-character token comes back cut to 1024 characters.
        QTest::newRow("long") << (QByteArray("Bearer ") + QByteArray(2000, 'a')) << QString(1024, u'a');
    }
    void authorizationCredential()
    {
        QFETCH(QByteArray, header);
        QFETCH(QString, credential);
        QCOMPARE(requestrules::authorizationCredential(header.toStdString()), credential);
    }
};

QTEST_GUILESS_MAIN(TstRequestRules)
#include "tst_requestrules.moc"
