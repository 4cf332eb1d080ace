#pragma once
// The company's members, fifteen a page: adding and editing on the member
// editor, deleting.
#include "client/pagekit/listpage.h"

namespace mercavo {

class MemberList : public ListPage {
    Q_OBJECT

public:
    explicit MemberList(AppContext &ctx, QWidget *parent = nullptr);

    // "正常" for 1 or 0; "停用" for anything else, no state included.
    static QString stateText(const QJsonObject &row);
};

} // namespace mercavo
