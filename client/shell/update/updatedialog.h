#pragma once
// The user's side of the self-update: the consent question, and the whole check
// started by the shell at start.
#include "updater.h"

class QWidget;

namespace mercavo {

// Asks whether to install `version` now; true on "确定".
bool askToInstallUpdate(QWidget *parent, const QString &version, const QString &notes);

// Checks for an update in the background. When one is announced and the user
// agrees, it is installed and the program restarts into the new executable.
// Every failure leaves the program running as it is. The updater is a child of
// `window` and returned for callers that want to watch it.
Updater *startUpdateCheck(QWidget *window, const UpdateSettings &settings, const QString &currentVersion);

} // namespace mercavo
