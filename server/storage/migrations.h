#pragma once
// Versioned schema changes, applied in order at start inside one transaction.
// Each step has SQLite text and, where the engines differ, PostgreSQL text.
#include <QList>
#include <QString>

namespace mercavo::server {

struct Migration {
    int version;
    QString sqlite;
    QString postgres; // empty: same as sqlite
};

const QList<Migration> &migrations();

// The key of a goods in SQLite's keyword index (goods_trigrams,
// goods_pieces): company number × kCompanyUnit + (state = 1) × kEnabledUnit
// + the goods' rowid. Company numbers come from goods_search_companies.
namespace goodsSearchKey {
inline constexpr qint64 kEnabledUnit = qint64(1) << 40;
inline constexpr qint64 kCompanyUnit = qint64(1) << 41;
inline constexpr qint64 kRowMask = kEnabledUnit - 1;
// goods_number_suffixes keeps this many characters of the text from each
// position where a run of printable ASCII begins (see goodsNumbersScript).
inline constexpr int kNumberChars = 16;
} // namespace goodsSearchKey

} // namespace mercavo::server
