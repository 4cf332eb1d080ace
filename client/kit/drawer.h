#pragma once

#include <QPointer>
#include <QWidget>

class QFrame;
class QHBoxLayout;
class QLabel;
class QPropertyAnimation;
class QToolButton;
class QVBoxLayout;

namespace mercavo {

// A panel that slides in from the right edge over the whole window, with a
// title, a close mark and room for header buttons. Behind it a dim backdrop;
// a click on the backdrop closes the drawer when closeOnClickOutside is set.
class Drawer : public QWidget
{
    Q_OBJECT

public:
    // The drawer covers the window of `host` and follows its size.
    explicit Drawer(QWidget *host, const QString &title = {});

    void setTitle(const QString &title);
    QString title() const;
    void setPanelWidth(int pixels);
    int panelWidth() const { return m_width; }
    void setCloseOnClickOutside(bool on) { m_closeOutside = on; }
    void setAnimated(bool on) { m_animated = on; }

    // Header buttons stand left of the close mark, in the order added.
    void addHeaderWidget(QWidget *widget);
    // Content below the header; the drawer takes ownership.
    void setBody(QWidget *body);
    QWidget *body() const { return m_body; }
    QFrame *panel() const { return m_panel; }

    bool isOpen() const { return m_open; }

public Q_SLOTS:
    void open();
    void close();

Q_SIGNALS:
    void opened();
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fitWindow();

    QPointer<QWidget> m_window;
    QFrame *m_panel = nullptr;
    QLabel *m_title = nullptr;
    QHBoxLayout *m_header = nullptr;
    QVBoxLayout *m_panelLayout = nullptr;
    QWidget *m_body = nullptr;
    QPropertyAnimation *m_slide = nullptr;
    int m_width = 460;
    bool m_closeOutside = true;
    bool m_animated = true;
    bool m_open = false;
};

} // namespace mercavo
