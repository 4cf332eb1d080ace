#pragma once
// Reads an action's `data` record into typed values. Every getter checks its
// field and records what is wrong instead of stopping, so a handler reads all
// its fields first and then answers once: `if (!in.ok()) return in.refusal();`
// names every bad field in one invalid-param answer. Texts are trimmed; money
// and quantities are read as exact decimals (a JSON number or numeric text),
// never as binary floating point.
#include "common/decimal.h"
#include "common/validation.h"
#include "server/domain/reply.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace mercavo::server {

struct Paging {
    int pageNo = 1;
    int pageSize = 20;
    int offset() const { return (pageNo - 1) * pageSize; }
};

class Payload {
public:
    explicit Payload(const QJsonObject &data);

    // A reader for a record nested in this one (a list row); its failures are
    // reported with this reader's, under `label` (e.g. "单品[2]").
    Payload nested(const QJsonObject &data, const QString &label) const;

    const QJsonObject &raw() const { return m_data; }
    bool has(const QString &key) const; // present and not null

    // Trimmed text; "" when absent or null; a value of another kind is refused.
    QString text(const QString &key, const QString &label, int maxLength = 0);
    // Text that must pass a shared rule (common/validation).
    QString text(const QString &key, const QString &label, rules::Verdict (*rule)(const QString &));
    // A user-typed name: `missing` when blank, else min..max characters
    // (the message names the field by `label`).
    QString name(const QString &key, const QString &label, int min, int max, const QString &missing);
    // A record id: "" or 24 lower-case hex characters.
    QString id(const QString &key, const QString &label);
    // First of several keys that is present (for actions whose callers
    // spell the id two ways).
    QString id(const QStringList &keys, const QString &label);

    // An integer from `allowed`; `fallback` when absent, null or "".
    int choice(const QString &key, const QString &label, const QList<int> &allowed, int fallback);
    // A filter of codes: "" / [] → empty (no filter), a value, or a list.
    QList<int> choices(const QString &key, const QString &label, const QList<int> &allowed);
    bool flag(const QString &key) const; // true, 1 or "true"

    // A non-negative exact decimal with at most `places` decimals. Money may
    // arrive with noise beyond its places from a client's arithmetic, so it is
    // rounded there; quantities beyond their places are refused.
    enum class Excess { Refuse, Round };
    Decimal decimal(const QString &key, const QString &label, int places, Excess excess = Excess::Refuse,
                    bool required = false);
    Decimal money(const QString &key, const QString &label) { return decimal(key, label, 1, Excess::Round); }
    Decimal quantity(const QString &key, const QString &label) { return decimal(key, label, 2); }

    // A moment as ms since the epoch (a whole number, 0 when absent).
    qint64 time(const QString &key, const QString &label);

    // A list (absent or null → empty) of at most maxItems entries.
    QJsonArray array(const QString &key, const QString &label, int maxItems);
    // A list of texts (trimmed, blanks dropped).
    QStringList texts(const QString &key, const QString &label, int maxItems, int maxLength);

    // Paging keys clamped: pageNo >= 1, pageSize 1..maxSize.
    Paging paging(int defaultSize, int maxSize = 100) const;

    // Adds a finding of the handler's own checks.
    void check(const rules::Verdict &verdict);
    void fail(const QString &message);

    bool ok() const { return m_failures->isEmpty(); }
    // One invalid-param answer naming every failed field.
    Reply refusal() const;

private:
    Payload(const QJsonObject &data, QString label, std::shared_ptr<QStringList> failures);
    void failField(const QString &label, const QString &what);

    QJsonObject m_data;
    QString m_label; // prefix of nested readers
    std::shared_ptr<QStringList> m_failures;
};

} // namespace mercavo::server
