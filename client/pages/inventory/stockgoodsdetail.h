#pragma once
// "库存明细": stock per SKU and warehouse, over every warehouse or the one
// picked.
#include "client/pagekit/listpage.h"

namespace mercavo {

class AuxSelectWarehouse;

class StockGoodsDetail : public ListPage {
    Q_OBJECT

public:
    explicit StockGoodsDetail(AppContext &ctx, QWidget *parent = nullptr);

    AuxSelectWarehouse *warehouse() const { return m_warehouse; }

    // "规格/属性" of a row: the SKU's properties, else the free text.
    static QString specText(const QJsonObject &row);

private:
    AuxSelectWarehouse *m_warehouse = nullptr;
};

} // namespace mercavo
