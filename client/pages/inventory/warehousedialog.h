#pragma once
// Adds or edits one warehouse: name (2 to 16 characters) and description.
// Opened with a warehouse record to edit it, with none for a new one.
#include "client/pagekit/formdialog.h"

namespace mercavo {

class WarehouseDialog : public FormDialog {
    Q_OBJECT

public:
    explicit WarehouseDialog(AppContext &ctx, QWidget *parent = nullptr);

protected:
    // The save record: `id` (the warehouse's _id, "" when new), `name`, `remark`.
    QJsonObject formRecord(const QJsonObject &warehouse) const override;
};

} // namespace mercavo
