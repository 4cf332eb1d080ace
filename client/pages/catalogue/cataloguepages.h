#pragma once
// Registers the catalogue's pages under their routes' component names.
namespace mercavo {
class PageRegistry;
void registerCataloguePages(PageRegistry &registry);
} // namespace mercavo
