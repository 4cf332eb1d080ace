/*
 * Builds every module as a QObject child of the store, so they are destroyed with it; the app and
 * user modules share the caller's key-value store.
 */
#include "store.h"

#include "keyvaluestore.h"

namespace mercavo {

Store::Store(KeyValueStore &storage, const QList<RouteRecord> &constantRoutes,
             const SiteSettings &site, const DictionaryDefaults &dictionary, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_site(site)
    , m_app(new AppStore(storage, this))
    , m_settings(new SettingsStore(site, this))
    , m_tagsView(new TagsViewStore(this))
    , m_errorLog(new ErrorLogStore(this))
    , m_user(new UserStore(storage, this))
    , m_permission(new PermissionStore(constantRoutes, this))
    , m_dictionary(new DictionaryStore(dictionary, this))
    , m_goodsCache(new GoodsCache(this))
    , m_seenCustomers(new SeenRecords(this))
{
}

void Store::clearAllData()
{
    // Both clear functions leave the goods cache, seen customers, dictionary and permission routes
    // as they are.
    m_user->clearAllData();
    m_tagsView->delAllViews();
}

void Store::clearCompanyData()
{
    m_user->clearCompanyData();
    m_tagsView->delAllViews();
}

} // namespace mercavo
