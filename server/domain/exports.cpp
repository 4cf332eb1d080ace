/*
 * Turns rows into an .xlsx, publishes it as a file link and answers its URL and name. sheet feeds
 * a ready list through stream, which writes rows as a producer hands them over.
 */
#include "server/domain/exports.h"

#include "server/domain/companyclock.h"
#include "server/domain/crypto.h"
#include "server/domain/filelinks.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::exports {

QString dateTime(qint64 ms)
{
    // Zero or negative moments print as an empty cell.
    if (ms <= 0)
        return {};
    return companyTime(ms).toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

Reply stream(Database &db, const Request &req, const QList<xlsx::Column> &columns,
    const std::function<void(const RowSink &add)> &produce)
{
    xlsx::Writer writer(req.title, columns);
    bool tooMany = false;
    produce([&](const QVariantList &row) {
        // The check runs before adding, so exactly kMaxRows rows pass and the next one marks the
        // export refused.
        if (writer.rows() >= kMaxRows) {
            tooMany = true;
            return false;
        }
        writer.add(row);
        return true;
    });
    if (tooMany)
        return Reply::error(
            err::InvalidParam, u"导出数据超过 "_s + QString::number(kMaxRows) + u" 行，请缩小查询范围"_s);
    auto bytes = writer.finish();
    // No file is published when the writer failed or the result exceeds the link's 32 MiB cap.
    if (!bytes || bytes->size() > filelinks::kMaxBytes)
        return Reply::error(err::Internal, u"导出文件生成失败"_s);
    const QString stamp = companyTime(nowMs()).toString(u"yyyyMMddHHmmss"_s);
    const QString fileName = req.title + u'-' + stamp + u".xlsx"_s;
    // The sweep of expired files and the new file's row commit together.
    Transaction tx(db);
    const QString link = filelinks::publish(db, req.companyId, req.uid, fileName, *bytes);
    tx.commit();
    return Reply::ok().with(u"fileUrl"_s, QString(req.baseUrl + link)).with(u"fileName"_s, fileName);
}

Reply sheet(Database &db, const Request &req, const QList<xlsx::Column> &columns, const QList<QVariantList> &rows)
{
    return stream(db, req, columns, [&](const RowSink &add) {
        for (const QVariantList &row : rows) {
            if (!add(row))
                return;
        }
    });
}

} // namespace mercavo::server::exports
