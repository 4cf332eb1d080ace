#pragma once

#include <QFrame>
#include <QList>
#include <QString>

class QLabel;
class QTimer;

namespace mercavo {

// A short message shown at the top centre of a window and removed after a
// while. Toasts of one window stack downwards in the order they appeared and
// close up when one leaves. Every toast has the object name "toast" and
// exposes its text and kind, so tests and the error log can read them.
class Toast : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString kind READ kindName CONSTANT)

public:
    enum class Kind { Success, Warning, Error, Info };
    Q_ENUM(Kind)

    // `parent` is any widget of the window to show in; with none, the active
    // window is used, and without one the toast is a small window of its own.
    // `ms` <= 0 keeps the toast until close() is called.
    static Toast *post(Kind kind, QWidget *parent, const QString &text, int ms = 3000);
    static Toast *success(QWidget *parent, const QString &text, int ms = 3000);
    static Toast *warning(QWidget *parent, const QString &text, int ms = 3000);
    static Toast *error(QWidget *parent, const QString &text, int ms = 3000);
    static Toast *info(QWidget *parent, const QString &text, int ms = 3000);

    // Toasts on screen now, oldest first.
    static QList<Toast *> active();

    QString text() const { return m_text; }
    Kind kind() const { return m_kind; }
    QString kindName() const;

    static constexpr int topMargin = 20;
    static constexpr int gap = 16;

Q_SIGNALS:
    void expired();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Toast(Kind kind, const QString &text, QWidget *window);
    void dismiss();
    static void restack(QWidget *window);

    Kind m_kind;
    QString m_text;
    QLabel *m_label = nullptr;
    QTimer *m_timer = nullptr;
    bool m_leaving = false;
};

} // namespace mercavo
