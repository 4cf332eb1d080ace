#pragma once
// The client's shared state: one object per module, changed only through the
// modules' named mutations, plus the store-wide read accessors. Rebuilt from
// the persistent key-value store whenever the interface is rebuilt (a company
// switch or a sign-out), so nothing of the previous session survives in memory.
#include "app.h"
#include "dictionary.h"
#include "errorlog.h"
#include "goodscache.h"
#include "permission.h"
#include "seenrecords.h"
#include "settings.h"
#include "tagsview.h"
#include "user.h"

#include <QObject>

namespace mercavo {

class KeyValueStore;

class Store : public QObject
{
    Q_OBJECT
public:
    // `storage` must outlive the store. `dictionary` gives the built-in units
    // and properties (code tables live above this layer).
    explicit Store(KeyValueStore &storage, const QList<RouteRecord> &constantRoutes = {},
                   const SiteSettings &site = {}, const DictionaryDefaults &dictionary = {},
                   QObject *parent = nullptr);

    KeyValueStore &storage() const { return m_storage; }
    const SiteSettings &siteSettings() const { return m_site; }

    // Modules (owned by the store).
    AppStore &app() const { return *m_app; }
    SettingsStore &settings() const { return *m_settings; }
    TagsViewStore &tagsView() const { return *m_tagsView; }
    ErrorLogStore &errorLog() const { return *m_errorLog; }
    UserStore &user() const { return *m_user; }
    PermissionStore &permission() const { return *m_permission; }
    DictionaryStore &dictionary() const { return *m_dictionary; }
    // Not a module of its own: the client-wide goods cache, kept here so it
    // lives and dies with the rest of the interface's state.
    GoodsCache &goodsCache() const { return *m_goodsCache; }
    // The customer pickers' shared list of customers seen so far.
    SeenRecords &seenCustomers() const { return *m_seenCustomers; }

    // Store-wide getters.
    SidebarState sidebar() const { return m_app->sidebar(); }
    QString size() const { return m_app->size(); }
    QString device() const { return m_app->device(); }
    const QList<View> &visitedViews() const { return m_tagsView->visitedViews(); }
    const QStringList &cachedViews() const { return m_tagsView->cachedViews(); }
    const QList<ErrorLogEntry> &errorLogs() const { return m_errorLog->logs(); }
    QString token() const { return m_user->token(); }
    QString uid() const { return m_user->uid(); }
    QString avatar() const { return m_user->avatar(); }
    QString name() const { return m_user->name(); }
    QString introduction() const { return m_user->introduction(); }
    QStringList roles() const { return m_user->roles(); }
    QStringList permissions() const { return m_user->permissions(); }
    QString companyId() const { return m_user->companyId(); }
    QJsonObject companyInfo() const { return m_user->companyInfo(); }
    const QList<RouteRecord> &permissionRoutes() const { return m_permission->routes(); }

    // The store's share of sign-out and of a company switch: the user module's
    // clearing plus closing every working tab but the fixed ones. Caches held
    // outside the store are the caller's to empty.
    void clearAllData();
    void clearCompanyData();

private:
    KeyValueStore &m_storage;
    SiteSettings m_site;
    AppStore *m_app;                 // owned (QObject child)
    SettingsStore *m_settings;       // owned
    TagsViewStore *m_tagsView;       // owned
    ErrorLogStore *m_errorLog;       // owned
    UserStore *m_user;               // owned
    PermissionStore *m_permission;   // owned
    DictionaryStore *m_dictionary;   // owned
    GoodsCache *m_goodsCache;        // owned
    SeenRecords *m_seenCustomers;    // owned
};

} // namespace mercavo
