/*
 * Shows toasts as frames that are either children of a target window or frameless tooltip windows
 * of their own. A file-level registry of QPointers holds every live toast in order of appearance.
 * post() appends to it and restack() places each window's toasts top-down from it. dismiss() marks
 * a toast as leaving, removes it and restacks so the rest close up. The toast's timer calls
 * dismiss(), the window's resize events restack through eventFilter(), and active() reads the
 * registry, skipping toasts that are leaving.
 */
#include "client/kit/toast.h"

#include "client/kit/icons.h"
#include "client/kit/palette.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

// Live toasts in order of appearance; pointers clear themselves on deletion.
QList<QPointer<Toast>> &registry()
{
    // The list is static and lives for the whole program; entries become null when their toast is
    // deleted.
    static QList<QPointer<Toast>> list;
    return list;
}

struct Look {
    const char *role; // the palette word of the kind's colour
    ColorRole color;
    const char *mark; // the icon before the text
};

// The role word builds the style words, for example "danger" gives @danger, @dangerLight and
// @dangerLighter. Kind::Error maps to "danger", not "error".
Look lookOf(Toast::Kind kind)
{
    switch (kind) {
    case Toast::Kind::Success:
        return {"success", ColorRole::Success, "circle-check-filled"};
    case Toast::Kind::Warning:
        return {"warning", ColorRole::Warning, "warning-filled"};
    case Toast::Kind::Error:
        return {"danger", ColorRole::Danger, "circle-close-filled"};
    case Toast::Kind::Info:
        return {"info", ColorRole::Info, "info-filled"};
    }
    // This line is reached only for a value outside the enum.
    return {"info", ColorRole::Info, "info-filled"};
}

} // namespace

Toast::Toast(Kind kind, const QString &text, QWidget *window)
    : QFrame(window, window ? Qt::Widget : Qt::ToolTip | Qt::FramelessWindowHint)
    , m_kind(kind)
    , m_text(text)
{
    setObjectName(u"toast"_s);
    // A close() call deletes the toast.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setProperty("kind", kindName());

    const Look p = lookOf(kind);
    // Self-styled so it looks right in any window, whatever sheet that has:
    // the kind's colour on its lightest fill, framed in its light border.
    setThemedStyleSheet(
        this, uR"(QFrame#toast { background: @%1Lighter; border: 1px solid @%1Light; border-radius: 4px; }
QLabel { color: @%1; font-size: 14px; background: transparent; border: none; })"_s.arg(QLatin1String(p.role)));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(15, 10, 18, 10);
    layout->setSpacing(10);
    auto *mark = new QLabel(this);
    // The mark is drawn once, in the theme colour current at construction.
    mark->setPixmap(iconPixmap(QString::fromLatin1(p.mark), Palette::current().color(p.color), 16));
    mark->setObjectName(u"toastMark"_s);
    layout->addWidget(mark);
    m_label = new QLabel(text, this);
    m_label->setObjectName(u"toastText"_s);
    m_label->setMaximumWidth(720);
    layout->addWidget(m_label, 1);
    setMinimumWidth(280);
    // The size is computed here so restack() can centre the toast by its width.
    adjustSize();

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &Toast::dismiss);

    // Only toasts with a window follow resizes; top-level toasts have nothing to watch.
    if (window)
        window->installEventFilter(this);
}

Toast *Toast::post(Kind kind, QWidget *parent, const QString &text, int ms)
{
    // The parent's top-level window is used. With no parent and no active window, the toast gets
    // its own top-level window.
    QWidget *window = parent ? parent->window() : QApplication::activeWindow();
    auto *toast = new Toast(kind, text, window);
    registry().append(toast);
    // The new toast is placed before it is shown, so it appears in its final place below the older
    // ones.
    restack(window);
    toast->QFrame::show();
    toast->raise();
    // With ms <= 0 no timer starts and the toast stays up.
    if (ms > 0)
        toast->m_timer->start(ms);
    return toast;
}

Toast *Toast::success(QWidget *parent, const QString &text, int ms)
{
    return post(Kind::Success, parent, text, ms);
}

Toast *Toast::warning(QWidget *parent, const QString &text, int ms)
{
    return post(Kind::Warning, parent, text, ms);
}

Toast *Toast::error(QWidget *parent, const QString &text, int ms)
{
    return post(Kind::Error, parent, text, ms);
}

Toast *Toast::info(QWidget *parent, const QString &text, int ms)
{
    return post(Kind::Info, parent, text, ms);
}

QList<Toast *> Toast::active()
{
    QList<Toast *> out;
    for (const auto &t : std::as_const(registry()))
        if (t && !t->m_leaving)
            out.append(t);
    return out;
}

QString Toast::kindName() const
{
    switch (m_kind) {
    case Kind::Success:
        return u"success"_s;
    case Kind::Warning:
        return u"warning"_s;
    case Kind::Error:
        return u"error"_s;
    case Kind::Info:
        return u"info"_s;
    }
    return u"info"_s;
}

void Toast::dismiss()
{
    // The guard makes repeated calls, from the timer and from code, do nothing.
    if (m_leaving)
        return;
    // The flag is set before restack() so this toast's slot is not kept open.
    m_leaving = true;
    // The window is read before deletion so the remaining toasts can be restacked.
    QWidget *window = parentWidget();
    hide();
    registry().removeAll(this);
    restack(window);
    Q_EMIT expired();
    // Deletion is deferred so receivers of expired() and the current call stack finish first.
    deleteLater();
}

bool Toast::eventFilter(QObject *watched, QEvent *event)
{
    // A resize of the toast's window recentres its toasts.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        restack(parentWidget());
    return QFrame::eventFilter(watched, event);
}

// Places the window's toasts one under another, centred, oldest on top.
void Toast::restack(QWidget *window)
{
    // Entries for deleted toasts are dropped before walking the list.
    registry().removeAll(nullptr);
    int y = Toast::topMargin;
    QRect area;
    // A window's own rect starts at 0,0, matching child coordinates. Top-levels use the primary
    // screen's free area; with no screen the rect is empty.
    if (window)
        area = window->rect();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    for (const auto &t : std::as_const(registry())) {
        if (t->parentWidget() != window || t->m_leaving)
            continue;
        t->adjustSize();
        // Example: an area 1000 wide and a toast 280 wide give x = 360. The first toast sits at y
        // = 20, the next at 20 + height + 16.
        const int x = area.x() + (area.width() - t->width()) / 2;
        t->move(x, area.y() + y);
        t->raise();
        y += t->height() + Toast::gap;
    }
}

} // namespace mercavo
