/*
 * Supplies the dictionary's built-in lists from the code tables and fetches the company's goods
 * units and properties through the gateway's dorvi call. Both loaders go through one helper that
 * passes the answer's data to the DictionaryStore member given as a member pointer, then reports
 * success to the optional callback.
 */
#include "client/nav/dictionaryactions.h"

#include "client/base/codetables.h"
#include "client/nav/gateway.h"
#include "client/state/store.h"

#include <QPointer>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

DictionaryDefaults dictionaryDefaults()
{
    DictionaryDefaults d;
    for (const auto &unit : codes::goodsUnits())
        d.units.append(unit);
    for (const auto &prop : codes::systemProps())
        d.props.append(prop);
    return d;
}

namespace {

void load(Store &store, Gateway &gateway, const QString &action, QObject *context,
    void (DictionaryStore::*apply)(const QJsonValue &), std::function<void(bool)> done)
{
    const QPointer<Store> target(&store);
    // The store's own answer runs even when the caller has gone: the lists are
    // the application's, not the page's.
    gateway.dorvi(action, {}, &store,
        [target, apply, context = QPointer<QObject>(context), hadContext = context != nullptr, done = std::move(done)](
            const CallResult &r) {
            // Only a successful answer touches the lists; the QPointer check skips the update when
            // the store is gone.
            if (r.ok && target)
                (target->dictionary().*apply)(r.data());
            // With no context given, done always runs; with one, it runs only while that object
            // exists.
            if (done && (!hadContext || context))
                done(r.ok);
        });
}

} // namespace

void loadGoodsUnits(Store &store, Gateway &gateway, QObject *context, std::function<void(bool)> done)
{
    load(store, gateway, u"goods/listGoodsUnit"_s, context, &DictionaryStore::applyLoadedUnits, std::move(done));
}

void loadGoodsProps(Store &store, Gateway &gateway, QObject *context, std::function<void(bool)> done)
{
    load(store, gateway, u"goods/listGoodsProps"_s, context, &DictionaryStore::applyLoadedProps, std::move(done));
}

} // namespace mercavo
