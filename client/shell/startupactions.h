#pragma once
// One-shot runs of the client used by scripts: timing the start-up and
// rendering screens to image files.
#include <QElapsedTimer>
#include <QString>

namespace mercavo {

class ClientApp;

// Prints "startup-ms: N" once the sign-in page is on screen, then quits.
void reportStartupTime(ClientApp &client, const QElapsedTimer &sinceStart);

// Renders the sign-in page to DIR/login.png and the main layout to
// DIR/layout.png, then quits. On a fresh database a demo company is created
// first so that there is someone to sign in as.
void takeScreenshots(ClientApp &client, const QString &dir);

} // namespace mercavo
