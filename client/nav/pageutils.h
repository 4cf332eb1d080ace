#pragma once
// Navigation helpers every page uses: close the page's own working tab, go to
// another page with extra query keys, or read the record a detail page shows.
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace mercavo {

struct AppContext;
struct CallResult;

// Removes the current page's tab from the visited tabs (when it is there) and
// goes back one step in history. The page's kept-alive copy stays cached
// until it is refreshed or closed from the tab menu.
void closePage(AppContext &ctx);

// Closes the working tab opened at `path`: like closePage when that is the
// page in view; otherwise only its tab goes, and the page in view stays.
void closeTabAt(AppContext &ctx, const QString &path);

// Reads the one stored record a detail page shows with `action`. `done` runs
// only while `page` still exists. A record the back end refuses to hand over
// (gone, or never this company's) leaves the page nothing to show, so its
// working tab closes after `done`; when no answer came at all (network down,
// time-out) the page stays open, and refreshing its tab tries again.
void loadRecord(AppContext &ctx, QObject *page, const QString &action, const QJsonObject &params,
                std::function<void(const CallResult &)> done);

// Navigates to `path` with `query` merged into any query the path carries.
void toPage(AppContext &ctx, const QString &path, const QVariantMap &query = {});

} // namespace mercavo
