#pragma once
// The goods record and its rules: unique numbers, SKU ids that outlive
// edits, the category path, and opening stock booked once through the stock
// ledger.
#include "common/decimal.h"
#include "server/domain/reply.h"
#include "server/storage/database.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace mercavo::server::goods {

struct UnitRow {
    QString unit;
    Decimal scale{1};
    QString unitDesc;
};

struct SkuRow {
    QString name; // values joined by "/"; "" on the single row of a goods without properties
    QStringList skus;
    QString unit;
    Decimal scale{1};
    Decimal price, marketPrice, bidPrice, minPrice; // cents
    QString code;
    QString img;
    QString skuId; // assigned by save()
};

struct OpeningRow {
    QString warehouseId;
    QString name; // SKU name; "" for a goods without properties
    Decimal stockNum;  // base units
    Decimal costPrice; // cents per base unit
};

struct Goods {
    QString id; // "" → create (a new goods or a copy)
    QString name;
    QString code;
    QString img;
    QJsonArray imgs;
    QStringList cids; // top-level category first
    QString unit;
    QList<UnitRow> units; // base first
    QString unitDesc;
    QString spec;
    QJsonArray specList;
    QList<SkuRow> skus;
    QString priceRangeText;
    QJsonArray unitPrices;
    QString brandId;
    QString brandName;
    Decimal weight;
    Decimal warranty;
    QString supplierId;
    QString supplierName;
    QString producer;
    int state = 1;
    QString remark;
    QString desc;
    QList<OpeningRow> opening;
};

// Who is saving (for the stock record).
struct Author {
    QString companyId;
    QString uid;
    QString name;
};

// Creates or updates inside its own transaction; answers the goods' _id.
// Errors: conflict (number taken), not-found (goods, category, brand,
// supplier or warehouse of another company or deleted), invalid-param.
Reply save(Database &db, const Author &who, Goods g);
// For an editor who may not see purchase prices: the SKU rows of an existing
// goods take their stored purchase prices back (matched by name and unit), so
// saving what the editor showed does not wipe them; new rows get none.
void keepPurchasePrices(Database &db, const QString &companyId, Goods &g);
// Soft delete; refused (in-use) while the goods has stock anywhere.
Reply remove(Database &db, const QString &companyId, const QString &goodsId);

// The number of live goods of the company whose state is in `states` (all
// states when empty), kept by save() and remove() instead of counted.
qint64 liveCount(Database &db, const QString &companyId, const QList<int> &states);

// Lower-cased name and number, the text the keyword search looks in.
QString searchText(const QString &name, const QString &code);

} // namespace mercavo::server::goods
