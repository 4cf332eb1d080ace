#pragma once
// The property page (`GoodsProps`, "/goods/goods-props"): the system
// properties, which cannot be changed, then the company's own, each edited in
// the property drawer. Every read hands the combined list to the store's
// dictionary.
#include "client/nav/appcontext.h"

#include <QJsonArray>
#include <QWidget>

class QTableView;

namespace mercavo {

class GoodsPropsDialog;
class JsonTableModel;

class GoodsProps : public QWidget {
    Q_OBJECT
public:
    explicit GoodsProps(AppContext &ctx, QWidget *parent = nullptr);

    void reload();
    void deleteProp(const QJsonObject &prop);
    JsonTableModel *model() const { return m_model; }
    QTableView *table() const { return m_table; }
    GoodsPropsDialog *dialog() const { return m_dialog; }

Q_SIGNALS:
    void loaded();

private:
    void placeRowWidgets();

    AppContext &m_ctx;
    JsonTableModel *m_model = nullptr;
    QTableView *m_table = nullptr;
    GoodsPropsDialog *m_dialog = nullptr;
};

} // namespace mercavo
