#include "app.h"

#include "keyvaluestore.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

// Absent (or empty) means open; otherwise open only for a number other than 0,
// so a value that is not a number at all reads as closed.
bool sidebarOpenedFrom(const QString &stored)
{
    if (stored.isEmpty())
        return true;
    bool ok = false;
    const double number = stored.trimmed().toDouble(&ok);
    return ok && number != 0;
}

} // namespace

AppStore::AppStore(KeyValueStore &storage, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_device(u"desktop"_s)
{
    m_sidebar.opened = sidebarOpenedFrom(storage.value(storagekeys::sidebarStatus));
    const QString size = storage.value(storagekeys::size);
    m_size = isKnownSize(size) ? size : u"medium"_s;
}

bool AppStore::isKnownSize(const QString &size)
{
    return size == "default"_L1 || size == "medium"_L1 || size == "small"_L1 || size == "mini"_L1;
}

void AppStore::toggleSidebar()
{
    m_sidebar.opened = !m_sidebar.opened;
    m_sidebar.withoutAnimation = false;
    m_storage.setValue(storagekeys::sidebarStatus, m_sidebar.opened ? u"1"_s : u"0"_s);
    Q_EMIT sidebarChanged();
    Q_EMIT changed();
}

void AppStore::closeSidebar(bool withoutAnimation)
{
    m_storage.setValue(storagekeys::sidebarStatus, u"0"_s);
    if (!m_sidebar.opened && m_sidebar.withoutAnimation == withoutAnimation)
        return;
    m_sidebar.opened = false;
    m_sidebar.withoutAnimation = withoutAnimation;
    Q_EMIT sidebarChanged();
    Q_EMIT changed();
}

void AppStore::toggleDevice(const QString &device)
{
    if (m_device == device)
        return;
    m_device = device;
    Q_EMIT deviceChanged();
    Q_EMIT changed();
}

void AppStore::setSize(const QString &size)
{
    // Only the four sizes of the size menu exist; anything else would leave the
    // widgets without a size at the next start.
    if (!isKnownSize(size) || size == m_size)
        return;
    m_size = size;
    m_storage.setValue(storagekeys::size, size);
    Q_EMIT sizeChanged();
    Q_EMIT changed();
}

} // namespace mercavo
