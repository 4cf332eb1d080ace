// How long the goods list takes to show a page of 50 goods, and the goods
// selection dialog to open on a page of 50, once the answer is in hand: the
// model filled, row widgets placed, and the window painted (offscreen).
// Prints a table; the goal is under 100 ms for each.
#include "client/kit/jsontablemodel.h"
#include "client/nav/appcontext.h"
#include "client/nav/gateway.h"
#include "client/nav/pageregistry.h"
#include "client/nav/router.h"
#include "client/pages/catalogue/goodslist.h"
#include "client/pickers/auxgoodsselectdialog.h"
#include "client/state/keyvaluestore.h"
#include "client/state/store.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QMainWindow>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>

using namespace Qt::Literals::StringLiterals;
using namespace mercavo;

namespace {

// Row ids are round·1000 + i, zero-padded to 24 digits; round 2, row 7 gives …002007. Each round
// therefore hands in 50 rows not shown before. Rows with i % 3 == 0 also get a unit_desc and a
// two-spec spec_list.
QJsonArray goodsRows(int count, int round)
{
    QJsonArray rows;
    for (int i = 0; i < count; ++i) {
        const QString id = u"%1"_s.arg(round * 1000 + i, 24, 10, QLatin1Char('0'));
        QJsonObject g{{u"_id"_s, id}, {u"goods_id"_s, id}, {u"name"_s, u"商品%1 纯棉圆领短袖T恤"_s.arg(i)},
            {u"code"_s, u"690%1"_s.arg(100000 + i)}, {u"unit"_s, u"件"_s},
            {u"unit_desc"_s, i % 3 ? QString() : u"件 / 箱(=12件)"_s}, {u"price"_s, 1250 + i},
            {u"market_price"_s, 1990}, {u"min_price"_s, 1000}, {u"state"_s, 1}, {u"stock_num"_s, 100 + i}};
        if (i % 3 == 0)
            g.insert(u"spec_list"_s,
                QJsonArray{QJsonObject{{u"name"_s, u"颜色"_s}, {u"values"_s, QJsonArray{u"红"_s, u"蓝"_s}}},
                    QJsonObject{{u"name"_s, u"尺码"_s}, {u"values"_s, QJsonArray{u"S"_s, u"M"_s, u"L"_s}}}});
        rows.append(g);
    }
    return rows;
}

// Holds one time in ms per round. p50 sorts a copy, so ms keeps round order. With 20 rounds p50 is
// element 10 of the sorted copy.
struct Figures {
    QList<double> ms;
    double p50() const
    {
        QList<double> s = ms;
        std::sort(s.begin(), s.end());
        return s.at(s.size() / 2);
    }
    double max() const { return *std::max_element(ms.begin(), ms.end()); }
};

} // namespace

int main(int argc, char **argv)
{
    // The platform must be set before QApplication is constructed, or the window would need a real
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The number of rounds comes from the first argument, or 20 without one.
    const int rounds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    QTemporaryDir dir;
    KeyValueStore kv(dir.path());
    Store store(kv);
    // No back end: the pages' own loads fail quietly; the answers are handed in.
    Gateway gateway(QUrl(u"http://127.0.0.1:9"_s), &kv);
    // The toast handler is replaced with an empty one, so failed loads from the missing back end
    // show no messages.
    gateway.setToastHandler([](const QString &, int) {});
    QMainWindow window;
    window.resize(1400, 860);
    window.show();
    AppContext ctx;
    ctx.store = &store;
    ctx.gateway = &gateway;
    ctx.window = &window;

    auto *list = new GoodsList(ctx);
    window.setCentralWidget(list);
    // Lets the window lay out and the list's own startup work settle, so it is not counted in the
    // first round.
    QCoreApplication::processEvents();
    Figures listFigures;
    for (int r = 0; r < rounds; ++r) {
        const QJsonArray rows = goodsRows(50, r);
        QElapsedTimer t;
        t.start();
        // The timed span covers filling the model, caching each row in the store's goods cache,
        // and grab(), which paints the window offscreen.
        list->model()->setRows(rows);
        for (const QJsonValue &v : rows)
            store.goodsCache().storeGoods(v.toObject());
        window.grab();
        listFigures.ms.append(t.nsecsElapsed() / 1e6);
    }

    // The dialog is shown, handed a page, painted and hidden every round, so each round measures a
    // fresh opening on rows it has not seen.
    AuxGoodsSelectDialog dialog(ctx, &window);
    Figures dialogFigures;
    for (int r = 0; r < rounds; ++r) {
        const QJsonArray rows = goodsRows(50, r);
        QElapsedTimer t;
        t.start();
        dialog.show();
        dialog.applyPage(rows, 1, 50);
        dialog.grab();
        dialogFigures.ms.append(t.nsecsElapsed() / 1e6);
        dialog.hide();
    }

    QTextStream out(stdout);
    // The header's column widths match the padding below: label 44, rounds 6, and p50 and max 9
    // each with one decimal.
    out << "operation                                   rounds   p50 ms   max ms   goal\n";
    out << QString(u"goods list: 50 rows shown and painted"_s).leftJustified(44)
        << QString::number(rounds).rightJustified(6) << QString::number(listFigures.p50(), 'f', 1).rightJustified(9)
        << QString::number(listFigures.max(), 'f', 1).rightJustified(9) << "   < 100 ms\n";
    out << QString(u"selection dialog: opened on 50 rows"_s).leftJustified(44)
        << QString::number(rounds).rightJustified(6) << QString::number(dialogFigures.p50(), 'f', 1).rightJustified(9)
        << QString::number(dialogFigures.max(), 'f', 1).rightJustified(9) << "   < 100 ms\n";
    return 0;
}
