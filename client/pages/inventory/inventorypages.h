#pragma once
// Registers the inventory pages under their route component names.
namespace mercavo {

class PageRegistry;

void registerInventoryPages(PageRegistry &registry);

} // namespace mercavo
