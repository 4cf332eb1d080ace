#pragma once
// The stock ledger: the only code that writes stock balances. Every change of
// stock is a movement (a stock record with its lines) booked here inside the
// caller's transaction; balances are kept per (goods, SKU, warehouse) in base
// units with a moving-average cost. Opening stock, purchases, sales and
// returns all book through book().
#include "common/decimal.h"
#include "server/storage/database.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace mercavo::server {

// Kinds of movement; the sign is the direction (>= 0 in, < 0 out).
// Balances are locked key by key in (goods, SKU) order inside a warehouse, so
// two bookings that share keys queue on the first one instead of deadlocking
// on PostgreSQL; on SQLite the writer lock already serialises them.
namespace stockkind {
constexpr int Opening = 0; // 初始化库存
constexpr int Surplus = 1; // 库存报溢
constexpr int Purchase = 2; // 进货入库
constexpr int SalesReturn = 3; // 退货入库
constexpr int OtherIn = 9; // 其他入库
constexpr int Sales = -1; // 销售出库
constexpr int PurchaseReturn = -2; // 退货出库
} // namespace stockkind

struct StockLine {
    QString goodsId;
    QString skuId; // "" for a goods without SKUs of its own
    QString goodsNo;
    QString goodsName;
    QString goodsSpec;
    QString goodsUnit;
    QString goodsImg;
    QString remark;
    Decimal count; // in goodsUnit
    Decimal scale{1}; // base units per goodsUnit
    Decimal price; // cents per goodsUnit
};

struct StockMovement {
    int optType = stockkind::Opening;
    qint64 optTime = 0;
    QString warehouseId;
    QString warehouseName;
    QString remark;
    QJsonObject relExtend; // related party, may be empty
    QString relOrdersId;
    QString relOrdersNo;
    QString relOrdersType;
    QString createUid;
    QString createUname;
    QList<StockLine> lines;
    QString optNo; // drawn beforehand by StockLedger::numberAhead; empty: drawn by book()
};

class StockLedger {
public:
    StockLedger(Database &db, QString companyId);

    struct Booked {
        QString id;
        QString optNo;
        QList<Decimal> lineCosts; // per line: the average cost per base unit after it was booked
    };
    // Books the movement; must run inside a Transaction. Refuses (returns the
    // message) when an outbound line would leave a balance below zero; the
    // caller then rolls its transaction back.
    std::optional<Booked> book(const StockMovement &movement, QString *refusal);

    // A record number for a booking of `optType` about to be made, drawn
    // before its transaction begins (PostgreSQL only; empty on SQLite, or
    // inside a transaction, where book() draws one itself). The company's
    // daily counter row is then locked for this one statement, not from the
    // booking until its COMMIT, so one company's bookings do not run one
    // after another. A booking that fails leaves a gap in the numbers; a
    // number is never drawn twice.
    QString numberAhead(int optType);

    // Voids a live record: every line is booked back (an outbound line comes
    // back in at the cost it went out with) and the record is marked -1.
    // Refuses when a balance would go below zero, or when the record is not
    // live (voided already, another company's). Inside a Transaction.
    bool voidRecord(const QString &recordId, QString *refusal);

    // Whether a balance row exists for the key (stock was ever booked there).
    bool hasBalance(const QString &goodsId, const QString &skuId, const QString &warehouseId);
    bool goodsHasStock(const QString &goodsId);
    bool warehouseHasStock(const QString &warehouseId);
    // Available stock in base units over all warehouses, per goods id.
    QHash<QString, Decimal> available(const QStringList &goodsIds);

private:
    QString nextNumber(int optType, qint64 at, bool onItsOwn);
    struct Change {
        QString goodsId;
        QString skuId;
        Decimal delta; // base units, signed
        Decimal inPrice; // cost per base unit of what comes in
    };
    // Applies the changes to the warehouse's balances, averaging the cost of
    // what comes in. Returns each change's cost after it, or nothing (with the
    // index of the first change that would take a balance below zero in
    // `failed`). A fixed number of statements, whatever the count of changes.
    std::optional<QList<Decimal>> applyAll(const QString &warehouseId, const QList<Change> &changes, qint64 now,
        int *failed);

    Database &m_db;
    QString m_companyId;
};

} // namespace mercavo::server
