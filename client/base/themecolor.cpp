#include "client/base/themecolor.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::theme {

namespace {

QString bareHex(const QString &color)
{
    QString c = color.trimmed();
    if (c.startsWith(u'#'))
        c.remove(0, 1);
    return c;
}

QString hexChannel(int value)
{
    // Always two digits: a channel below 16 written as one digit would make
    // an invalid colour.
    return QString::number(std::clamp(value, 0, 255), 16).rightJustified(2, u'0');
}

} // namespace

QStringList themeChoices()
{
    return {u"#409EFF"_s, u"#1890ff"_s, u"#304156"_s, u"#212121"_s,
            u"#11a983"_s, u"#13c2c2"_s, u"#6959CD"_s, u"#f5222d"_s};
}

bool isThemeColor(const QString &color)
{
    static const QRegularExpression hex(u"^[0-9a-fA-F]{6}$"_s);
    return hex.match(bareHex(color)).hasMatch();
}

QStringList themeCluster(const QString &color)
{
    if (!isThemeColor(color))
        return {};
    const QString hex = bareHex(color);
    int channel[3];
    for (int i = 0; i < 3; ++i)
        channel[i] = hex.mid(i * 2, 2).toInt(nullptr, 16);

    QStringList cluster{hex};
    // The untinted colour as decimal channels, as written inside rgba().
    cluster.append(QStringLiteral("%1,%2,%3").arg(channel[0]).arg(channel[1]).arg(channel[2]));
    for (int step = 1; step <= 9; ++step) {
        const double tint = step / 10.0;
        QString out = u"#"_s;
        for (int c : channel)
            out += hexChannel(c + int(std::floor(tint * (255 - c) + 0.5)));
        cluster.append(out);
    }
    QString shade = u"#"_s;
    for (int c : channel)
        shade += hexChannel(int(std::floor(0.9 * c + 0.5)));
    cluster.append(shade);
    return cluster;
}

QString replaceCluster(const QString &styleSheet, const QStringList &from, const QStringList &to)
{
    if (from.isEmpty() || from.size() != to.size())
        return styleSheet;
    // Longest first, so that "#53a8ff" is not taken for a part of something
    // longer, and all in one pass, so that a replacement is never replaced
    // again by a later colour of the cluster.
    QList<int> order;
    for (int i = 0; i < from.size(); ++i)
        if (!from[i].isEmpty())
            order.append(i);
    std::stable_sort(order.begin(), order.end(),
                     [&from](int a, int b) { return from[a].size() > from[b].size(); });
    QStringList alternatives;
    for (int i : order)
        alternatives.append(QRegularExpression::escape(from[i]));
    const QRegularExpression re(alternatives.join(u'|'), QRegularExpression::CaseInsensitiveOption);

    QString out;
    out.reserve(styleSheet.size());
    qsizetype last = 0;
    auto it = re.globalMatch(styleSheet);
    while (it.hasNext()) {
        const auto m = it.next();
        out += QStringView(styleSheet).mid(last, m.capturedStart() - last);
        const QString found = m.captured();
        for (int i : order) {
            if (found.compare(from[i], Qt::CaseInsensitive) == 0) {
                out += to[i];
                break;
            }
        }
        last = m.capturedEnd();
    }
    out += QStringView(styleSheet).mid(last);
    return out;
}

QString recolorStyleSheet(const QString &styleSheet, const QString &fromColor, const QString &toColor)
{
    const QStringList from = themeCluster(fromColor);
    const QStringList to = themeCluster(toColor);
    if (from.isEmpty() || to.isEmpty())
        return styleSheet;
    return replaceCluster(styleSheet, from, to);
}

} // namespace mercavo::theme
