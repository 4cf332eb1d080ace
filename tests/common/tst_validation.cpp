// The field rules shared by the client's forms and the back end.
#include "common/validation.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

// Each name row goes through the low-level check and all three field validators, and they must
// agree. A name counts as accepted exactly when hasHiddenCharacters is false and every validator
// returns no message.
class TstValidation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Names that people read refuse what would hide or rearrange text.
    void namesPeopleRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("latin") << u"alice"_s << true;
        QTest::newRow("chinese") << u"甲公司"_s << true;
        // A surrogate pair is valid UTF-16, unlike the lone low surrogate at the end of the list,
        // so the check judges whole code points rather than single QChar units.
        QTest::newRow("emoji (a surrogate pair)") << u"王😀"_s << true;
        // A combining accent is visible text and passes. Format characters such as the zero-width
        // and direction marks below are rejected.
        QTest::newRow("accented, combining mark") << u"Rene\u0301e"_s << true;
        QTest::newRow("right-to-left override") << u"admin\u202etxt.exe"_s << false;
        QTest::newRow("right-to-left mark") << u"ab\u200fcd"_s << false;
        QTest::newRow("zero-width space") << u"ad\u200bmin"_s << false;
        QTest::newRow("zero-width joiner") << u"ad\u200dmin"_s << false;
        QTest::newRow("byte order mark") << u"\ufeffadmin"_s << false;
        QTest::newRow("soft hyphen") << u"ad\u00admin"_s << false;
        QTest::newRow("bell") << u"ad\u0007min"_s << false;
        QTest::newRow("escape") << u"ad\u001b[31mmin"_s << false;
        QTest::newRow("C1 next line") << u"ad\u0085min"_s << false;
        QTest::newRow("line separator") << u"ad\u2028min"_s << false;
        QTest::newRow("lone surrogate") << (u"ad"_s + QChar(0xdc00) + u"min"_s) << false;
    }
    void namesPeopleRead()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        // A validator returns a message when it rejects and nullopt when it accepts, so
        // has_value() means rejected.
        QCOMPARE(!rules::hasHiddenCharacters(name), accepted);
        QCOMPARE(!rules::username(name).has_value(), accepted);
        QCOMPARE(!rules::companyName(name).has_value(), accepted);
        QCOMPARE(!rules::personName(name, u"成员姓名"_s).has_value(), accepted);
    }

    void personName()
    {
        // The label passed second appears in each message. Blank-only input counts as empty, and
        // surrounding blanks do not cause rejection when the rest is valid.
        QCOMPARE(rules::personName(u"  "_s, u"成员姓名"_s), std::optional(u"请输入成员姓名"_s));
        // 65 characters is one over the limit that the message names.
        QCOMPARE(rules::personName(QString(65, u'王'), u"成员姓名"_s), std::optional(u"成员姓名不能超过 64 个字符"_s));
        QCOMPARE(rules::personName(u"王\u202e"_s, u"成员姓名"_s), std::optional(u"成员姓名不能包含控制字符或不可见字符"_s));
        QCOMPARE(rules::personName(u" 王五 "_s, u"成员姓名"_s), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TstValidation)
#include "tst_validation.moc"
