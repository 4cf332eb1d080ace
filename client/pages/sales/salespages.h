#pragma once
// Registers the sales pages under their route component names.
namespace mercavo {

class PageRegistry;

void registerSalesPages(PageRegistry &registry);

} // namespace mercavo
