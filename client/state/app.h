#pragma once
// `app` module: menu state, device kind and the widget size. The menu state and
// the size survive restarts through the "sidebarStatus" and "size" keys.
#include <QObject>
#include <QString>

namespace mercavo {

class KeyValueStore;

struct SidebarState {
    bool opened = true;
    bool withoutAnimation = false;
};

class AppStore : public QObject
{
    Q_OBJECT
public:
    // Reads "sidebarStatus" (absent or a non-zero number: open) and "size"
    // (default "medium") from `storage`, which must outlive this object.
    explicit AppStore(KeyValueStore &storage, QObject *parent = nullptr);

    SidebarState sidebar() const { return m_sidebar; }
    QString device() const { return m_device; } // "desktop" or "mobile"
    QString size() const { return m_size; }     // "default", "medium", "small", "mini"

    void toggleSidebar();                       // TOGGLE_SIDEBAR
    void closeSidebar(bool withoutAnimation);   // CLOSE_SIDEBAR
    void toggleDevice(const QString &device);   // TOGGLE_DEVICE
    void setSize(const QString &size);          // SET_SIZE

    static bool isKnownSize(const QString &size);

Q_SIGNALS:
    void sidebarChanged();
    void deviceChanged();
    void sizeChanged();
    void changed();

private:
    KeyValueStore &m_storage;
    SidebarState m_sidebar;
    QString m_device;
    QString m_size;
};

} // namespace mercavo
