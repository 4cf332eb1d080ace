// goods: the goods list, editor and pickers.
#include "server/actions/registry.h"
namespace mercavo::server {
void registerGoodsActions(QList<ActionSpec> &) {}
}
