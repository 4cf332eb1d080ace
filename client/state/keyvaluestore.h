#pragma once
// The client's persistent key-value store: what a browser would keep in local
// storage and cookies (the sign-in token, the current company, the menu state,
// the font size, print preferences). One JSON object in one file; every change
// is written through at once, atomically.
#include <QHash>
#include <QLatin1String>
#include <QObject>
#include <QString>
#include <QStringList>

namespace mercavo {

// Key names shared with the back end's token handling and the older client,
// so they stay exactly as they are.
namespace storagekeys {
inline constexpr QLatin1String token{"uni_id_token"};
inline constexpr QLatin1String tokenExpired{"uni_id_token_expired"};
inline constexpr QLatin1String companyId{"app-x-companyId"};
inline constexpr QLatin1String companyInfo{"app-x-companyInfo"};
inline constexpr QLatin1String oauthCode{"x-admin-oauth-code"};
inline constexpr QLatin1String sidebarStatus{"sidebarStatus"};
inline constexpr QLatin1String size{"size"};
} // namespace storagekeys

class KeyValueStore : public QObject
{
    Q_OBJECT
public:
    // Keeps its file in `directory` (created when missing). A missing, unreadable
    // or corrupt file gives an empty store; the next write replaces it.
    explicit KeyValueStore(const QString &directory, QObject *parent = nullptr);

    QString value(const QString &key) const; // empty when absent
    bool contains(const QString &key) const;
    QStringList keys() const;
    QString filePath() const { return m_filePath; }

    // Both write the file before returning; a failed write keeps the value in
    // memory for this run and reports through lastWriteFailed().
    void setValue(const QString &key, const QString &value);
    void remove(const QString &key);
    bool lastWriteFailed() const { return m_writeFailed; }

Q_SIGNALS:
    // After a value was set to something new or removed (value() then empty).
    void valueChanged(const QString &key);

private:
    void load();
    void save();

    QString m_filePath;
    QHash<QString, QString> m_values;
    bool m_writeFailed = false;
};

} // namespace mercavo
