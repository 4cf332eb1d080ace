#pragma once
// The `dictionary` module's actions: reading the company's goods units and
// goods properties from the back end into the store. Every call goes to the
// back end (no "loaded" flag); a later answer overwrites an earlier one, and a
// failed read leaves the lists as they were (the gateway shows the error).
#include "client/state/dictionary.h"

#include <QObject>
#include <functional>

namespace mercavo {

class Gateway;
class Store;

// The built-in lists of the code tables GOODS_UNITS and SYSTEM_PROPS.
DictionaryDefaults dictionaryDefaults();

// "goods/listGoodsUnit": the company's units, or the built-in ones when it has
// none. `done` (optional) gets whether the read succeeded; it is dropped when
// `context` is gone.
void loadGoodsUnits(Store &store, Gateway &gateway, QObject *context, std::function<void(bool ok)> done = {});
// "goods/listGoodsProps": the system properties followed by the company's.
void loadGoodsProps(Store &store, Gateway &gateway, QObject *context, std::function<void(bool ok)> done = {});

} // namespace mercavo
