#pragma once
// Files made for a caller to fetch once it has its answer (exports): kept
// with the company they belong to and served at /v1/files/<id>?sig=<secret>
// for ten minutes. The link is the only key: its secret is 256 random bits,
// stored only as a hash, compared in constant time; an expired, mistyped or
// another file's link finds nothing. Files live in the database, so any
// server process of a shared PostgreSQL serves the link another one made.
#include "server/storage/database.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace mercavo::server::filelinks {

constexpr qint64 kLifetimeMs = 10 * 60 * 1000;
// The largest file kept (an export of more rows is refused before it is made).
constexpr qint64 kMaxBytes = 32 * 1024 * 1024;

// Keeps `content` for the company and answers the link's path and query
// ("/v1/files/<id>?sig=<secret>"). Files past their time are swept here.
QString publish(
    Database &db, const QString &companyId, const QString &uid, const QString &fileName, const QByteArray &content);

struct File {
    QString name;
    QByteArray content;
};
// The file behind a live link, if `sig` is its secret.
std::optional<File> fetch(Database &db, const QString &id, const QString &sig);

} // namespace mercavo::server::filelinks
