#pragma once
// Stock records seen one at a time: who may look at one, and voiding a
// record that no document made. The stock pages (holders of stock-stream,
// stock-into or stock-query) see the records of the warehouses they work in
// (all of them when they are bound to none); anyone else sees only the
// records of sales and purchase documents they may read, which is what their
// orders' detail pages link to. A record a document booked is undone on that
// document (its undo or void), so the document's state and its stock never
// disagree.
#include "server/domain/membership.h"
#include "server/domain/reply.h"
#include "server/storage/database.h"

#include <QJsonArray>
#include <QSet>
#include <QString>
#include <QStringList>

namespace mercavo::server::stockrecords {

// The codes of the stock pages.
const QStringList &stockCodes();

// Among `documentIds` (sales and purchase documents of m's company), those m
// may read.
QSet<QString> readableDocuments(Database &db, const Membership &m, const QStringList &documentIds);

// "库存单详细": the record (live or voided) with its lines, if m may see it;
// else not-found ("库存单不存在").
Reply get(Database &db, const Membership &m, const QString &recordId);

// The live records among `recordIds` that m may see (as get), with their
// lines, in the order asked: an order's detail page lists its records so.
QJsonArray live(Database &db, const Membership &m, const QStringList &recordIds);

// "作废": books a live record without a source document back (stock-in
// kinds and opening stock; opening stock needs stock-manage). Refused for a
// record a document made (invalid-state), a voided one (invalid-state), and
// when the stock it added has gone since (stock-insufficient).
Reply remove(Database &db, const Membership &m, const QString &recordId);

} // namespace mercavo::server::stockrecords
