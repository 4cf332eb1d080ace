/*
 * Holds the signed-in user's state and mirrors the token, company id and company record into a
 * KeyValueStore. The constructor reads those three values back, and a storage listener adopts any
 * token written there by other code. Every setter compares before assigning, so signals fire only
 * on a real change, each followed by the catch-all changed(). The three persisted setters write
 * storage before that comparison, so the key is rewritten even when the state already matches.
 */
#include "user.h"

#include "keyvaluestore.h"

#include <QJsonDocument>

namespace mercavo {

namespace {

// Anything that is not a JSON object gives an empty object. That covers an absent key, unreadable
// text and a stored array.
QJsonObject companyFrom(const QString &text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    return doc.isObject() ? doc.object() : QJsonObject{};
}

} // namespace

UserStore::UserStore(KeyValueStore &storage, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_token(storage.value(storagekeys::token))
    , m_companyId(storage.value(storagekeys::companyId))
    , m_companyInfo(companyFrom(storage.value(storagekeys::companyInfo)))
{
    // The gateway stores a renewed token straight into storage; follow it so
    // the state never holds a token that storage has replaced.
    connect(&storage, &KeyValueStore::valueChanged, this, [this](const QString &key) {
        // Only the token key matters, and the value is reread from storage rather than taken from
        // the signal. Comparing with m_token keeps setToken's own write from causing a second
        // round of signals: whichever of the two sees the new value first emits, and the other
        // finds it equal.
        if (key != storagekeys::token)
            return;
        const QString stored = m_storage.value(storagekeys::token);
        if (stored == m_token)
            return;
        m_token = stored;
        Q_EMIT tokenChanged();
        Q_EMIT changed();
    });
}

void UserStore::persist(QLatin1String key, const QString &value)
{
    if (value.isEmpty())
        m_storage.remove(key);
    else
        m_storage.setValue(key, value);
}

void UserStore::removeClientKeys()
{
    // Removes the keys directly without touching the fields. In resetToken this drops the stored
    // company id and record while m_companyId and m_companyInfo stay in memory.
    m_storage.remove(storagekeys::token);
    m_storage.remove(storagekeys::companyInfo);
    m_storage.remove(storagekeys::companyId);
}

void UserStore::setToken(const QString &token)
{
    persist(storagekeys::token, token);
    if (m_token == token)
        return;
    m_token = token;
    Q_EMIT tokenChanged();
    Q_EMIT changed();
}

void UserStore::setUid(const QString &uid)
{
    if (m_uid == uid)
        return;
    m_uid = uid;
    Q_EMIT profileChanged();
    Q_EMIT changed();
}

void UserStore::setName(const QString &name)
{
    if (m_name == name)
        return;
    m_name = name;
    Q_EMIT profileChanged();
    Q_EMIT changed();
}

void UserStore::setAvatar(const QString &avatar)
{
    if (m_avatar == avatar)
        return;
    m_avatar = avatar;
    Q_EMIT profileChanged();
    Q_EMIT changed();
}

void UserStore::setIntroduction(const QString &text)
{
    if (m_introduction == text)
        return;
    m_introduction = text;
    Q_EMIT profileChanged();
    Q_EMIT changed();
}

void UserStore::setRoles(const QStringList &roles)
{
    if (m_roles == roles)
        return;
    m_roles = roles;
    Q_EMIT rolesChanged();
    Q_EMIT changed();
}

void UserStore::setPermissions(const QStringList &codes)
{
    if (m_permissions == codes)
        return;
    m_permissions = codes;
    Q_EMIT permissionsChanged();
    Q_EMIT changed();
}

void UserStore::setCompanyInfo(const QJsonObject &company)
{
    // An empty object removes the key. Anything else is stored as compact JSON, which companyFrom
    // reads back when the store is next constructed.
    persist(storagekeys::companyInfo,
            company.isEmpty() ? QString()
                              : QString::fromUtf8(QJsonDocument(company).toJson(QJsonDocument::Compact)));
    if (m_companyInfo == company)
        return;
    m_companyInfo = company;
    Q_EMIT companyChanged();
    Q_EMIT changed();
}

void UserStore::setCompanyId(const QString &companyId)
{
    persist(storagekeys::companyId, companyId);
    if (m_companyId == companyId)
        return;
    m_companyId = companyId;
    Q_EMIT companyChanged();
    Q_EMIT changed();
}

void UserStore::resetToken()
{
    setToken({});
    setRoles({});
    removeClientKeys();
}

// Each setter emits its own signals, so a listener to changed() may run once per cleared field
// during one sign-out.
void UserStore::clearAllData()
{
    setUid({});
    setName({});
    setAvatar({});
    setIntroduction({});
    setToken({});
    setCompanyId({});
    setRoles({});
    setPermissions({});
    setCompanyInfo({});
    removeClientKeys();
}

// Both setCompanyInfo and setCompanyId may emit companyChanged, so a listener can see it twice in
// one switch. The token and profile fields are left as they are.
void UserStore::clearCompanyData()
{
    setRoles({});
    setPermissions({});
    setCompanyInfo({});
    setCompanyId({});
}

} // namespace mercavo
