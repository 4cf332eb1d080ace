#pragma once
// `errorLog` module: errors raised by pages, kept in memory for the error log
// dialog of the top bar. Nothing is written to disk.
#include <QList>
#include <QObject>
#include <QString>

namespace mercavo {

struct ErrorLogEntry {
    QString message;   // the error's message
    QString stack;     // where it came from, when known
    QString component; // the page or control in which it happened
    QString info;      // the hook or step that failed ("mounted hook", "callback")
    QString url;       // the address shown at that moment
};

class ErrorLogStore : public QObject
{
    Q_OBJECT
public:
    explicit ErrorLogStore(QObject *parent = nullptr);

    const QList<ErrorLogEntry> &logs() const { return m_logs; }

    void addErrorLog(const ErrorLogEntry &entry); // ADD_ERROR_LOG (appends)
    void clearErrorLog();                         // CLEAR_ERROR_LOG

Q_SIGNALS:
    void changed();

private:
    QList<ErrorLogEntry> m_logs;
};

} // namespace mercavo
