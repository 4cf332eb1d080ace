#pragma once

namespace mercavo {

class PageRegistry;

// The purchase order pages under their route component names.
void registerPurchasingPages(PageRegistry &registry);

} // namespace mercavo
