#pragma once
// The answer of an export action: the rows as an .xlsx kept behind a
// short-lived link (filelinks.h), named "<list title>-yyyyMMddHHmmss.xlsx".
#include "server/domain/reply.h"
#include "server/domain/xlsx.h"
#include "server/storage/database.h"

#include <functional>

namespace mercavo::server::exports {

// The most rows one export writes; a larger one is refused, asking for a
// narrower filter.
constexpr int kMaxRows = 100'000;

struct Request {
    QString companyId;
    QString uid;
    QString baseUrl; // the server's address as the caller sees it
    QString title; // the list's title, also the sheet's name
};

// fileUrl and fileName of the sheet made from `rows`.
Reply sheet(Database &db, const Request &req, const QList<xlsx::Column> &columns, const QList<QVariantList> &rows);

// The same for rows written as they are made: `produce` hands each row to
// `add`, which answers false once more than kMaxRows came (the export is then
// refused and `produce` should stop).
using RowSink = std::function<bool(const QVariantList &)>;
Reply stream(Database &db, const Request &req, const QList<xlsx::Column> &columns,
    const std::function<void(const RowSink &add)> &produce);

// "YYYY-MM-DD HH:mm:ss" of a moment on the company's clock (UTC+8).
QString dateTime(qint64 ms);

} // namespace mercavo::server::exports
