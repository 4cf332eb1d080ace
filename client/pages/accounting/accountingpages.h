#pragma once

namespace mercavo {

class PageRegistry;

// Receipts, payments and the customer and supplier balances.
void registerAccountingPages(PageRegistry &registry);

} // namespace mercavo
