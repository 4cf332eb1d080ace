/*
 * Sends every event through notify so that an exception thrown by a handler is caught there,
 * described by a message and a stack, and given to the handler set through setExceptionHandler.
 * The constructor turns on throw-site recording so that stack can show where the throw happened.
 */
#include "client/shell/application.h"

#include "client/shell/stacktrace.h"
#include "client/shell/throwsite.h"

#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {
Application::ExceptionHandler &handler()
{
    // A function-local static, so the handler exists before the first event, whatever the order of
    // static initialisation.
    static Application::ExceptionHandler h;
    return h;
}
} // namespace

Application::Application(int &argc, char **argv)
    : QApplication(argc, argv)
{
    recordThrowSites();
}

void Application::setExceptionHandler(ExceptionHandler h)
{
    handler() = std::move(h);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    QString message;
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    } catch (...) {
        message = u"unknown exception"_s;
    }
    // Where it was thrown; failing that, where it was caught.
    QString stack = stackOf(takeThrowSite());
    if (stack.isEmpty())
        stack = currentStack();
    if (handler())
        handler()(receiver, message, stack);
    else
        qCritical("exception in an event handler: %s", qPrintable(message));
    // The exception is swallowed: the event counts as not handled, and the loop keeps running.
    return false;
}

} // namespace mercavo
