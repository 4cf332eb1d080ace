// Warehouses and suppliers: saving, listing and the refusals of bad input.
#include "tests/server/catalogue_fixture.h"

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;
using namespace mercavo::testing;

// Drives the warehouse and supplier calls through a TestBackend and a company from makeCompany,
// with its own backend, company and user in each slot. A save with an empty or missing id creates
// a record, and a save with an existing id edits it. The list calls then check the stored state,
// keyword and state filters and paging. Error answers are checked by their errCode and errMsg.
class TstPartners : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void warehouses()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"wendy"_s);
        const QString main = co.ok(u"stock/saveWarehouse"_s, {{u"id"_s, u""_s}, {u"name"_s, u" 主仓库 "_s}, {u"remark"_s, u"一楼"_s}}).toString();
        // A new warehouse answers with its id, a 24-character string.
        QCOMPARE(main.size(), 24);
        // This name holds both % and _, for the keyword checks below.
        co.ok(u"stock/saveWarehouse"_s, {{u"id"_s, u""_s}, {u"name"_s, u"100%_仓"_s}});
        // Rename, keeping the id.
        QCOMPARE(co.ok(u"stock/saveWarehouse"_s, {{u"id"_s, main}, {u"name"_s, u"总仓"_s}, {u"remark"_s, u""_s}}).toString(), main);
        HttpAnswer a = co.call(u"stock/listWarehouse"_s, {{u"pageNo"_s, 1}, {u"pageSize"_s, 12}});
        // Two, not three: saving with an existing id renamed the first warehouse in place.
        QCOMPARE(a.json.value(u"totalCount"_s).toInt(), 2);
        const QJsonObject first = a.json.value(u"data"_s).toArray().at(0).toObject();
        QCOMPARE(first.value(u"name"_s).toString(), u"总仓"_s);
        // No state was sent on save, yet the row reads state 1.
        QCOMPARE(first.value(u"state"_s).toInt(), 1);
        // % and _ match themselves.
        QCOMPARE(co.list(u"stock/listWarehouse"_s, {{u"keyword"_s, u"%_"_s}}).size(), 1);
        // Were _ a wildcard it would match both names; only the one that contains it is found.
        QCOMPARE(co.list(u"stock/listWarehouse"_s, {{u"keyword"_s, u"_"_s}}).size(), 1);
        QCOMPARE(co.list(u"stock/listWarehouse"_s, {{u"state"_s, 2}}).size(), 0);
        // State also takes a list, matching either value.
        QCOMPARE(co.list(u"stock/listWarehouse"_s, {{u"state"_s, QJsonArray{1, 2}}}).size(), 2);

        // A duplicate name is refused with the name.
        a = co.call(u"stock/saveWarehouse"_s, {{u"id"_s, u""_s}, {u"name"_s, u"总仓"_s}});
        QCOMPARE(a.errCode(), u"conflict"_s);
        QVERIFY(a.json.value(u"errMsg"_s).toString().contains(u"总仓"_s));
        // Every bad field is named in one answer.
        a = co.call(u"stock/saveWarehouse"_s, {{u"id"_s, u"nope"_s}, {u"name"_s, u"仓"_s}, {u"remark"_s, 5}});
        QCOMPARE(a.errCode(), u"invalid-param"_s);
        const QString msg = a.json.value(u"errMsg"_s).toString();
        QVERIFY2(msg.contains(u"仓库名称长度在 2 到 16 个字符"_s) && msg.contains(u"仓库描述"_s) && msg.contains(u"仓库不是有效的编号"_s),
                 qPrintable(msg));
        // A name of spaces only gets the fill-in message, not the length message.
        QCOMPARE(co.call(u"stock/saveWarehouse"_s, {{u"id"_s, u""_s}, {u"name"_s, u"  "_s}}).json.value(u"errMsg"_s).toString(),
                 u"请填写仓库名称"_s);
        // An unknown id is not found and creates nothing.
        QCOMPARE(co.call(u"stock/saveWarehouse"_s, {{u"id"_s, u"0123456789abcdef01234567"_s}, {u"name"_s, u"新仓"_s}}).errCode(),
                 u"not-found"_s);
        // Still two, so the refused save with an unknown id added no row.
        QCOMPARE(co.call(u"stock/listWarehouse"_s, {}).json.value(u"totalCount"_s).toInt(), 2);

        QCOMPARE(co.call(u"stock/deleteWarehouse"_s, {{u"warehouseId"_s, main}}).errCode(), QString());
        QCOMPARE(co.list(u"stock/listWarehouse"_s, {{u"simple"_s, true}, {u"pageSize"_s, 20}}).size(), 1);
        // Deleting the same id a second time finds nothing.
        QCOMPARE(co.call(u"stock/deleteWarehouse"_s, {{u"warehouseId"_s, main}}).errCode(), u"not-found"_s);
    }

    void suppliers()
    {
        TestBackend b;
        QVERIFY2(b.ok(), qPrintable(b.error()));
        Company co = makeCompany(b, u"甲公司"_s, u"xena"_s);
        // Thirty suppliers: number 7 has state 0, number 8 has state 2 and the rest have state 1.
        // Telephones are 1390000 followed by 1000 + i, so number 25's ends in 01025 and no other
        // contains it.
        for (int i = 1; i <= 30; ++i) {
            co.ok(u"supplier/saveSupplier"_s, {{u"name"_s, QString(u"供应商"_s + QString::number(i))},
                                              {u"contact"_s, QString(u"联系人"_s + QString::number(i))},
                                              {u"telephone"_s, QString(u"1390000"_s + QString::number(1000 + i))},
                                              {u"state"_s, i == 7 ? 0 : (i == 8 ? 2 : 1)}});
        }
        // The 25th, by part of its name, contact or telephone.
        for (const QString &k : {u"供应商25"_s, u"联系人25"_s, u"01025"_s}) {
            const QJsonArray rows = co.list(u"supplier/listSupplier"_s, {{u"pageSize"_s, 12}, {u"simple"_s, true}, {u"keyword"_s, k}});
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.at(0).toObject().value(u"name"_s).toString(), u"供应商25"_s);
        }
        HttpAnswer a = co.call(u"supplier/listSupplier"_s, {{u"pageNo"_s, 2}, {u"pageSize"_s, 15}, {u"state"_s, 1}});
        QCOMPARE(a.json.value(u"totalCount"_s).toInt(), 29); // state 0 counts as enabled
        // Of the 29, page 2 of size 15 holds the remaining 29 − 15 = 14.
        QCOMPARE(a.json.value(u"data"_s).toArray().size(), 14);

        // Editing sends back every loaded field; what is not the supplier's is ignored.
        const QString id = co.list(u"supplier/listSupplier"_s, {{u"keyword"_s, u"供应商3"_s}, {u"pageSize"_s, 1}})
                               .at(0).toObject().value(u"_id"_s).toString();
        QJsonObject rec = co.ok(u"supplier/getSupplier"_s, {{u"supplierId"_s, id}}).toObject();
        rec.insert(u"remark"_s, u"老客户"_s);
        // A company_id of some other company is sent along; the save still answers the same id,
        // and the record stays readable by this company.
        rec.insert(u"company_id"_s, u"0123456789abcdef01234567"_s);
        QCOMPARE(co.ok(u"supplier/saveSupplier"_s, rec).toString(), id);
        const QJsonObject after = co.ok(u"supplier/getSupplier"_s, {{u"supplierId"_s, id}}).toObject();
        QCOMPARE(after.value(u"remark"_s).toString(), u"老客户"_s);
        QCOMPARE(after.value(u"telephone"_s), rec.value(u"telephone"_s));

        // A one-character contact is refused; an empty one passes.
        a = co.call(u"supplier/saveSupplier"_s, {{u"name"_s, u"新供应商"_s}, {u"contact"_s, u"李"_s}});
        QCOMPARE(a.json.value(u"errMsg"_s).toString(), u"联系人长度在 2 到 16 个字符"_s);
        QCOMPARE(co.call(u"supplier/saveSupplier"_s, {{u"name"_s, u"新供应商"_s}, {u"contact"_s, u""_s}}).errCode(), QString());
        QCOMPARE(co.call(u"supplier/deleteSupplier"_s, {{u"supplierId"_s, id}}).errCode(), QString());
        // Once deleted, the supplier reads as not-found.
        QCOMPARE(co.call(u"supplier/getSupplier"_s, {{u"supplierId"_s, id}}).errCode(), u"not-found"_s);
    }
};

QTEST_GUILESS_MAIN(TstPartners)
#include "tst_partners.moc"
