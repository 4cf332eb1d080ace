#pragma once
// The roles of the company, twelve a page: adding and editing through
// RoleDialog, setting a role's codes on the role permission page, deleting.
#include "client/pagekit/listpage.h"

namespace mercavo {

class RoleDialog;

class RoleList : public ListPage {
    Q_OBJECT

public:
    explicit RoleList(AppContext &ctx, QWidget *parent = nullptr);

    RoleDialog *dialog() const { return m_dialog; }
    // "正常" for 1, 0 or no state; "停用" otherwise.
    static QString stateText(const QJsonObject &row);

private:
    RoleDialog *m_dialog = nullptr;
};

} // namespace mercavo
