/*
 * Builds and reads the result record of a call. ok, error and list put errCode, errMsg, data and
 * totalCount into the QJsonObject. okJson and listJson keep data as JSON text already written in
 * dataJson, which body() splices in front of the serialized record. data, hasData and setData
 * reach data wherever it is held, and failed and errCode read errCode whether it is stored as a
 * number, a string or a bool.
 */
#include "server/domain/reply.h"

#include <QJsonDocument>

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server {

Reply Reply::ok(const QJsonValue &data)
{
    Reply r;
    r.record.insert(u"errCode"_s, 0);
    r.record.insert(u"errMsg"_s, QString());
    // Called with no argument, as okJson and listJson do, the record gets no "data" key, so body()
    // can add the text one without a duplicate.
    if (!data.isUndefined() && !data.isNull())
        r.record.insert(u"data"_s, data);
    return r;
}

Reply Reply::error(const QString &code, const QString &message)
{
    Reply r;
    r.record.insert(u"errCode"_s, code);
    r.record.insert(u"errMsg"_s, message);
    return r;
}

Reply Reply::list(const QJsonArray &data, qint64 totalCount)
{
    Reply r = ok(data);
    r.record.insert(u"data"_s, data); // an empty page is still a list
    r.record.insert(u"totalCount"_s, totalCount);
    return r;
}

Reply Reply::okJson(QByteArray data)
{
    Reply r = ok();
    r.dataJson = std::move(data);
    return r;
}

Reply Reply::listJson(QByteArray data, qint64 totalCount)
{
    Reply r = okJson(std::move(data));
    r.record.insert(u"totalCount"_s, totalCount);
    return r;
}

QByteArray Reply::body() const
{
    QByteArray out = QJsonDocument(record).toJson(QJsonDocument::Compact);
    if (dataJson.isEmpty())
        return out;
    // "{…}" → "{"data":<text>,…}"; the record itself holds no "data" then.
    QByteArray head = "{\"data\":" + dataJson;
    // The comma goes in only when the record has members. For example, record
    // {"errCode":0,"errMsg":""} with dataJson [1] becomes {"data":[1],"errCode":0,"errMsg":""},
    // while an empty record "{}" gives {"data":[1]}.
    if (out.size() > 2)
        head.append(',');
    return head + QByteArrayView(out).sliced(1);
}

bool Reply::hasData() const
{
    return !dataJson.isEmpty() || record.contains(u"data"_s);
}

QJsonValue Reply::data() const
{
    if (dataJson.isEmpty())
        return record.value(u"data"_s);
    const QJsonDocument doc = QJsonDocument::fromJson(dataJson);
    // Text that is not an object is answered as an array, and Qt gives an empty array for text
    // that does not parse.
    return doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
}

void Reply::setData(const QJsonValue &data)
{
    // dataJson is cleared first; if it were kept, body() would write a second "data" and data()
    // would keep answering the old text.
    dataJson.clear();
    record.insert(u"data"_s, data);
}

bool Reply::failed() const
{
    const QJsonValue c = record.value(u"errCode"_s);
    // error() stores a text code, so any non-empty code fails, while ok() stores the number 0,
    // which does not fail.
    if (c.isString())
        return !c.toString().isEmpty();
    if (c.isDouble())
        return c.toDouble() != 0;
    return c.isBool() && c.toBool();
}

QString Reply::errCode() const
{
    const QJsonValue c = record.value(u"errCode"_s);
    // A numeric code comes back as its integer text, so ok()'s 0 is "0".
    return c.isString() ? c.toString() : QString::number(c.toInt());
}

} // namespace mercavo::server
