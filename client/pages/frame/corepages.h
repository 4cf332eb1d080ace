#pragma once
// Registers the pages of the application core under their component names:
// Login, Page401, Page404, AuthRedirect, the redirect page, and the
// "page under construction" used for every component nobody registered.
namespace mercavo {

class PageRegistry;

void registerCorePages(PageRegistry &registry);

} // namespace mercavo
