#pragma once

#include <QStringList>
#include <QWidget>

class QFrame;
class QToolButton;

namespace mercavo {

// A colour button: its drop-down offers preset swatches and "自定义…", which
// opens the system colour dialog. Colours are "#rrggbb" in lower case.
class ColorPicker : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString color READ color WRITE setColor NOTIFY colorChanged USER true)

public:
    explicit ColorPicker(QWidget *parent = nullptr);

    QString color() const { return m_color; }
    // Ignores text that is not a colour.
    void setColor(const QString &color);
    void setPresets(const QStringList &colors);
    QStringList presets() const { return m_presets; }

    void showPopup();
    QFrame *popup() const { return m_popup; }

Q_SIGNALS:
    void colorChanged(const QString &color);
    // The user chose a colour (a swatch or the dialog).
    void colorChosen(const QString &color);

private:
    void choose(const QString &color);
    void rebuildSwatches();
    void refreshButton();

    QString m_color;
    QStringList m_presets;
    QToolButton *m_button = nullptr;
    QFrame *m_popup = nullptr;
    QWidget *m_swatches = nullptr;
};

} // namespace mercavo
