#pragma once
// Approximate text search for the header search box.
//
// fuzzyScore() finds the best approximate occurrence of a pattern in a text
// with a bit-parallel matcher that allows substitutions, insertions and
// deletions. Its score is errors / pattern length plus the distance of the
// match from the expected location divided by `distance`: 0 is an exact match
// at the expected place, larger is worse, and a match scoring above
// `threshold` is no match. Case is ignored.
#include "client/state/routerecord.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace mercavo {

struct FuzzyOptions {
    double threshold = 0.4;
    int location = 0;        // where the match is expected to start
    int distance = 100;      // how far from `location` a match costs a whole score point
    int maxPatternLength = 32; // longer patterns are cut to this length
};

// Score in [0, 1] of the best match of pattern in text, nothing when there is
// none within the threshold. A single character is a match of its own; an
// empty pattern matches nothing.
std::optional<double> fuzzyScore(const QString &pattern, const QString &text,
                                 const FuzzyOptions &options = {});

// A searchable key of a record: several texts (the best one counts) and the
// key's weight; heavier keys count more.
struct FuzzyField {
    QStringList texts;
    double weight = 1.0;
};

struct FuzzyHit {
    int index;    // position of the record in the searched list
    double score; // in (0, 1], lower is better
};

// Scores each record (a list of fields, the same weights for every record) and
// returns the matching ones, best first; equal scores keep the list order. A
// record's score combines the best score of each field, weighted: the product
// of score^(weight / total weight), with a field that does not match counting
// as 1 and an exact match as 0.001.
QList<FuzzyHit> fuzzySearch(const QList<QList<FuzzyField>> &records, const QString &query,
                            const FuzzyOptions &options = {});

// ---- header search --------------------------------------------------------------

struct HeaderSearchEntry {
    QString path;       // full path
    QStringList titles; // titles from the top-level group down to the route
    QString label() const { return titles.join(QStringLiteral(" > ")); }
};

// Entries of the visible routes: hidden routes are skipped with their children;
// a route with a title gives an entry unless it redirects to "noRedirect";
// children follow their parent.
QList<HeaderSearchEntry> headerSearchEntries(const QList<RouteRecord> &routes);

// Header search over the entries: titles weigh 0.7, the path 0.3; threshold
// 0.4, location 0, distance 100. An empty query gives no results.
QList<HeaderSearchEntry> headerSearch(const QList<HeaderSearchEntry> &entries, const QString &query);

} // namespace mercavo
