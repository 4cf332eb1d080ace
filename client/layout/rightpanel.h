#pragma once
// The settings panel that slides in from the right edge of the layout, with
// a gear handle that stays at the edge while it is closed. While open, the
// layout carries the property "showRightPanel" and a click outside the panel
// closes it (unless clickNotClose is set).
#include <QFrame>
#include <QPointer>

class QToolButton;
class QVBoxLayout;

namespace mercavo {

class RightPanel : public QFrame {
    Q_OBJECT
public:
    // Lies over `host`, along its right edge.
    explicit RightPanel(QWidget *host);

    void setContent(QWidget *content);
    void setOpen(bool open);
    bool isOpen() const { return m_open; }
    void setClickNotClose(bool on) { m_clickNotClose = on; }
    void setButtonTop(int pixels);
    QToolButton *handle() const { return m_handle; }

    static constexpr int panelWidth = 260;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void place();
    void refreshHandle();

    QPointer<QWidget> m_host;
    QFrame *m_panel;
    QVBoxLayout *m_panelLayout;
    QToolButton *m_handle;
    int m_buttonTop = 250;
    bool m_open = false;
    bool m_clickNotClose = false;
};

} // namespace mercavo
