// The table model over JSON rows, checked by Qt's model tester on every
// change, and the drop-down over fixed choices.
#include "client/kit/choicebox.h"
#include "client/kit/jsontablemodel.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

class TestJsonTableModel : public QObject {
    Q_OBJECT

    static QJsonArray rows()
    {
        // Four elements, and the bare string at index 2 is no object; with it dropped, view rows
        // 0, 1 and 2 hold records a, b and c. Record a has a fractional price, b has no price and
        // state 2, and c has the long name used for the tooltip check.
        return {QJsonObject{{u"_id"_s, u"a"_s}, {u"name"_s, u"总仓"_s}, {u"state"_s, 1}, {u"price"_s, 1250.5}},
                QJsonObject{{u"_id"_s, u"b"_s}, {u"name"_s, u"分仓"_s}, {u"state"_s, 2}},
                QJsonValue(u"not a record"_s),
                QJsonObject{{u"_id"_s, u"c"_s}, {u"name"_s, u"很长很长的仓库名称"_s}, {u"state"_s, 0}}};
    }

    // Columns come back as name, price, state, actions, so those are indexes 0 to 3 without a
    // check column and 1 to 4 with one.
    static QList<JsonColumn> columns()
    {
        JsonColumn state = JsonColumn::text(u"state"_s, u"状态"_s, 90);
        // format gets the whole record: state 2 gives one label and every other state, 1 and 0
        // included, the other, so records a and c read alike.
        state.format = [](const QJsonObject &r) { return r.value(u"state"_s).toInt() == 2 ? u"停用"_s : u"正常"_s; };
        state.alignment = Qt::AlignCenter;
        JsonColumn name = JsonColumn::text(u"name"_s, u"名称"_s, 160);
        name.tooltip = true;
        JsonColumn actions = JsonColumn::text(u"actions"_s, u"操作"_s, 150);
        actions.widgets = true;
        // Price is built without a width argument, which the test reads back as no header size
        // hint at all.
        return {name, JsonColumn::text(u"price"_s, u"价格"_s), state, actions};
    }

private Q_SLOTS:
    void cellsHeadersAndRoles()
    {
        JsonTableModel model;
        // With QtTest reporting, any breach of the model contract the tester sees fails the test;
        // building it before setColumns and setRows lets it watch both resets.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setColumns(columns());
        model.setRows(rows());
        QCOMPARE(model.rowCount(), 3); // the text element is skipped
        QCOMPARE(model.columnCount(), 4);
        QCOMPARE(model.data(model.index(0, 0)).toString(), u"总仓"_s);
        QCOMPARE(model.data(model.index(0, 1)).toString(), u"1250.5"_s);
        QCOMPARE(model.data(model.index(1, 1)).toString(), QString()); // absent key
        // Row 1 is record b with state 2, so format picks the first label.
        QCOMPARE(model.data(model.index(1, 2)).toString(), u"停用"_s);
        // Row 2 is record c, since the string element took no row; state 0 falls to the second
        // label.
        QCOMPARE(model.data(model.index(2, 2)).toString(), u"正常"_s);
        QCOMPARE(model.data(model.index(0, 3)).toString(), QString()); // widget column
        QCOMPARE(model.data(model.index(2, 0), Qt::ToolTipRole).toString(), u"很长很长的仓库名称"_s);
        QVERIFY(!model.data(model.index(0, 1), Qt::ToolTipRole).isValid());
        QCOMPARE(model.data(model.index(0, 2), Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
        // RecordRole returns the whole JSON object of the row rather than one cell, here the
        // record with id b.
        QCOMPARE(model.data(model.index(1, 0), JsonTableModel::RecordRole).toJsonObject().value(u"_id"_s),
                 QJsonValue(u"b"_s));
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), u"状态"_s);
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::SizeHintRole).toSize().width(), 160);
        QVERIFY(!model.headerData(1, Qt::Horizontal, Qt::SizeHintRole).isValid()); // stretches
        QCOMPARE(model.findColumn(u"state"_s), 2);
        QCOMPARE(model.findColumn(u"missing"_s), -1);
        QVERIFY(!(model.flags(model.index(0, 0)) & Qt::ItemIsEditable));
    }

    // Expected text per JSON type: whole doubles lose their decimal point, fractions keep it,
    // booleans are spelled out, and null and arrays give an empty string.
    void valueText_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("text") << QJsonValue(u"甲"_s) << u"甲"_s;
        QTest::newRow("whole number") << QJsonValue(12.0) << u"12"_s;
        QTest::newRow("negative") << QJsonValue(-3) << u"-3"_s;
        QTest::newRow("fraction") << QJsonValue(0.1) << u"0.1"_s;
        // A large whole double must print every digit, not an exponent form.
        QTest::newRow("large whole") << QJsonValue(1765584000000.0) << u"1765584000000"_s;
        QTest::newRow("true") << QJsonValue(true) << u"true"_s;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QString();
        QTest::newRow("array") << QJsonValue(QJsonArray{1, 2}) << QString();
    }
    void valueText()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QString, text);
        QCOMPARE(JsonTableModel::valueText(value), text);
    }

    // Ticks live in a first column, are cleared by new rows, and survive
    // a column change only as far as the model resets.
    void checkColumn()
    {
        JsonTableModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setColumns(columns());
        // Turning on the check column before setRows adds column 0 and shifts every configured
        // column right by one, hence five columns and name at 1.
        model.setCheckable(true);
        model.setRows(rows());
        QCOMPARE(model.columnCount(), 5);
        QCOMPARE(model.findColumn(u"name"_s), 1);
        QCOMPARE(model.data(model.index(0, 1)).toString(), u"总仓"_s);
        QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
        QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable));
        QCOMPARE(model.headerData(0, Qt::Horizontal, Qt::SizeHintRole).toSize().width(),
                 JsonTableModel::CheckColumnWidth);

        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy ticks(&model, &JsonTableModel::checkedChanged);
        // Rows are ticked out of order, 2 then 0; checkedRows still comes back sorted as 0, 2.
        QVERIFY(model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole));
        QVERIFY(model.setData(model.index(0, 0), Qt::Checked, Qt::CheckStateRole));
        // A check-state write to a data column is refused and emits nothing, so both spies stay at
        // two.
        QVERIFY(!model.setData(model.index(0, 1), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(ticks.size(), 2);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(2, 0));
        QCOMPARE(model.data(model.index(2, 0), Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QCOMPARE(model.checkedRows(), (QList<int>{0, 2}));
        // checkedRecords follows row order, so entry 1 is row 2, record c.
        QCOMPARE(model.checkedRecords().at(1).value(u"_id"_s).toString(), u"c"_s);
        // Ticking again changes nothing and says nothing.
        model.setChecked(0, true);
        QCOMPARE(ticks.size(), 2);

        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        // Replacing the rows resets the model once and, since ticks existed, clears them with one
        // more checkedChanged.
        model.setRows(QJsonArray{QJsonObject{{u"_id"_s, u"d"_s}}});
        QCOMPARE(reset.size(), 1);
        QCOMPARE(ticks.size(), 3);
        QVERIFY(model.checkedRows().isEmpty());
        model.setChecked(5, true); // out of range: ignored
        QVERIFY(model.checkedRows().isEmpty());
    }

    void updateRowAndClear()
    {
        JsonTableModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setColumns(columns());
        model.setRows(rows());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.updateRow(1, QJsonObject{{u"_id"_s, u"b"_s}, {u"name"_s, u"新名"_s}, {u"state"_s, 1}});
        QCOMPARE(changed.size(), 1);
        // The single dataChanged spans the whole row, from column 0 to the last column, 3.
        QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(1, 0));
        QCOMPARE(changed.at(0).at(1).toModelIndex(), model.index(1, 3));
        QCOMPARE(model.data(model.index(1, 0)).toString(), u"新名"_s);
        // The new state 1 moves record b to the second label.
        QCOMPARE(model.data(model.index(1, 2)).toString(), u"正常"_s);
        model.updateRow(7, {}); // out of range: ignored
        QCOMPARE(changed.size(), 1);
        model.clear();
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(model.row(0).isEmpty());
    }

    // A drop-down of fixed choices hands out the value, not the text; a
    // record's 1 matches the choice 1 whichever number type it came as.
    void choiceBoxValues()
    {
        // Each choice pairs a shown text with a JSON value; the first value is an empty string,
        // not null, and the second argument is the placeholder.
        ChoiceBox box({{u"全部"_s, u""_s}, {u"启用"_s, 1}, {u"禁用"_s, 2}}, u"请选择"_s);
        QVERIFY(box.value().isNull());
        box.setJsonValue(QJsonValue(2.0));
        QCOMPARE(box.currentText(), u"禁用"_s);
        // jsonValue returns the choice's own stored value, the integer, not the double passed in.
        QCOMPARE(box.jsonValue(), QJsonValue(2));
        box.setJsonValue(QJsonValue(qint64(1)));
        QCOMPARE(box.currentText(), u"启用"_s);
        box.setJsonValue(QJsonValue(u"1"_s)); // text "1" is no choice's value
        QCOMPARE(box.currentIndex(), -1);
        // The empty-string value is a real choice and selects the first entry.
        box.setValue(u""_s);
        QCOMPARE(box.currentText(), u"全部"_s);

        // The spy starts before setJsonValue yet ends with one signal, so a value set in code
        // emits nothing and only the Delete key does.
        QSignalSpy chosen(&box, &ChoiceBox::chosen);
        box.setJsonValue(QJsonValue(1));
        QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(&box, &del);
        QCOMPARE(box.currentIndex(), -1);
        QCOMPARE(chosen.size(), 1);
        // chosen carries a QVariant, and a cleared box reports a null one.
        QVERIFY(chosen.at(0).at(0).value<QVariant>().isNull());
    }
};

QTEST_MAIN(TestJsonTableModel)
#include "tst_jsontablemodel.moc"
