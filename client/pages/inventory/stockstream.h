#pragma once
// "库存变动": the stream of stock records, newest first, twelve a page,
// filtered by direction, period and number when "查 询" is pressed; each
// number (and "详情") opens the record's detail page.
#include "client/pagekit/listpage.h"

class QLineEdit;

namespace mercavo {

class ChoiceBox;
class DateRangePicker;

class StockStream : public ListPage {
    Q_OBJECT

public:
    explicit StockStream(AppContext &ctx, QWidget *parent = nullptr);

    ChoiceBox *direction() const { return m_direction; }
    DateRangePicker *period() const { return m_period; }
    QLineEdit *number() const { return m_number; }

    // "变动类型": the kind's name, and under it the related party when there is one.
    static QString kindText(const QJsonObject &record);

private:
    void openRecord(const QJsonObject &record);

    ChoiceBox *m_direction = nullptr;
    DateRangePicker *m_period = nullptr;
    QLineEdit *m_number = nullptr;
};

} // namespace mercavo
