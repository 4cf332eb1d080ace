#pragma once
// Navigation helpers every page uses: close the page's own working tab, or go
// to another page with extra query keys.
#include <QString>
#include <QVariantMap>

namespace mercavo {

struct AppContext;

// Removes the current page's tab from the visited tabs (when it is there) and
// goes back one step in history. The page's kept-alive copy stays cached
// until it is refreshed or closed from the tab menu.
void closePage(AppContext &ctx);

// Navigates to `path` with `query` merged into any query the path carries.
void toPage(AppContext &ctx, const QString &path, const QVariantMap &query = {});

} // namespace mercavo
