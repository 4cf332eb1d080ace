/*
 * Parses the update manifest JSON, compares version strings in the manner of semantic versioning,
 * and names the platform key of the running build. parseVersion splits a version into at most four
 * numeric parts and dot-separated pre-release identifiers. compareVersions compares the numbers
 * first, padding the shorter list with zeros, and falls back to comparePreRelease only when they
 * are equal. UpdateManifest::parse rejects a manifest whose version fails isValidVersion, or any
 * platform entry lacking a url or a signature.
 */
#include "updatemanifest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

struct Version {
    QList<quint64> numbers;
    QStringList preRelease; // empty for a release
};

bool isNumber(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        // Only ASCII digits count, so a sign, a space or any other Unicode digit makes the text
        // non-numeric.
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

std::optional<Version> parseVersion(QString text)
{
    text = text.trimmed();
    if (text.startsWith(u'v') || text.startsWith(u'V'))
        text.remove(0, 1);
    // Build data after the first '+' is dropped before anything else, so "1.2.0+abc" and "1.2.0"
    // parse alike.
    text = text.section(u'+', 0, 0);
    // The first dash splits the text: "1.6.0-beta.2" gives numbers 1, 6, 0 and pre-release
    // identifiers "beta" and "2"; later dashes stay inside identifiers.
    const qsizetype dash = text.indexOf(u'-');
    Version v;
    if (dash >= 0) {
        v.preRelease = text.mid(dash + 1).split(u'.');
        text.truncate(dash);
        for (const QString &id : std::as_const(v.preRelease)) {
            // An empty identifier, as in "1.0-" or "1.0-a..b", makes the whole version invalid.
            if (id.isEmpty())
                return std::nullopt;
        }
    }
    const QStringList parts = text.split(u'.');
    // An empty text splits into one empty part, which fails isNumber below, so "" and "v" are
    // invalid.
    if (parts.size() > 4)
        return std::nullopt;
    for (const QString &part : parts) {
        bool ok = false;
        const quint64 n = part.toULongLong(&ok);
        // isNumber rejects anything but plain digits, and ok fails for a value too large for
        // quint64.
        if (!isNumber(part) || !ok)
            return std::nullopt;
        v.numbers.append(n);
    }
    return v;
}

int comparePreRelease(const QStringList &a, const QStringList &b)
{
    if (a.isEmpty() || b.isEmpty())
        return a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() ? 1 : -1); // release is newer
    for (qsizetype i = 0; i < qMin(a.size(), b.size()); ++i) {
        const bool an = isNumber(a[i]), bn = isNumber(b[i]);
        int c = 0;
        if (an && bn) {
            const quint64 x = a[i].toULongLong(), y = b[i].toULongLong();
            c = x < y ? -1 : (x > y ? 1 : 0);
        } else if (an != bn) {
            // For example, "2" sorts before "beta".
            c = an ? -1 : 1; // numeric identifiers come first
        } else {
            // Non-numeric identifiers compare case-sensitively by UTF-16 code unit, so "alpha" <
            // "beta" and "Beta" < "alpha".
            c = QString::compare(a[i], b[i]);
        }
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    // When the shared identifiers are equal, the longer list is newer: "beta" < "beta.1".
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

} // namespace

bool isValidVersion(const QString &version)
{
    return parseVersion(version).has_value();
}

std::optional<int> compareVersions(const QString &a, const QString &b)
{
    const auto x = parseVersion(a), y = parseVersion(b);
    if (!x || !y)
        return std::nullopt;
    const qsizetype n = qMax(x->numbers.size(), y->numbers.size());
    for (qsizetype i = 0; i < n; ++i) {
        // Missing parts read as 0, so "1.5" equals "1.5.0"; for "1.5.10" against "1.5.9" the third
        // parts give 10 > 9 and the result is 1.
        const quint64 p = x->numbers.value(i, 0), q = y->numbers.value(i, 0);
        if (p != q)
            return p < q ? -1 : 1;
    }
    return comparePreRelease(x->preRelease, y->preRelease);
}

std::optional<UpdateManifest> UpdateManifest::parse(const QByteArray &json, QString *error)
{
    auto fail = [error](const QString &why) -> std::optional<UpdateManifest> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isObject())
        return fail(u"manifest is not a JSON object"_s);
    const QJsonObject root = doc.object();

    UpdateManifest m;
    // A missing or non-string version reads as an empty string, which fails the version check.
    m.version = root.value("version"_L1).toString();
    if (!isValidVersion(m.version))
        return fail(u"manifest version is not a version number"_s);
    m.notes = root.value("notes"_L1).toString();
    m.pubDate = root.value("pub_date"_L1).toString();

    const QJsonObject platforms = root.value("platforms"_L1).toObject();
    // A missing or non-object "platforms" value also reads as empty.
    if (platforms.isEmpty())
        return fail(u"manifest lists no platforms"_s);
    for (auto it = platforms.begin(); it != platforms.end(); ++it) {
        // A non-object entry reads as an empty object and so fails the url check below.
        const QJsonObject entry = it.value().toObject();
        UpdatePackage package{entry.value("url"_L1).toString().trimmed(),
                              entry.value("signature"_L1).toString().trimmed()};
        if (package.url.isEmpty() || package.signature.isEmpty())
            return fail(u"platform %1 lacks url or signature"_s.arg(it.key()));
        // Keys are not checked here; Updater::check looks its platform up among them.
        m.platforms.insert(it.key(), package);
    }
    return m;
}

QString currentUpdatePlatform()
{
#if defined(Q_OS_WIN)
    const QString os = u"windows"_s;
#elif defined(Q_OS_MACOS)
    const QString os = u"darwin"_s;
#else
    const QString os = u"linux"_s;
#endif
    QString arch = QSysInfo::buildCpuArchitecture();
    // Qt's architecture names are mapped to the manifest's: "arm64" becomes "aarch64", "i386"
    // becomes "i686", and others such as "x86_64" pass unchanged.
    if (arch == "arm64"_L1)
        arch = u"aarch64"_s;
    else if (arch == "i386"_L1)
        arch = u"i686"_s;
    return os + u'-' + arch;
}

} // namespace mercavo
