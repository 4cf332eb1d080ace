#pragma once
// The client's QApplication. An exception that escapes an event handler (a
// page's slot, a timer, a reply callback) ends at the event loop: it is handed
// to the exception handler, and the program runs on.
#include <QApplication>
#include <functional>

namespace mercavo {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);

    // What escaped, the object whose event was being handled, and the stack
    // at the point it was caught.
    using ExceptionHandler = std::function<void(QObject *receiver, const QString &message, const QString &stack)>;
    // Replaces the handler; without one, the exception is logged as a
    // critical message.
    static void setExceptionHandler(ExceptionHandler handler);

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace mercavo
