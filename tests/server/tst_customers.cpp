// Customers and areas: saving with an area path, the keyword and state
// filters, the member's customer scope, and refusals of bad input.
#include "tests/server/sales_fixture.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using namespace mercavo::testing;

// Tests of customers (stores) and areas; makeCompany and addMemberWith return a Company bound to
// one signed-in user, and its ok, list and call helpers return the data value, the data array, or
// the full answer of an action.
class TstCustomers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The area list has to arrive parents first: each row's parent_id must either be empty or
    // belong to a row already seen, which the parent map records as the loop goes.
    void areasFormATree()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"amy"_s);
        const QJsonArray areas = co.list(u"area/listAreaAll"_s, {});
        QVERIFY(areas.size() > 3000);
        QHash<QString, QString> parent;
        for (const QJsonValue &v : areas) {
            const QJsonObject a = v.toObject();
            // Parents come before their children.
            const QString p = a.value(u"parent_id"_s).toString();
            // A row whose parent turns up only later in the list fails here, and its own _id is
            // printed in the message.
            QVERIFY2(p.isEmpty() || parent.contains(p), qPrintable(a.value(u"_id"_s).toString()));
            parent.insert(a.value(u"_id"_s).toString(), p);
        }
        QCOMPARE(areas.at(0).toObject().value(u"name"_s).toString(), u"北京市"_s);
        // 110105 is the district code that the customer tests below use as the last step of their
        // Beijing area path.
        QCOMPARE(parent.value(u"110105"_s), u"110100"_s);
    }

    void saveListAndFilter()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"bob"_s);
        // area_ids is the full path from province to district; the area_name sent here is
        // deliberately wrong so that the next read can show the server rebuilds it from the path.
        const QString id = makeStore(co, u"朝阳便利店"_s,
            {{u"area_ids"_s, QJsonArray{u"110000"_s, u"110100"_s, u"110105"_s}}, {u"max_debt_amount"_s, 5000},
                {u"sale_grade"_s, 1}, {u"area_name"_s, u"伪造"_s}});
        QCOMPARE(id.size(), 24);
        // Twelve more customers: 客户3 gets state 0 and 客户4 gets state 2, the rest state 1.
        // Telephones are 1390000 followed by 1000+i, so 客户12 has 13900001012.
        for (int i = 1; i <= 12; ++i)
            makeStore(co, u"客户"_s + QString::number(i),
                {{u"contact"_s, QString(u"联系人"_s + QString::number(i))},
                    {u"telephone"_s, QString(u"1390000"_s + QString::number(1000 + i))},
                    {u"state"_s, i == 3 ? 0 : (i == 4 ? 2 : 1)}});
        QJsonObject rec = co.ok(u"store/getStore"_s, {{u"storeId"_s, id}}).toObject();
        QCOMPARE(rec.value(u"area_name"_s).toString(), u"北京市 / 北京市 / 朝阳区"_s); // from the path, not as sent
        QCOMPARE(rec.value(u"area_id"_s).toString(), u"110105"_s);
        QCOMPARE(rec.value(u"max_debt_amount"_s).toInt(), 5000);
        // The editor sends back what it loaded; server fields are ignored.
        rec.insert(u"remark"_s, u"老客户"_s);
        rec.insert(u"create_time"_s, 1);
        rec.insert(u"area_ids"_s, QJsonArray{});
        QCOMPARE(co.ok(u"store/saveStore"_s, rec).toString(), id);
        rec = co.ok(u"store/getStore"_s, {{u"storeId"_s, id}}).toObject();
        QCOMPARE(rec.value(u"remark"_s).toString(), u"老客户"_s);
        QCOMPARE(rec.value(u"area_name"_s).toString(), QString());
        QVERIFY(rec.value(u"create_time"_s).toDouble() > 1);

        // Keyword over name, contact and telephone, literal.
        for (const QString &k : {u"客户12"_s, u"联系人12"_s, u"01012"_s}) {
            const QJsonArray rows = co.list(u"store/listStore"_s, {{u"keyword"_s, k}});
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.at(0).toObject().value(u"name"_s).toString(), u"客户12"_s);
        }
        // A lone "%" matches nothing, so the keyword is matched as literal text and not as a
        // wildcard.
        QCOMPARE(co.list(u"store/listStore"_s, {{u"keyword"_s, u"%"_s}}).size(), 0);
        // State 1 covers the eleven 客户 rows other than 客户4, since 客户3's state 0 counts as enabled,
        // plus 朝阳便利店, which makes 12; page 2 of size 10 then holds the last 2.
        HttpAnswer a = co.call(
            u"store/listStore"_s, {{u"state"_s, 1}, {u"pageNo"_s, 2}, {u"pageSize"_s, 10}, {u"totalCount"_s, 1}});
        QCOMPARE(a.json.value(u"totalCount"_s).toInt(), 12); // 0 counts as enabled
        QCOMPARE(a.json.value(u"data"_s).toArray().size(), 2);
        QCOMPARE(co.list(u"store/listStore"_s, {{u"state"_s, 2}}).size(), 1);
        // The picker: compact rows of enabled customers.
        const QJsonArray picked
            = co.list(u"store/listStore"_s, {{u"simple"_s, true}, {u"pageSize"_s, 12}, {u"keyword"_s, u"客户"_s}});
        QCOMPARE(picked.size(), 11);
        QVERIFY(!picked.at(0).toObject().contains(u"remark"_s));
        QVERIFY(picked.at(0).toObject().contains(u"sale_grade"_s));

        QCOMPARE(co.call(u"store/deleteStore"_s, {{u"storeId"_s, id}}).errCode(), QString());
        QCOMPARE(co.call(u"store/getStore"_s, {{u"storeId"_s, id}}).errCode(), u"not-found"_s);
    }

    // Each record is refused with an errMsg containing the message; in the broken path, 120100
    // does not lie under 110000.
    void refusals_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("message");
        QTest::newRow("one-character name") << QJsonObject{{u"name"_s, u"甲"_s}} << u"客户名称长度在 2 到 32 个字符"_s;
        QTest::newRow("no name") << QJsonObject{{u"name"_s, u" "_s}} << u"请填写客户名称"_s;
        QTest::newRow("one-character contact")
            << QJsonObject{{u"name"_s, u"甲乙"_s}, {u"contact"_s, u"李"_s}} << u"联系人长度在 2 到 16 个字符"_s;
        QTest::newRow("broken area path")
            << QJsonObject{{u"name"_s, u"甲乙"_s}, {u"area_ids"_s, QJsonArray{u"110000"_s, u"120100"_s}}}
            << u"所属区域不存在"_s;
        QTest::newRow("negative credit") << QJsonObject{{u"name"_s, u"甲乙"_s}, {u"max_debt_amount"_s, -1}}
                                         << u"信用额度不能小于 0"_s;
        QTest::newRow("unknown salesman")
            << QJsonObject{{u"name"_s, u"甲乙"_s}, {u"sale_mid"_s, u"0123456789abcdef01234567"_s}}
            << u"关联业务员不存在"_s;
    }

    // After a refusal the customer list must still be empty, so a refused save writes nothing.
    void refusals()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, message);
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"cat"_s);
        const HttpAnswer a = co.call(u"store/saveStore"_s, record);
        QVERIFY2(
            a.json.value(u"errMsg"_s).toString().contains(message), qPrintable(a.json.value(u"errMsg"_s).toString()));
        QCOMPARE(co.list(u"store/listStore"_s, {}).size(), 0);
    }

    // The export: a real workbook of the customers the list shows, behind a
    // link that only works with its signature and only for a while.
    void exportToSpreadsheet()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"eva"_s);
        makeStore(co, u"朝阳便利店"_s,
            {{u"area_ids"_s, QJsonArray{u"110000"_s, u"110100"_s, u"110105"_s}}, {u"sale_grade"_s, 2}});
        makeStore(co, u"停用的店"_s, {{u"state"_s, 2}});
        // The export takes the list's filters; state 1 leaves the disabled 停用的店 out of the
        // workbook.
        const HttpAnswer a = co.call(
            u"store/exportStore"_s, {{u"state"_s, 1}, {u"keyword"_s, u""_s}, {u"pageNo"_s, 1}, {u"pageSize"_s, 10}});
        QCOMPARE(a.errCode(), QString());
        const QString fileName = a.json.value(u"fileName"_s).toString();
        // The name is 客户列表-, then exactly 14 digits, then .xlsx.
        QVERIFY2(QRegularExpression(u"^客户列表-\\d{14}\\.xlsx$"_s).match(fileName).hasMatch(), qPrintable(fileName));
        const QUrl url(a.json.value(u"fileUrl"_s).toString());
        QCOMPARE(url.port(), b.port());
        // httplib's Get takes a path string, so the link's path is joined with its fully encoded
        // query, which carries the signature.
        const std::string path = url.path().toStdString() + "?" + url.query(QUrl::FullyEncoded).toStdString();
        httplib::Client c("127.0.0.1", b.port());
        auto r = c.Get(path);
        QVERIFY(r && r->status == 200);
        // An xlsx workbook is a zip archive, and zip data begins with the bytes "PK".
        QVERIFY(QByteArray::fromStdString(r->body).startsWith("PK"));
        QVERIFY(r->get_header_value("Content-Disposition").find("attachment") != std::string::npos);
        // The sheet's text, read back with an ordinary zip reader.
        QTemporaryDir dir;
        QFile f(dir.filePath(u"x.xlsx"_s));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromStdString(r->body));
        f.close();
        // python3 must be on the PATH: its zipfile module joins the raw text of every entry under
        // xl/, so cell strings and shared strings can be searched without an xlsx parser.
        QProcess py;
        py.start(u"python3"_s,
            {u"-c"_s,
                u"import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                "print(''.join(z.read(n).decode() for n in z.namelist() if n.startswith('xl/')))"_s,
                f.fileName()});
        QVERIFY(py.waitForFinished(30000));
        const QString sheet = QString::fromUtf8(py.readAllStandardOutput());
        // 二级 and 正常 show that grade and state are exported as text labels, and the area column
        // holds the rebuilt path name.
        for (const QString &want :
            {u"客户名称"_s, u"朝阳便利店"_s, u"北京市 / 北京市 / 朝阳区"_s, u"二级"_s, u"正常"_s})
            QVERIFY2(sheet.contains(want), qPrintable(want));
        QVERIFY(!sheet.contains(u"停用的店"_s));

        // Without its signature, with another, or after its time: nothing.
        QCOMPARE(c.Get(url.path().toStdString())->status, 404);
        QCOMPARE(c.Get(url.path().toStdString() + "?sig=x")->status, 404);
        b.db().exec(u"UPDATE export_files SET expires_at = 1"_s);
        QCOMPARE(c.Get(path)->status, 404);
        // Members without store-export may not export.
        Company eve = addMemberWith(b, co, u"eve"_s, {u"store-query"_s});
        QCOMPARE(eve.call(u"store/exportStore"_s, {}).errCode(), u"forbidden"_s);
    }

    // A member without query-store-all sees the customers they look after or
    // created, and only inside their areas.
    void memberScope()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"dan"_s);
        QString mid;
        // addMemberWith writes sam's member id into mid; that id is then set as the salesman of
        // the first store and later used to limit his areas.
        Company sam = addMemberWith(b, co, u"sam"_s, {u"store-query"_s, u"store-edit"_s}, &mid);
        // Three customers: one with sam as salesman, one created by dan with no salesman, and one
        // sam created himself with a Shanghai area path.
        const QString his = makeStore(co, u"他的客户"_s, {{u"sale_mid"_s, mid}});
        const QString other = makeStore(co, u"别人的客户"_s);
        const QString own = makeStore(sam, u"自建客户"_s, {{u"area_ids"_s, QJsonArray{u"310000"_s, u"310100"_s}}});
        // Names are sorted before comparing, so the checks do not depend on the server's row
        // order.
        auto names = [&](const QJsonArray &rows) {
            QStringList out;
            for (const QJsonValue &v : rows)
                out.append(v.toObject().value(u"name"_s).toString());
            out.sort();
            return out;
        };
        QCOMPARE(names(sam.list(u"store/listStore"_s, {})), (QStringList{u"他的客户"_s, u"自建客户"_s}));
        QCOMPARE(sam.call(u"store/getStore"_s, {{u"storeId"_s, other}}).errCode(), u"not-found"_s);
        // A save aimed at a customer outside sam's scope gets the same not-found that reading it
        // does.
        QCOMPARE(sam.call(u"store/saveStore"_s, {{u"_id"_s, other}, {u"name"_s, u"改名"_s}}).errCode(), u"not-found"_s);
        QCOMPARE(co.list(u"store/listStore"_s, {}).size(), 3);
        // Limited to Shanghai: only the customer there.
        b.db().exec(u"UPDATE members SET area_ids = ? WHERE _id = ?"_s, {u"[\"310000\"]"_s, mid});
        QCOMPARE(names(sam.list(u"store/listStore"_s, {{u"simple"_s, true}})), QStringList{u"自建客户"_s});
        QCOMPARE(sam.call(u"store/getStore"_s, {{u"storeId"_s, his}}).errCode(), u"not-found"_s);
        QCOMPARE(sam.call(u"store/getStore"_s, {{u"storeId"_s, own}}).errCode(), QString());
        // Without store-query the page is refused; the picker is not.
        Company eve = addMemberWith(b, co, u"eve"_s, {});
        QCOMPARE(eve.call(u"store/listStore"_s, {}).errCode(), u"forbidden"_s);
        QCOMPARE(eve.call(u"store/listStore"_s, {{u"simple"_s, true}}).errCode(), QString());
        QCOMPARE(eve.call(u"store/saveStore"_s, {{u"name"_s, u"新客户"_s}}).errCode(), u"forbidden"_s);
    }
};

QTEST_GUILESS_MAIN(TstCustomers)
#include "tst_customers.moc"
