#pragma once
// Adds or edits one role: its name (2 to 16 characters) and description.
// Opened with a role record to edit it, with none for a new one.
#include "client/pagekit/formdialog.h"

namespace mercavo {

class RoleDialog : public FormDialog {
    Q_OBJECT

public:
    explicit RoleDialog(AppContext &ctx, QWidget *parent = nullptr);

protected:
    // The save record: `_id` ("" when new), `role_name`, `remark`.
    QJsonObject formRecord(const QJsonObject &role) const override;
};

} // namespace mercavo
