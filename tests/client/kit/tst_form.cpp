/*
 * Tests the Form widget and the formrules factories. Each factory returns a FormRule that maps a
 * value to an optional message, with no message meaning accepted. The slots cover single rules,
 * validate() with focus and live re-checking, checks when focus leaves a field, custom value
 * getters, and hidden fields.
 */
#include "client/kit/form.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

using namespace mercavo;
using namespace Qt::Literals::StringLiterals;

class TstForm : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void rules_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("message"); // empty: accepted
        // required rejects empty, whitespace-only and null values and an empty list, but accepts
        // the number 0.
        QTest::newRow("required, empty") << u"required"_s << QVariant(u""_s) << u"必填"_s;
        QTest::newRow("required, blank") << u"required"_s << QVariant(u"  "_s) << u"必填"_s;
        QTest::newRow("required, no value") << u"required"_s << QVariant() << u"必填"_s;
        QTest::newRow("required, empty list") << u"required"_s << QVariant(QStringList()) << u"必填"_s;
        QTest::newRow("required, number 0") << u"required"_s << QVariant(0) << QString();
        // length lets an empty value pass and has inclusive bounds: 2 and 32 characters pass,
        // while 1 and 33 fail.
        QTest::newRow("length, empty passes") << u"length"_s << QVariant(u""_s) << QString();
        QTest::newRow("length, 1 char") << u"length"_s << QVariant(u"张"_s) << u"长度"_s;
        QTest::newRow("length, 2 chars") << u"length"_s << QVariant(u"张三"_s) << QString();
        QTest::newRow("length, 32 chars") << u"length"_s << QVariant(QString(32, u'x')) << QString();
        QTest::newRow("length, 33 chars") << u"length"_s << QVariant(QString(33, u'x')) << u"长度"_s;
        // pattern must match the whole text, so "12a" fails even though it contains digits.
        QTest::newRow("pattern, whole text") << u"pattern"_s << QVariant(u"12a"_s) << u"数字"_s;
        QTest::newRow("pattern, digits") << u"pattern"_s << QVariant(u"123"_s) << QString();
        // range parses strings, refusing ones that are not numbers and values below 0.
        QTest::newRow("range, negative") << u"range"_s << QVariant(u"-1"_s) << u"范围"_s;
        QTest::newRow("range, not a number") << u"range"_s << QVariant(u"abc"_s) << u"范围"_s;
        QTest::newRow("range, inside") << u"range"_s << QVariant(7.5) << QString();
    }
    void rules()
    {
        QFETCH(QString, rule);
        QFETCH(QVariant, value);
        QFETCH(QString, message);
        FormRule r;
        if (rule == "required"_L1)
            r = formrules::required(u"必填"_s);
        else if (rule == "length"_L1)
            r = formrules::length(2, 32, u"长度"_s);
        else if (rule == "pattern"_L1)
            r = formrules::pattern(QRegularExpression(u"\\d+"_s), u"数字"_s);
        else
            r = formrules::range(0, 100, u"范围"_s);
        // value_or turns "accepted" into an empty string so it can be compared with the message
        // column.
        QCOMPARE(r(value).value_or(QString()), message);
    }

    // validate() shows every message, focuses the first failing field, and
    // a fixed value loses its message as the user types.
    void validateShowsMessagesAndFocuses()
    {
        QWidget window;
        auto *form = new Form(&window);
        auto *name = new QLineEdit;
        auto *code = new QLineEdit;
        auto *contact = new QLineEdit;
        form->addField(u"name"_s, u"客户名称"_s, name,
                       {formrules::required(u"请填写客户名称"_s),
                        formrules::length(2, 32, u"长度在 2 到 32 个字符"_s)});
        form->addField(u"code"_s, u"客户编码"_s, code);
        form->addField(u"contact"_s, u"联系人"_s, contact,
                       {formrules::length(2, 16, u"长度在 2 到 16 个字符"_s)});
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // Focus starts on code, so the move to name by validate() can be observed.
        code->setFocus();
        // One character, below contact's minimum of 2.
        contact->setText(u"王"_s);
        QVERIFY(!form->validate());
        QCOMPARE(form->errorText(u"name"_s), u"请填写客户名称"_s);
        QCOMPARE(form->errorText(u"code"_s), QString());
        QCOMPARE(form->errorText(u"contact"_s), u"长度在 2 到 16 个字符"_s);
        QCOMPARE(QApplication::focusWidget(), name);
        QVERIFY(name->property("invalid").toBool());
        // Only error labels that hold a message are visible: those of name and contact.
        auto errorLabels = form->findChildren<QLabel *>(u"formError"_s);
        QCOMPARE(std::count_if(errorLabels.begin(), errorLabels.end(),
                               [](QLabel *l) { return l->isVisible(); }),
                 2);

        // After validate(), each edit re-checks the field: one character passes required but fails
        // length, and a second character clears the message.
        name->insert(u"张"_s);
        QCOMPARE(form->errorText(u"name"_s), u"长度在 2 到 32 个字符"_s);
        name->insert(u"三"_s);
        QCOMPARE(form->errorText(u"name"_s), QString());
        QVERIFY(!name->property("invalid").toBool());

        // An empty value skips the length rule, so the form now passes.
        contact->clear(); // an empty optional field passes
        QVERIFY(form->validate());

        form->clearValidate();
        QCOMPARE(form->errorText(u"contact"_s), QString());
    }

    void leavingAFieldChecksIt()
    {
        QWidget window;
        auto *form = new Form(&window);
        auto *name = new QLineEdit;
        auto *other = new QLineEdit;
        form->addField(u"name"_s, u"客户名称"_s, name, {formrules::required(u"请填写客户名称"_s)});
        form->addField(u"other"_s, u"备注"_s, other);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Making the window active lets the focus change below produce a focus-out on name.
        QApplication::setActiveWindow(&window);

        name->setFocus();
        QCOMPARE(form->errorText(u"name"_s), QString());
        other->setFocus();
        // Only leaving the field triggers the check; focusing it alone did not.
        QCOMPARE(form->errorText(u"name"_s), u"请填写客户名称"_s);
        // The label carries the required mark.
        QVERIFY(form->findChild<QLabel *>(u"formRequired"_s)->isVisibleTo(form));
    }

    void valuesFromAnyEditor()
    {
        Form form;
        auto *state = new QComboBox;
        state->addItem(u"启用"_s, 1);
        state->addItem(u"停用"_s, 2);
        form.addField(u"state"_s, u"启用状态"_s, state, {formrules::required(u"请选择"_s)});
        // Without a getter, a combo box's value is its current text.
        QCOMPARE(form.value(u"state"_s).toString(), u"启用"_s);
        // The getter replaces how the value is read, so index 1 now yields its data, 2.
        form.setValueGetter(u"state"_s, [state] { return state->currentData(); });
        state->setCurrentIndex(1);
        QCOMPARE(form.value(u"state"_s).toInt(), 2);
        // A hidden field is not checked.
        form.setValueGetter(u"state"_s, [] { return QVariant(); });
        QVERIFY(!form.validate());
        form.setFieldVisible(u"state"_s, false);
        QVERIFY(form.validate());
    }
};

QTEST_MAIN(TstForm)
#include "tst_form.moc"
