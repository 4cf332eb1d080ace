#pragma once
// The warehouse page: the company's warehouses, twelve a page, with adding,
// editing (through WarehouseDialog) and deleting as the user's codes allow.
#include "client/pagekit/listpage.h"

namespace mercavo {

class WarehouseDialog;

class WarehouseList : public ListPage {
    Q_OBJECT

public:
    explicit WarehouseList(AppContext &ctx, QWidget *parent = nullptr);

    WarehouseDialog *dialog() const { return m_dialog; }

private:
    WarehouseDialog *m_dialog = nullptr;
};

} // namespace mercavo
