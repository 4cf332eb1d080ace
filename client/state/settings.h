#pragma once
// `settings` module: the layout switches of the settings panel and the theme
// colour. Kept in memory only; every start begins from the site settings.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace mercavo {

// The fixed site settings read at start.
struct SiteSettings {
    QString title = QStringLiteral("Mercavo进销存");
    bool showSettings = true;
    bool tagsView = true;
    bool fixedHeader = true;
    bool sidebarLogo = true;
    // Environments in which page errors are collected; the client runs in "production".
    QStringList errorLog = {QStringLiteral("production"), QStringLiteral("development")};
    QString environment = QStringLiteral("production");

    bool collectsErrors() const { return errorLog.contains(environment); }
};

class SettingsStore : public QObject
{
    Q_OBJECT
public:
    explicit SettingsStore(const SiteSettings &site = {}, QObject *parent = nullptr);

    QString theme() const { return m_theme; } // initially "#1890ff"
    bool showSettings() const { return m_showSettings; }
    bool tagsView() const { return m_tagsView; }
    bool fixedHeader() const { return m_fixedHeader; }
    bool sidebarLogo() const { return m_sidebarLogo; }

    // CHANGE_SETTING: keys are "theme", "showSettings", "tagsView",
    // "fixedHeader", "sidebarLogo". An unknown key, or a value of the wrong kind
    // (text for "theme", a boolean for the switches), changes nothing and
    // returns false.
    bool changeSetting(const QString &key, const QVariant &value);

Q_SIGNALS:
    void settingChanged(const QString &key);
    void changed();

private:
    QString m_theme;
    bool m_showSettings;
    bool m_tagsView;
    bool m_fixedHeader;
    bool m_sidebarLogo;
};

} // namespace mercavo
