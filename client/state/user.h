#pragma once
// `user` module: who is signed in and for which company. Holds state only; the
// sign-in, loading and company switch that fill it live with the session code.
// The token and the current company survive restarts through the
// "uni_id_token", "app-x-companyId" and "app-x-companyInfo" keys.
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

namespace mercavo {

class KeyValueStore;

class UserStore : public QObject
{
    Q_OBJECT
public:
    // Takes the stored token, company id and company record (JSON text; an
    // unreadable one counts as empty) from `storage`, which must outlive this.
    // A token written to storage by other code (a renewal) becomes the state's.
    explicit UserStore(KeyValueStore &storage, QObject *parent = nullptr);

    QString token() const { return m_token; }
    QString uid() const { return m_uid; }
    QString name() const { return m_name; }
    QString avatar() const { return m_avatar; }
    QString introduction() const { return m_introduction; }
    QStringList roles() const { return m_roles; }             // non-empty once loaded
    QStringList permissions() const { return m_permissions; } // codes in the current company
    QString companyId() const { return m_companyId; }
    QJsonObject companyInfo() const { return m_companyInfo; }
    bool isLoaded() const { return !m_roles.isEmpty(); }

    // Mutations. The three persisted ones write their key; setting an empty
    // value removes the key instead.
    void setToken(const QString &token);              // SET_TOKEN ("uni_id_token")
    void setUid(const QString &uid);                  // SET_UID
    void setName(const QString &name);                // SET_NAME
    void setAvatar(const QString &avatar);            // SET_AVATAR
    void setIntroduction(const QString &text);        // SET_INTRODUCTION
    void setRoles(const QStringList &roles);          // SET_ROLES
    void setPermissions(const QStringList &codes);    // SET_PERMISSIONS
    void setCompanyInfo(const QJsonObject &company);  // SET_COMPANYINFO ("app-x-companyInfo")
    void setCompanyId(const QString &companyId);      // SET_COMPANYID ("app-x-companyId")

    // After a failed load: no token, no roles, and none of the three keys left.
    void resetToken();
    // Sign-out: every field emptied and the three keys removed. Closing tabs and
    // emptying caches is left to the caller (Store::clearAllData does the tabs).
    void clearAllData();
    // Company switch: roles, permissions and the company emptied; the token stays.
    void clearCompanyData();

Q_SIGNALS:
    void tokenChanged();
    void profileChanged(); // uid, name, avatar or introduction
    void rolesChanged();
    void permissionsChanged();
    void companyChanged(); // companyId or companyInfo
    void changed();

private:
    void persist(QLatin1String key, const QString &value);
    void removeClientKeys();

    KeyValueStore &m_storage;
    QString m_token;
    QString m_uid;
    QString m_name;
    QString m_avatar;
    QString m_introduction;
    QStringList m_roles;
    QStringList m_permissions;
    QString m_companyId;
    QJsonObject m_companyInfo;
};

} // namespace mercavo
