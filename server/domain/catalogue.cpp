/*
 * Shared catalogue rules for the company's ordered dictionary tables and its category tree.
 * Ordered reads one company's live rows of a table in display order and computes the next sort
 * value. For a drag and drop it rebuilds the sibling order with reordered and writes sort 1..n to
 * every sibling. The category checks query goods_categories and goods to keep the tree at two
 * levels and to refuse deleting a category that is still referenced.
 */
#include "server/domain/catalogue.h"

#include "server/domain/crypto.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo::server::catalogue {

bool isSystemPropertyCode(const QString &code)
{
    // Exact, case-sensitive match against four fixed codes.
    static const QStringList codes{u"dimension"_s, u"color"_s, u"weight"_s, u"size"_s};
    return codes.contains(code);
}

std::optional<QStringList> reordered(QStringList siblings, const QString &dragId, const QString &dropId, bool after)
{
    if (dragId == dropId || !siblings.contains(dragId) || !siblings.contains(dropId))
        return std::nullopt;
    // The dragged id is removed before dropId's index is taken. Example: [a,b,c,d], drag d onto b:
    // removal gives [a,b,c] with b at 1, so before yields [a,d,b,c] and after yields [a,b,d,c].
    siblings.removeOne(dragId);
    const qsizetype at = siblings.indexOf(dropId) + (after ? 1 : 0);
    siblings.insert(at, dragId);
    return siblings;
}

QStringList Ordered::ids(const std::optional<QString> &parentId) const
{
    QString sql = u"SELECT _id FROM "_s + table + u" WHERE company_id = ? AND is_deleted = 0"_s;
    QVariantList args{companyId};
    if (parentId) {
        sql += u" AND pid = ?"_s;
        args.append(*parentId);
    }
    // create_time and _id break ties between equal sort values, so rows never renumbered still
    // come out in a stable order.
    sql += u" ORDER BY sort, create_time, _id"_s;
    QStringList out;
    for (const Row &r : db.select(sql, args))
        out.append(r.value(u"_id"_s).toString());
    return out;
}

int Ordered::nextSort(const std::optional<QString> &parentId) const
{
    QString sql = u"SELECT MAX(sort) AS s FROM "_s + table + u" WHERE company_id = ? AND is_deleted = 0"_s;
    QVariantList args{companyId};
    if (parentId) {
        sql += u" AND pid = ?"_s;
        args.append(*parentId);
    }
    auto row = db.selectOne(sql, args);
    // MAX over no rows still returns one row holding null, read as 0, so the first row of a table
    // or parent gets sort 1.
    return (row ? row->value(u"s"_s).toInt() : 0) + 1;
}

Reply Ordered::dragSort(const QString &dragId, const QString &dropId, const QString &type,
                        const std::optional<QString> &parentId) const
{
    if (type != u"before"_s && type != u"after"_s)
        return Reply::error(err::InvalidParam, u"type 必须是 before 或 after"_s);
    const QStringList siblings = ids(parentId);
    auto order = reordered(siblings, dragId, dropId, type == u"after"_s);
    if (!order) {
        // Both rows exist but under different parents: a drop across levels.
        const QStringList all = ids();
        if (all.contains(dragId) && all.contains(dropId) && dragId != dropId)
            return Reply::error(err::InvalidParam, u"仅支持在同一级调整顺序"_s);
        return Reply::error(err::NotFound, u"排序的记录不存在"_s);
    }
    const qint64 now = nowMs();
    // Every sibling is rewritten, not just the moved row, so gaps and duplicate sort values
    // disappear; without a parentId this covers every live row of the table for the company.
    for (int i = 0; i < order->size(); ++i) {
        db.exec(u"UPDATE "_s + table + u" SET sort = ?, update_time = ? WHERE _id = ? AND company_id = ?"_s,
                {i + 1, now, order->at(i), companyId});
    }
    return Reply::ok();
}

Reply checkCategoryParent(Database &db, const QString &companyId, const QString &categoryId, const QString &pid)
{
    // An empty pid makes the category top level and needs no further checks.
    if (pid.isEmpty())
        return Reply::ok();
    if (pid == categoryId)
        return Reply::error(err::InvalidParam, u"上级分类不能是自己"_s);
    auto parent = db.selectOne(u"SELECT pid FROM goods_categories WHERE _id = ? AND company_id = ? AND is_deleted = 0"_s,
                               {pid, companyId});
    if (!parent)
        return Reply::error(err::NotFound, u"上级分类不存在"_s);
    // The parent must itself be top level, which keeps the tree at two levels.
    if (!parent->value(u"pid"_s).toString().isEmpty())
        return Reply::error(err::InvalidParam, u"商品分类最多两级"_s);
    // An empty categoryId is a new category that has no children yet, so the children check is
    // skipped.
    if (!categoryId.isEmpty()
        && db.selectOne(u"SELECT _id FROM goods_categories WHERE company_id = ? AND pid = ? AND is_deleted = 0 LIMIT 1"_s,
                        {companyId, categoryId}))
        return Reply::error(err::InvalidParam, u"该分类下有子分类，不能再作为子分类"_s);
    return Reply::ok();
}

Reply checkCategoryUnused(Database &db, const QString &companyId, const QString &categoryId)
{
    if (db.selectOne(u"SELECT _id FROM goods_categories WHERE company_id = ? AND pid = ? AND is_deleted = 0 LIMIT 1"_s,
                     {companyId, categoryId}))
        return Reply::error(err::InUse, u"该分类下还有子分类，不能删除"_s);
    // A goods row counts whether the category is its cid or its cid2.
    if (db.selectOne(u"SELECT _id FROM goods WHERE company_id = ? AND is_deleted = 0 AND (cid = ? OR cid2 = ?) LIMIT 1"_s,
                     {companyId, categoryId, categoryId}))
        return Reply::error(err::InUse, u"该分类下还有商品，不能删除"_s);
    return Reply::ok();
}

} // namespace mercavo::server::catalogue
