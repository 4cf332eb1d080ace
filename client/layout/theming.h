#pragma once
// The application's look: the widget kit's style sheet in a size and theme
// colour, and recolouring it when the user picks another theme colour.
#include <QString>

class QWidget;

namespace mercavo {

// Sets the application style sheet to the kit's sheet in `theme` and `size`.
void applyKitStyle(const QString &theme, const QString &size);

// Moves the interface from one theme colour to another. The first change
// starts from the kit's sheet in its own default colour, recoloured as a
// whole; every later change swaps the previous colour's cluster for the new
// one in the application sheet. Widgets under `root` whose own style sheet
// uses the previous colour are recoloured the same way.
class ThemeSwitcher {
public:
    // Returns false, changing nothing, for text that is no colour.
    bool apply(const QString &color, const QString &size, QWidget *root);
    QString previous() const { return m_previous; }

private:
    QString m_previous; // empty before the first change
};

} // namespace mercavo
