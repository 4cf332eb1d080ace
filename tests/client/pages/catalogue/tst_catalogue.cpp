// The catalogue pages and goods pickers in the whole client, offscreen, on
// the embedded back end with a temporary SQLite file.
#include "client/kit/dragtree.h"
#include "client/kit/drawer.h"
#include "client/kit/form.h"
#include "client/kit/toast.h"
#include "client/layout/appmain.h"
#include "client/layout/layout.h"
#include "client/nav/dictionaryactions.h"
#include "client/nav/gateway.h"
#include "client/nav/router.h"
#include "client/nav/session.h"
#include "client/pages/catalogue/dictionarypage.h"
#include "client/pages/catalogue/goodscreate.h"
#include "client/pages/catalogue/goodsmultispecdialog.h"
#include "client/pages/catalogue/goodsmultiunitdialog.h"
#include "client/pages/catalogue/goodspropsdialog.h"
#include "client/pages/frame/loginpage.h"
#include "client/pages/frame/rootoutlet.h"
#include "client/shell/clientapp.h"
#include "client/state/keyvaluestore.h"
#include "client/state/store.h"
#include "server/domain/setup.h"
#include "server/storage/database.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

namespace {
const QString Password = u"secret-123"_s;

// Pictures of pages and dialogs land here when MERCAVO_SHOTS names a folder.
void shot(QWidget *w, const QString &name)
{
    const QString dir = qEnvironmentVariable("MERCAVO_SHOTS");
    if (!dir.isEmpty() && w)
        w->grab().save(dir + u"/"_s + name + u".png"_s);
}

class Run {
public:
    QTemporaryDir dir;
    std::unique_ptr<ClientApp> app;

    void seed()
    {
        server::Database db(*server::DbUrl::parse(u"sqlite:"_s + dir.filePath(u"mercavo.sqlite"_s), nullptr));
        QString error;
        if (!db.open(&error))
            qFatal("seed: %s", qPrintable(error));
        if (!server::setup::createCompany(db, u"甲公司"_s, u"boss"_s, Password, &error))
            qFatal("seed: %s", qPrintable(error));
    }
    void start()
    {
        seed();
        ShellOptions options;
        options.dataDir = dir.path();
        options.noUpdate = true;
        app = std::make_unique<ClientApp>(options);
        QString error;
        QVERIFY2(app->start(&error), qPrintable(error));
        app->window()->resize(1400, 860);
        QTRY_VERIFY_WITH_TIMEOUT(login() != nullptr, 15000);
        login()->setCurrentTab(LoginPage::PasswordTab);
        login()->findChild<QLineEdit *>(u"loginUsername"_s)->setText(u"boss"_s);
        login()->findChild<QLineEdit *>(u"loginPassword"_s)->setText(Password);
        QTest::mouseClick(login()->findChild<QPushButton *>(u"loginSubmit"_s), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(outlet()->layoutWidget() != nullptr, 15000);
        waitIdle();
    }
    AppContext &ctx() { return app->context(); }
    RootOutlet *outlet() { return app->interface()->outlet(); }
    LoginPage *login() { return qobject_cast<LoginPage *>(outlet()->currentWidget()); }
    void waitIdle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(app->gateway()->pendingCalls() == 0 && !ctx().router->isNavigating(), 15000);
    }
    template <typename T>
    T *open(const QString &path)
    {
        ctx().router->push(path);
        T *page = nullptr;
        [&] {
            QTRY_VERIFY_WITH_TIMEOUT(
                (page = qobject_cast<T *>(qobject_cast<Layout *>(outlet()->layoutWidget())->appMain()->currentPage())),
                15000);
        }();
        waitIdle();
        return page;
    }
    // One call of an action as the pages make it; the answer's record.
    CallResult call(const QString &action, const QJsonObject &data)
    {
        std::optional<CallResult> out;
        app->gateway()->dorvi(action, data, nullptr, [&](const CallResult &r) { out = r; });
        [&] { QTRY_VERIFY_WITH_TIMEOUT(out.has_value(), 15000); }();
        return out.value_or(CallResult{});
    }
};

QStringList toastTexts()
{
    QStringList out;
    for (Toast *t : Toast::active())
        out.append(t->text());
    return out;
}

} // namespace

class TestCatalogue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup()
    {
        for (Toast *t : Toast::active())
            delete t;
    }

    void pagesAndDialogsRender()
    {
        Run run;
        run.start();
        auto *categories = run.open<DictionaryPage>(u"/goods/goods-category"_s);
        QVERIFY(categories);
        categories->addRow();
        shot(run.app->window(), u"category"_s);
        QVERIFY(categories->editor());
        QCOMPARE(categories->editingId(), QString::fromLatin1(DictionaryPage::NewRowId));
        // Confirming the untouched new row sends nothing.
        QSignalSpy calls(run.app->gateway(), &Gateway::callFinished);
        categories->confirmEdit();
        QTest::qWait(50);
        QVERIFY(calls.isEmpty());
        categories->cancelEdit();
        QVERIFY(categories->records().isEmpty());

        auto *editor = run.open<GoodsCreate>(u"/goods/goods-create?t=1"_s);
        QVERIFY(editor);
        shot(run.app->window(), u"goodscreate"_s);
        editor->save();
        QCOMPARE(editor->baseForm()->errorText(u"name"_s), u"请填写商品名称"_s);
        QCOMPARE(editor->baseForm()->errorText(u"unit"_s), u"请选择商品单位"_s);
        shot(run.app->window(), u"goodscreate-refused"_s);

        GoodsMultiUnitDialog units({u"个"_s, u"箱"_s, u"包"_s}, u"个"_s, {{u"箱"_s, u"12"_s}}, run.app->window());
        units.addLine();
        units.show();
        units.confirm();
        QCOMPARE(units.lineErrors(), (QStringList{QString(), u"请选择辅助单位"_s}));
        shot(&units, u"unitdialog"_s);

        editor->openSpecDialog();
        editor->specDialog()->addDictionaryProp(run.ctx().store->dictionary().goodsProps().first().toObject());
        editor->specDialog()->addNamedProp(u"材质"_s);
        QTest::qWait(400);
        shot(run.app->window(), u"specdrawer"_s);
        editor->specDialog()->submit();
        QTRY_VERIFY(toastTexts().contains(u"每个规格下至少填写一个具体规格"_s));
        editor->specDialog()->drawer()->close();

        GoodsPropsDialog props(run.ctx(), run.app->window());
        props.openEmpty();
        props.setRowValue(0, u"棉"_s);
        props.addValueRow();
        QTest::qWait(400);
        shot(run.app->window(), u"propsdrawer"_s);
        const auto post = GoodsPropsDialog::postRecord({{u"name"_s, u"材质"_s}}, props.rows());
        QCOMPARE(post.record.value(u"values"_s).toArray(), QJsonArray{u"棉"_s});
        QCOMPARE(GoodsPropsDialog::postRecord({{u"name"_s, u"材质"_s}}, {{QString(), true}}).error,
                 u"每个属性下至少有一个属性值"_s);
    }
};

QTEST_MAIN(TestCatalogue)
#include "tst_catalogue.moc"
