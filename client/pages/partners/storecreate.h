#pragma once
// The customer editor: creates a customer, or edits the one named by the
// route query `id` (every loaded field is sent back). The credit limit is
// typed in yuan and sent in cents; the area picker's path is sent with its
// last id and its names joined by " / ". Closes its tab after a save.
#include "client/pagekit/editpage.h"

namespace mercavo {

class AuxPickerArea;

class StoreCreate : public EditPage {
    Q_OBJECT

public:
    StoreCreate(AppContext &ctx, const RouteMatch &route, QWidget *parent = nullptr);

    // Shows the fields under the "更多设置" divider (QQ, WeChat, e-mail, post code).
    void showMore();
    bool isMoreShown() const { return m_moreShown; }
    AuxPickerArea *areaPicker() const { return m_area; }
    QJsonObject payload() const { return savePayload(); }

protected:
    QJsonObject savePayload() const override;
    void fillForms(const QJsonObject &record) override;

private:
    Form *m_contact = nullptr;
    AuxPickerArea *m_area = nullptr;
    QString m_areaId;
    QString m_areaName;
    bool m_moreShown = false;
};

} // namespace mercavo
