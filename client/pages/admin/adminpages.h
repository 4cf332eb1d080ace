#pragma once
// Registers the administration pages under their route component names.
namespace mercavo {

class PageRegistry;

void registerAdminPages(PageRegistry &registry);

} // namespace mercavo
