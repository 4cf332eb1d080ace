#pragma once
// The supplier list: fifteen a page, filtered by state and by a keyword on
// name, contact and telephone; rows open the editor or are deleted.
#include "client/pagekit/listpage.h"

namespace mercavo {

class SupplierList : public ListPage {
    Q_OBJECT

public:
    explicit SupplierList(AppContext &ctx, QWidget *parent = nullptr);

    // "正常" for an enabled supplier (state 1, or 0 as older records have), else "停用".
    static QString stateText(const QJsonObject &supplier);
};

} // namespace mercavo
