#pragma once
// What every page and the layout reach the rest of the client through. Plain
// non-owning pointers: the shell owns all of them and rebuilds them together
// when the window reloads.
#include <QString>

class QWidget;

namespace mercavo {

class Store;
class Gateway;
class Router;
class Session;
class PageRegistry;

struct AppContext {
    Store *store = nullptr;
    Gateway *gateway = nullptr;
    Router *router = nullptr;
    Session *session = nullptr;
    PageRegistry *pages = nullptr;
    QWidget *window = nullptr; // top-level window: parent of dialogs and toasts
    QString serverUrl;         // base address of the back end
};

} // namespace mercavo
