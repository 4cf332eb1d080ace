#pragma once
// The update manifest the update server publishes at "/package/updater.json":
//   {"version": "1.5.6", "notes": "...", "pub_date": "2024-05-01T08:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "...", "signature": "..."},
//                  "windows-x86_64": {...}}}
// `url` is the package (the new executable), absolute or relative to the
// manifest's address; `signature` is its signature file, as text or as Base64
// of that text.
#include <QHash>
#include <QString>

#include <optional>

namespace mercavo {

struct UpdatePackage {
    QString url;
    QString signature;
};

struct UpdateManifest {
    QString version;
    QString notes;
    QString pubDate;
    QHash<QString, UpdatePackage> platforms; // keyed "linux-x86_64", "windows-x86_64", …

    // Nullopt, with a reason in `error`, for anything but a well-formed manifest:
    // not JSON, a version that is not a version number, no platforms, or a
    // platform entry without url or signature.
    static std::optional<UpdateManifest> parse(const QByteArray &json, QString *error = nullptr);
};

// Compares version numbers part by part as numbers ("1.5.10" is newer than
// "1.5.9"; "1.5" equals "1.5.0"); a leading "v" is allowed, a pre-release
// ("1.6.0-beta.2") comes before its release and build data ("+abc") is ignored.
// Returns <0, 0 or >0; nullopt when either text is not a version number.
std::optional<int> compareVersions(const QString &a, const QString &b);
bool isValidVersion(const QString &version);

// The platform key of the running program, e.g. "linux-x86_64".
QString currentUpdatePlatform();

} // namespace mercavo
