#pragma once
// "库存商品": stock per goods, over every warehouse or the one picked, with
// the top-level categories on the left ("全部分类" first) and the way to a
// stock-in order.
#include "client/pagekit/listpage.h"

class QListWidget;

namespace mercavo {

class AuxSelectWarehouse;

class StockGoods : public ListPage {
    Q_OBJECT

public:
    explicit StockGoods(AppContext &ctx, QWidget *parent = nullptr);

    QListWidget *categories() const { return m_categories; }
    AuxSelectWarehouse *warehouse() const { return m_warehouse; }

private:
    void loadCategories();
    void chooseCategory(const QString &cid);

    QListWidget *m_categories = nullptr;
    AuxSelectWarehouse *m_warehouse = nullptr;
};

} // namespace mercavo
