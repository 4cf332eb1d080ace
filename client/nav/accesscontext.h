#pragma once
// The access checks read the signed-in user's state at the moment of the
// check: this takes that snapshot from the store.
#include "client/base/access.h"

namespace mercavo {

class Store;

AccessSubject accessSubject(const Store &store);

} // namespace mercavo
