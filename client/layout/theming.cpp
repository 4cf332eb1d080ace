#include "client/layout/theming.h"

#include "client/base/themecolor.h"
#include "client/kit/widgetkit.h"

#include <QApplication>
#include <QWidget>

namespace mercavo {

void applyKitStyle(const QString &theme, const QString &size)
{
    if (auto *app = qobject_cast<QApplication *>(QCoreApplication::instance()))
        app->setStyleSheet(WidgetKit::styleSheet(QColor(theme), WidgetKit::sizeFromName(size)));
}

bool ThemeSwitcher::apply(const QString &color, const QString &size, QWidget *root)
{
    if (!theme::isThemeColor(color))
        return false;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    const QString previous = m_previous.isEmpty() ? theme::defaultColor() : m_previous;
    const QStringList from = theme::themeCluster(previous);
    const QStringList to = theme::themeCluster(color);
    if (app) {
        if (m_previous.isEmpty()) {
            const QString base = WidgetKit::styleSheet(QColor(theme::defaultColor()), WidgetKit::sizeFromName(size));
            app->setStyleSheet(theme::recolorStyleSheet(base, theme::defaultColor(), color));
        } else if (app->styleSheet().contains(previous.mid(1), Qt::CaseInsensitive)) {
            app->setStyleSheet(theme::replaceCluster(app->styleSheet(), from, to));
        }
    }
    if (root) {
        QList<QWidget *> widgets = root->findChildren<QWidget *>();
        widgets.prepend(root);
        for (auto *w : std::as_const(widgets)) {
            const QString sheet = w->styleSheet();
            if (!sheet.isEmpty() && sheet.contains(previous.mid(1), Qt::CaseInsensitive))
                w->setStyleSheet(theme::replaceCluster(sheet, from, to));
        }
    }
    m_previous = color;
    return true;
}

} // namespace mercavo
