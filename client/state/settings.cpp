/*
 * Holds the theme and four layout switches seeded from the site settings, with the theme starting
 * at a fixed colour; changeSetting is the only writer.
 */
#include "settings.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

SettingsStore::SettingsStore(const SiteSettings &site, QObject *parent)
    : QObject(parent)
    , m_theme(u"#1890ff"_s)
    , m_showSettings(site.showSettings)
    , m_tagsView(site.tagsView)
    , m_fixedHeader(site.fixedHeader)
    , m_sidebarLogo(site.sidebarLogo)
{
}

bool SettingsStore::changeSetting(const QString &key, const QVariant &value)
{
    if (key == "theme"_L1) {
        // The exact type is checked, so a QVariant holding something convertible to text, such as
        // a number, is refused rather than converted.
        if (value.typeId() != QMetaType::QString)
            return false;
        if (m_theme != value.toString()) {
            m_theme = value.toString();
            Q_EMIT settingChanged(key);
            Q_EMIT changed();
        }
        return true;
    }
    bool *flag = key == "showSettings"_L1 ? &m_showSettings
               : key == "tagsView"_L1     ? &m_tagsView
               : key == "fixedHeader"_L1  ? &m_fixedHeader
               : key == "sidebarLogo"_L1  ? &m_sidebarLogo
                                          : nullptr;
    if (!flag || value.typeId() != QMetaType::Bool)
        return false;
    // A known key with an unchanged value still returns true but emits no signals.
    if (*flag != value.toBool()) {
        *flag = value.toBool();
        Q_EMIT settingChanged(key);
        Q_EMIT changed();
    }
    return true;
}

} // namespace mercavo
