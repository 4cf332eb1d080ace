#pragma once
// The running client. Process-wide: the persistent key-value store, the
// embedded back end (unless a server address is configured), the gateway and
// the main window. Per interface: the store, router, session, page registry
// and root outlet, all rebuilt from persisted state when the window reloads.
#include "client/nav/appcontext.h"
#include "client/nav/gateway.h"
#include "client/pages/frame/rootoutlet.h"
#include "client/shell/options.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QMainWindow>
#include <QObject>
#include <QPointer>
#include <memory>

namespace mercavo::server {
class HttpServer;
}

namespace mercavo {

class KeyValueStore;
class RootOutlet;

// How the program presents itself to the desktop: its version, the desktop
// entry it belongs to (which carries the product's name and icon) and its
// icon in every size. The application name stays "mercavo": it names the
// data folder and the window class the desktop entry matches.
void setApplicationIdentity();
// The program's icon, 16 to 256 pixels.
QIcon applicationIcon();

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    static QString productTitle();
};

// One build of the interface; dropped as a whole on reload.
class Interface : public QObject {
    Q_OBJECT
public:
    Interface(KeyValueStore &kv, Gateway *gateway, QWidget *window, QObject *parent = nullptr);
    ~Interface() override;
    AppContext &context() { return m_ctx; }
    RootOutlet *outlet() const { return m_outlet; }
    void start(const QString &location);

private:
    AppContext m_ctx;
    std::unique_ptr<PageRegistry> m_pages;
    QPointer<RootOutlet> m_outlet;
};

class ClientApp : public QObject {
    Q_OBJECT
public:
    explicit ClientApp(ShellOptions options, QObject *parent = nullptr);
    ~ClientApp() override;

    // Opens local state, starts or finds the back end, builds the interface
    // and shows the window. False with a message when the client cannot run.
    bool start(QString *error);

    MainWindow *window() const { return m_window.get(); }
    Interface *interface() const { return m_interface; }
    AppContext &context() { return m_interface->context(); }
    Gateway *gateway() const { return m_gateway; }
    KeyValueStore &storage() const { return *m_kv; }
    QString serverUrl() const { return m_serverUrl; }
    QString dataDir() const { return m_dataDir; }

    // Tears the interface down and builds it again at `location`.
    void reload(const QString &location);

    // Key under which a chosen server address is kept between runs.
    static QString serverSettingKey();

Q_SIGNALS:
    void interfaceBuilt();

private:
    void buildInterface(const QString &location);
    void checkFirstRun();

    ShellOptions m_options;
    QString m_dataDir;
    QString m_serverUrl;
    std::unique_ptr<KeyValueStore> m_kv;
    std::unique_ptr<server::HttpServer> m_server;
    QPointer<Gateway> m_gateway; // child of this
    std::unique_ptr<MainWindow> m_window;
    QPointer<Interface> m_interface;
};

} // namespace mercavo
