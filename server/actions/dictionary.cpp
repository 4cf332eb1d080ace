#include "server/actions/registry.h"
namespace mercavo::server {
void registerDictionaryActions(QList<ActionSpec> &) {}
}
