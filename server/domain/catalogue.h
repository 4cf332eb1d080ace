#pragma once
// Rules of the company's catalogue: the ordered dictionaries (categories,
// brands, units), the two-level category tree, and what may be deleted.
#include "server/domain/reply.h"
#include "server/storage/database.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace mercavo::server::catalogue {

// The system properties every company has (never stored; their codes are
// reserved).
bool isSystemPropertyCode(const QString &code);

// `siblings` (ids in display order) with `dragId` moved before or after
// `dropId`; nothing when either id is not among them or both are the same.
std::optional<QStringList> reordered(QStringList siblings, const QString &dragId, const QString &dropId, bool after);

// An ordered dictionary table (goods_categories, goods_brands, goods_units):
// rows carry `sort`, shown ascending.
struct Ordered {
    Database &db;
    QString table;
    QString companyId;

    // Ids in display order; with `parentId` only the children of that parent.
    QStringList ids(const std::optional<QString> &parentId = std::nullopt) const;
    // The sort value that appends a new row at the end.
    int nextSort(const std::optional<QString> &parentId = std::nullopt) const;
    // Moves dragId before/after dropId and renumbers the siblings 1..n.
    // Categories pass their parent: both rows must be its children.
    Reply dragSort(const QString &dragId, const QString &dropId, const QString &type,
                   const std::optional<QString> &parentId = std::nullopt) const;
};

// A category's parent must be empty (top level) or a live top-level
// category of the company; a category with children cannot go below another.
Reply checkCategoryParent(Database &db, const QString &companyId, const QString &categoryId, const QString &pid);
// Refuses (in-use) deleting a category with sub-categories or goods.
Reply checkCategoryUnused(Database &db, const QString &companyId, const QString &categoryId);

} // namespace mercavo::server::catalogue
