#pragma once
// Registers the partner pages under their route component names.
namespace mercavo {

class PageRegistry;

void registerPartnersPages(PageRegistry &registry);

} // namespace mercavo
