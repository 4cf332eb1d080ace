#pragma once
// The quick goods picker (`AuxGoodsSelecter`) of a blank order line: a search
// box whose drop-down lists matching goods (the goods cache at first, then
// each search's answer); a click picks the goods, through the SKU chooser
// when it has properties. "input" carries the goods id (empty when a SKU
// choice is cancelled), "change" {goodsId, goods, others}, "submit" the typed
// text on Enter or "确定".
#include "client/nav/appcontext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QWidget>

class QFrame;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace mercavo {

class AuxGoodsSkuDialog;
class JsonTableModel;

class AuxGoodsSelecter : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY input USER true)
public:
    explicit AuxGoodsSelecter(AppContext &ctx, QWidget *parent = nullptr);
    ~AuxGoodsSelecter() override;

    // "price" (default) or "bid_price": which price the picker shows and carries.
    void setMainPrice(const QString &field);
    QString mainPrice() const { return m_mainPrice; }
    QString value() const { return m_value; }
    void setValue(const QString &value);

    QLineEdit *searchBox() const { return m_edit; }
    QFrame *panel() const { return m_panel; }
    JsonTableModel *model() const { return m_model; }
    AuxGoodsSkuDialog *skuDialog() const { return m_skuDialog; }
    bool isSearching() const { return m_searching > 0; }

    void showPanel();
    void hidePanel();
    // A search now, without waiting.
    void search(const QString &keyword);
    // A click on a row of the panel.
    void pickRow(int row);

Q_SIGNALS:
    void input(const QString &goodsId);
    void change(const QJsonObject &picked);
    void submit(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setColumns();
    void emitPicked(const QString &goodsId, const QJsonObject &goods, const QJsonArray &others);

    AppContext &m_ctx;
    QString m_mainPrice = QStringLiteral("price");
    QString m_value;
    int m_searching = 0;
    QLineEdit *m_edit = nullptr;
    QPushButton *m_ok = nullptr;
    QFrame *m_panel = nullptr; // a pop-up window of its own, owned here
    QTableView *m_table = nullptr;
    JsonTableModel *m_model = nullptr;
    QTimer *m_timer = nullptr;
    AuxGoodsSkuDialog *m_skuDialog = nullptr;
};

} // namespace mercavo
