/*
 * Validates theme colours and lists the picker's choices.
 */
#include "client/base/themecolor.h"

#include <QRegularExpression>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::theme {

namespace {

// Trims the text and drops one leading '#'. "##1890ff" keeps its second '#' and so fails the
// check.
QString bareHex(const QString &color)
{
    QString c = color.trimmed();
    if (c.startsWith(u'#'))
        c.remove(0, 1);
    return c;
}

} // namespace

QStringList themeChoices()
{
    return {
        u"#409EFF"_s, u"#1890ff"_s, u"#304156"_s, u"#212121"_s, u"#11a983"_s, u"#13c2c2"_s, u"#6959CD"_s, u"#f5222d"_s};
}

bool isThemeColor(const QString &color)
{
    // The anchors demand exactly six hex digits. " #1890ff " passes, while "#fff" fails.
    static const QRegularExpression hex(u"^[0-9a-fA-F]{6}$"_s);
    return hex.match(bareHex(color)).hasMatch();
}

} // namespace mercavo::theme
