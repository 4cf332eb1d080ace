#pragma once
// The supplier editor: creates a supplier, or edits the one named by the
// route query `id` (every loaded field is sent back). Closes its tab after a
// successful save.
#include "client/pagekit/editpage.h"

namespace mercavo {

class SupplierCreate : public EditPage {
    Q_OBJECT

public:
    SupplierCreate(AppContext &ctx, const RouteMatch &route, QWidget *parent = nullptr);

    // Shows the fields under the "更多设置" divider (QQ, WeChat, e-mail, post code).
    void showMore();
    bool isMoreShown() const { return m_moreShown; }

private:
    Form *m_contact = nullptr;
    bool m_moreShown = false;
};

} // namespace mercavo
