/*
 * Resolves addresses against the constant and the added route tables and keeps a navigation
 * history. resolve flattens the tables into candidate chains, matches the path against each
 * compiled pattern and follows table redirects. navigate resolves, skips repeats, runs the guard
 * and commits the result. Each navigation gets an id, so a guard answer for an older navigation is
 * dropped. Redirect depth is capped both in resolve and across guard redirects.
 */
#include "client/nav/router.h"

#include <QDateTime>
#include <QPointer>
#include <QRegularExpression>
#include <QUrlQuery>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

// Redirect chains longer than this are a table fault, not a navigation.
constexpr int MaxRedirects = 16;

// A child starting with '/' is absolute; otherwise it is joined, so "/goods" and "edit" give
// "/goods/edit".
QString joinPath(const QString &parent, const QString &child)
{
    if (child.startsWith(u'/'))
        return child;
    if (parent.endsWith(u'/'))
        return parent + child;
    return parent + u'/' + child;
}

MatchedRoute toMatched(const RouteRecord &r, const QString &absPath)
{
    MatchedRoute m;
    m.path = absPath;
    m.name = r.name;
    m.component = r.component;
    m.redirect = r.redirect;
    m.hidden = r.hidden;
    m.meta = r.meta;
    m.extLink = r.extLink;
    return m;
}

// Turns a route pattern into an anchored expression and the names of its
// parameters: ":name" takes one segment, ":name(re)" what re matches, "*" anything.
QRegularExpression compilePattern(const QString &pattern, QStringList *names)
{
    if (pattern == u"*")
        return QRegularExpression(u"^(.*)$"_s);
    static const QRegularExpression param(uR"(:(\w+)(\(([^)]*)\))?)"_s);
    // The result accepts an optional trailing slash and ignores case: "/goods/:id" matches
    // "/goods/7" and "/Goods/7/", giving id "7".
    QString re = u"^"_s;
    int pos = 0;
    auto it = param.globalMatch(pattern);
    while (it.hasNext()) {
        const auto m = it.next();
        re += QRegularExpression::escape(pattern.mid(pos, m.capturedStart() - pos));
        names->append(m.captured(1));
        const QString custom = m.captured(3);
        // A bare parameter takes the shortest non-empty run without '/'; ":id(\d+)" uses \d+
        // instead.
        re += u'(' + (custom.isEmpty() ? u"[^/]+?"_s : custom) + u')';
        pos = m.capturedEnd();
    }
    re += QRegularExpression::escape(pattern.mid(pos));
    // A trailing slash in the pattern is dropped here because "/?$" below makes it optional
    // anyway.
    if (re.endsWith(u"\\/"))
        re.chop(2);
    re += u"/?$"_s;
    return QRegularExpression(re, QRegularExpression::CaseInsensitiveOption);
}

struct Candidate {
    QList<MatchedRoute> chain;
};

// Children are tried before their parent, and the catch-all last.
void collect(const RouteRecord &r, const QString &parentPath, QList<MatchedRoute> chain, QList<Candidate> *out,
             QList<Candidate> *wildcards)
{
    // Each candidate holds the whole chain from the top route down to this one, so a matched child
    // carries its parent routes in matched.
    const QString abs = parentPath.isEmpty() ? r.path : joinPath(parentPath, r.path);
    chain.append(toMatched(r, abs));
    for (const auto &c : r.children)
        collect(c, abs, chain, out, wildcards);
    (r.path == u"*" ? wildcards : out)->append(Candidate{chain});
}

void splitLocation(const QString &location, QString *path, QString *query)
{
    // Drops any fragment and splits off the query, and the path always starts with '/': "
    // goods?id=1#top" gives path "/goods" and query "id=1".
    QString loc = location.trimmed();
    const int hash = loc.indexOf(u'#');
    if (hash >= 0)
        loc.truncate(hash);
    const int q = loc.indexOf(u'?');
    *path = q >= 0 ? loc.left(q) : loc;
    *query = q >= 0 ? loc.mid(q + 1) : QString();
    if (path->isEmpty() || !path->startsWith(u'/'))
        path->prepend(u'/');
}

} // namespace

Router::Router(QList<RouteRecord> constantRoutes, const QString &siteTitle, QObject *parent)
    : QObject(parent), m_constant(std::move(constantRoutes)), m_siteTitle(siteTitle), m_title(siteTitle)
{
    qRegisterMetaType<mercavo::RouteMatch>();
}

Router::~Router() = default;

void Router::addRoutes(const QList<RouteRecord> &routes)
{
    m_added += routes;
    Q_EMIT routesChanged();
}

void Router::resetRouter()
{
    m_added.clear();
    Q_EMIT routesChanged();
}

RouteMatch Router::resolve(const QString &location) const
{
    RouteMatch result;
    QString path, query;
    splitLocation(location, &path, &query);

    QList<Candidate> candidates, wildcards;
    for (const auto &r : m_constant)
        collect(r, {}, {}, &candidates, &wildcards);
    for (const auto &r : m_added)
        collect(r, {}, {}, &candidates, &wildcards);
    // Catch-all routes go after every other candidate, whichever table they came from.
    candidates += wildcards;

    QString redirectedFrom;
    // At most MaxRedirects + 1 passes: each pass resolves one address and either returns or
    // follows the matched route's redirect.
    for (int hop = 0; hop <= MaxRedirects; ++hop) {
        result = RouteMatch{};
        result.path = path;
        result.queryString = query;
        result.fullPath = query.isEmpty() ? path : path + u'?' + query;
        result.redirectedFrom = redirectedFrom;
        const QUrlQuery q(query);
        for (const auto &[k, v] : q.queryItems(QUrl::FullyDecoded))
            result.query.insert(k, v);

        const Candidate *hit = nullptr;
        for (const auto &c : candidates) {
            QStringList names;
            // The first candidate whose pattern matches wins, so children beat their parents and
            // catch-alls lose to everything else.
            const auto re = compilePattern(c.chain.last().path, &names);
            const auto m = re.match(path);
            if (!m.hasMatch())
                continue;
            for (int i = 0; i < names.size(); ++i)
                result.params.insert(names[i], QUrl::fromPercentEncoding(m.captured(i + 1).toUtf8()));
            hit = &c;
            break;
        }
        if (!hit)
            return result;
        const QString redirect = hit->chain.last().redirect;
        if (redirect.isEmpty()) {
            result.matched = hit->chain;
            return result;
        }
        // A route's redirect keeps the query of the address unless it brings its own.
        if (redirectedFrom.isEmpty())
            redirectedFrom = result.fullPath;
        QString rpath, rquery;
        splitLocation(redirect, &rpath, &rquery);
        // For example, "/old?x=1" redirecting to "/new" resolves "/new?x=1", with redirectedFrom
        // "/old?x=1".
        path = rpath;
        if (!rquery.isEmpty())
            query = rquery;
    }
    // Reached only when the redirect chain outlasts every pass; an empty RouteMatch is returned.
    qWarning("route redirects loop at %s", qPrintable(location));
    return RouteMatch{};
}

qint64 Router::startTimeMs()
{
    // Fixed at the first call and returned unchanged afterwards.
    static const qint64 t = QDateTime::currentMSecsSinceEpoch();
    return t;
}

QString Router::titleFor(const RouteMatch &route) const
{
    const QString t = route.title();
    // A route titled "Goods" under the site "Shop" gives "Goods - Shop"; an untitled one gives
    // just "Shop".
    return t.isEmpty() ? m_siteTitle : t + u" - "_s + m_siteTitle;
}

void Router::setDocumentTitle(const QString &title)
{
    if (title == m_title)
        return;
    m_title = title;
    Q_EMIT documentTitleChanged(title);
}

void Router::finishProgress()
{
    if (!m_navigating)
        return;
    m_navigating = false;
    Q_EMIT progressFinished();
}

void Router::push(const QString &location)
{
    navigate(location, Mode::Push, 0, {});
}

void Router::replace(const QString &location)
{
    navigate(location, Mode::Replace, 0, {});
}

void Router::back()
{
    // At the first history entry there is nothing to go back to.
    if (m_index <= 0)
        return;
    // Going back lands on the previous entry once the guard lets it through.
    navigate(m_history.at(m_index - 1), Mode::Back, 0, {});
}

void Router::reloadWindow(const QString &location)
{
    Q_EMIT reloadRequested(location.isEmpty() ? m_current.fullPath : location);
}

void Router::navigate(const QString &location, Mode mode, int depth, const QString &redirectedFrom)
{
    // depth counts guard redirects; past the limit the navigation is dropped and progress ends.
    if (depth > MaxRedirects) {
        qWarning("navigation redirected too often at %s", qPrintable(location));
        finishProgress();
        return;
    }
    RouteMatch to = resolve(location);
    // The redirectedFrom of a guard redirect is used only when resolve recorded no table redirect.
    if (to.redirectedFrom.isEmpty())
        to.redirectedFrom = redirectedFrom;

    // The same address with the same page is no navigation at all.
    if (m_current.isValid() && to.isValid() && to.fullPath == m_current.fullPath
        && to.leaf().path == m_current.leaf().path && to.matched.size() == m_current.matched.size()) {
        finishProgress();
        return;
    }

    // Each navigation takes a new id; a guard answer checked against a newer id is ignored.
    const quint64 id = ++m_navId;
    if (!m_navigating) {
        m_navigating = true;
        Q_EMIT progressStarted();
    }
    if (!m_guard) {
        commit(to, mode);
        return;
    }
    const QPointer<Router> self(this);
    // The guard may answer later; the QPointer keeps a destroyed router from being touched.
    m_guard(to, m_current, [self, id, to, mode, depth](const NavDecision &d) {
        if (!self || id != self->m_navId)
            return; // a newer navigation took over
        switch (d.kind) {
        case NavDecision::Proceed:
            self->commit(to, mode);
            break;
        case NavDecision::Redirect:
            // A redirect during a Back step stays a Back step; otherwise the guard's replace flag
            // picks Replace or Push.
            self->navigate(d.location, mode == Mode::Back ? Mode::Back : (d.replace ? Mode::Replace : Mode::Push),
                           depth + 1, to.fullPath);
            break;
        case NavDecision::Abort:
            self->finishProgress();
            break;
        }
    });
}

void Router::commit(const RouteMatch &to, Mode mode)
{
    const RouteMatch from = m_current;
    m_current = to;
    if (mode == Mode::Back && m_index > 0)
        m_index -= 1;
    // Back and Replace overwrite the entry at the index; Push, or any mode while the index is
    // negative, drops forward entries and appends. For example, [a, b, c] at b followed by push d
    // gives [a, b, d] at d, and a back step from there overwrites b.
    if (mode != Mode::Push && m_index >= 0) {
        m_history[m_index] = to.fullPath;
    } else {
        m_history.resize(m_index + 1);
        m_history.append(to.fullPath);
        m_index = m_history.size() - 1;
    }
    Q_EMIT routeChanged(m_current, from);
    finishProgress();
}

} // namespace mercavo
