/*
 * Ranks records against a query by approximate matching and builds the header search from the
 * route tree. fuzzyScore runs a bit-parallel matcher one error level at a time, over a window
 * around the expected place that narrows as better matches turn up. fuzzySearch scores every text
 * of every field with it and merges the field scores into one per record. headerSearchEntries
 * flattens the routes into titled entries, and headerSearch feeds those through fuzzySearch; no
 * state is kept between calls.
 */
#include "client/base/fuzzysearch.h"

#include "client/base/routes.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

std::optional<double> fuzzyScore(const QString &patternIn, const QString &textIn, const FuzzyOptions &o)
{
    // The cut keeps between 1 and 63 characters, so every pattern bit, up to 1 << 62, fits in one
    // 64-bit word; only an empty patternIn leaves the pattern empty.
    const QString pattern = patternIn.toLower().left(std::clamp(o.maxPatternLength, 1, 63));
    const QString text = textIn.toLower();
    if (pattern.isEmpty())
        return std::nullopt;
    // Equal texts score 0 whatever location and distance say.
    if (pattern == text)
        return 0.0;

    const int m = int(pattern.size());
    const int n = int(text.size());
    const int expected = std::max(0, o.location);
    // With the defaults, 1 error in a 4-character pattern found at 50 scores 0.25 + 50 / 100 =
    // 0.75, above the 0.4 threshold; with distance 0 or less any match off the expected place
    // scores 1.
    auto score = [&](int errors, int at) {
        const double accuracy = double(errors) / m;
        const int proximity = std::abs(expected - at);
        if (o.distance <= 0)
            return proximity ? 1.0 : accuracy;
        return accuracy + double(proximity) / o.distance;
    };

    double threshold = o.threshold;
    // Exact occurrences near the expected place bound what an approximate
    // match may cost.
    if (expected <= n) {
        const qsizetype first = text.indexOf(pattern, expected);
        if (first >= 0) {
            threshold = std::min(threshold, score(0, int(first)));
            // Searching backwards from here finds the last exact occurrence starting at most m
            // past the expected place; a text shorter than the pattern skips this search.
            const qsizetype from = std::min<qsizetype>(expected + m, n - m);
            const qsizetype last = from >= 0 ? text.lastIndexOf(pattern, from) : -1;
            if (last >= 0)
                threshold = std::min(threshold, score(0, int(last)));
        }
    }

    // One bit per pattern character: the character at index i sets bit m-1-i.
    QHash<QChar, quint64> alphabet;
    for (int i = 0; i < m; ++i)
        alphabet[pattern[i]] |= quint64(1) << (m - 1 - i);
    // Bit m-1 set in a state means the whole pattern matches starting at that position; a text
    // character absent from the pattern has mask 0.
    const quint64 fullMatch = quint64(1) << (m - 1);

    int bestLocation = -1;
    double bestScore = 1.0;
    int binMax = m + n;
    std::vector<quint64> previous; // the previous error level's states
    auto prev = [&previous](int j) -> quint64 {
        return j >= 0 && j < int(previous.size()) ? previous[size_t(j)] : 0;
    };
    for (int errors = 0; errors < m; ++errors) {
        // How far from the expected place a match with this many errors may
        // still lie within the threshold.
        int binMin = 0, binMid = binMax;
        // Binary search for the largest offset from the expected place at which a match with this
        // many errors stays within the threshold: 1 error in 4 characters, threshold 0.4, distance
        // 100 allows about 15.
        while (binMin < binMid) {
            if (score(errors, expected + binMid) <= threshold)
                binMin = binMid;
            else
                binMax = binMid;
            binMid = (binMax - binMin) / 2 + binMin;
        }
        binMax = binMid;

        int start = std::max(1, expected - binMid + 1);
        const int finish = std::min(expected + binMid, n) + m;
        std::vector<quint64> states(size_t(finish) + 2, 0);
        // j counts from 1 and reads text[j-1]; the sentinel past the window has the low `errors`
        // bits set, so that many trailing pattern characters may be missing at the end.
        states[size_t(finish) + 1] = (quint64(1) << errors) - 1;
        for (int j = finish; j >= start; --j) {
            const int at = j - 1;
            const quint64 charMatch = at < n ? alphabet.value(text[at], 0) : 0;
            quint64 s = ((states[size_t(j) + 1] << 1) | 1) & charMatch;
            if (errors != 0)
                s |= (((prev(j + 1) | prev(j)) << 1) | 1) | prev(j + 1);
            states[size_t(j)] = s;
            if (s & fullMatch) {
                const double here = score(errors, at);
                if (here <= threshold) {
                    threshold = here;
                    bestScore = here;
                    bestLocation = at;
                    // A match at or before the expected place ends this level; a later one limits
                    // the scan to positions no farther away on the other side.
                    if (bestLocation <= expected)
                        break;
                    // Nothing farther away on this side can do better.
                    start = std::max(1, 2 * expected - bestLocation);
                }
            }
        }
        // One more error would already cost more than the best match so far.
        if (score(errors + 1, expected) > threshold)
            break;
        previous = std::move(states);
    }
    if (bestLocation < 0)
        return std::nullopt;
    return std::clamp(bestScore, 0.0, 1.0);
}

QList<FuzzyHit> fuzzySearch(const QList<QList<FuzzyField>> &records, const QString &query,
                            const FuzzyOptions &options)
{
    QList<FuzzyHit> hits;
    // A blank query gives no hits, but a non-blank one is scored untrimmed.
    if (query.trimmed().isEmpty())
        return hits;
    for (int index = 0; index < records.size(); ++index) {
        const QList<FuzzyField> &fields = records[index];
        double totalWeight = 0;
        for (const FuzzyField &f : fields)
            totalWeight += std::max(0.0, f.weight);
        // Negative weights count as 0; if none is positive the total is 1, every exponent is 0 and
        // a matching record scores 1.
        if (totalWeight <= 0)
            totalWeight = 1;
        bool matched = false;
        double combined = 1.0;
        for (const FuzzyField &f : fields) {
            std::optional<double> best;
            for (const QString &text : f.texts) {
                const auto s = fuzzyScore(query, text, options);
                if (s && (!best || *s < *best))
                    best = s;
            }
            if (!best)
                continue;
            matched = true;
            // An exact match still gets a small score so that the weights
            // keep ordering records that both match exactly.
            combined *= std::pow(std::max(*best, 0.001), std::max(0.0, f.weight) / totalWeight);
        }
        // Titles (0.7) best at 0.1 with an unmatched path (0.3) give 0.1^0.7 ≈ 0.2; one matching
        // field is enough to join.
        if (matched)
            hits.append(FuzzyHit{index, combined});
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const FuzzyHit &a, const FuzzyHit &b) { return a.score < b.score; });
    return hits;
}

namespace {

void collectEntries(const QList<RouteRecord> &routes, const QString &basePath, const QStringList &prefixTitles,
                    QList<HeaderSearchEntry> &out)
{
    for (const RouteRecord &route : routes) {
        if (route.hidden)
            continue;
        HeaderSearchEntry entry{joinRoutePath(basePath, route.path), prefixTitles};
        if (!route.meta.title.isEmpty()) {
            entry.titles.append(route.meta.title);
            if (route.redirect != u"noRedirect"_s)
                out.append(entry);
        }
        // An untitled route adds no entry and hands its parent's titles to its children unchanged;
        // a hidden route is skipped before this call, so its whole subtree is too.
        collectEntries(route.children, entry.path, entry.titles, out);
    }
}

} // namespace

QList<HeaderSearchEntry> headerSearchEntries(const QList<RouteRecord> &routes)
{
    QList<HeaderSearchEntry> out;
    collectEntries(routes, u"/"_s, {}, out);
    return out;
}

QList<HeaderSearchEntry> headerSearch(const QList<HeaderSearchEntry> &entries, const QString &query)
{
    QList<QList<FuzzyField>> records;
    records.reserve(entries.size());
    // Each title is scored on its own, not the joined label; hit indexes map straight back into
    // entries.
    for (const HeaderSearchEntry &e : entries)
        records.append({FuzzyField{e.titles, 0.7}, FuzzyField{{e.path}, 0.3}});
    QList<HeaderSearchEntry> out;
    for (const FuzzyHit &hit : fuzzySearch(records, query))
        out.append(entries[hit.index]);
    return out;
}

} // namespace mercavo
