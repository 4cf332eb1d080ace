#pragma once
// The white panels pages are laid out in, and the look of page headers and
// tables, drawn from the widget kit's colours.
#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace mercavo {

// A panel with an optional header row (title on the left; buttons added to
// headerLayout() go to its right) above its body.
class Card : public QFrame {
    Q_OBJECT

public:
    explicit Card(const QString &title = {}, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QHBoxLayout *headerLayout() const { return m_header; }
    QVBoxLayout *bodyLayout() const { return m_body; }

    // A line across with `text` in its middle; the text is a button
    // (objectName "dividerText") a page may connect to.
    static QWidget *divider(const QString &text, QWidget *parent = nullptr);

private:
    QLabel *m_title = nullptr;
    QHBoxLayout *m_header = nullptr;
    QVBoxLayout *m_body = nullptr;
};

namespace pagekit {
// Style sheet template (palette words, for setThemedStyleSheet) for a page
// built on the skeletons: cards, the page title,
// tables and their headers. Set on the page itself, so the application's
// sheet (and its theme colour) still applies to every control inside.
QString pageStyleSheet();
} // namespace pagekit

} // namespace mercavo
