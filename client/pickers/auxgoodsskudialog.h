#pragma once
// The SKU chooser (`AuxGoodsSkuDialog`, "选择单品") both goods pickers open
// for a goods with properties: the user chooses a unit and one value per
// property, sees the price of the choice, and may collect several choices
// before confirming. The rules live in skuchoice.h; this is their face.
#include "client/nav/appcontext.h"
#include "client/pickers/skuchoice.h"

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mercavo {

class AuxGoodsSkuDialog : public QDialog {
    Q_OBJECT
public:
    struct InitOpts {
        QString unit;
        QStringList skus;
    };
    using Confirm = std::function<void(const QJsonArray &choices)>;

    AuxGoodsSkuDialog(AppContext &ctx, QWidget *parent = nullptr);

    // Without it the dialog shows no buttons.
    void setEnableOk(bool on) { m_enableOk = on; }
    // The price shown: "price" (wholesale, default) or "bid_price".
    void setMainPrice(const QString &field) { m_mainPrice = field; }
    void setStyles(const QString &styleSheet);

    void open(
        const QJsonObject &goods, Confirm confirm, std::function<void()> cancel = {}, const InitOpts &initOpts = {});

    const skuchoice::Choice &choice() const { return m_choice; }
    const QJsonArray &collected() const { return m_collected; }
    QString priceText() const;

    // The buttons, as a click would use them.
    void chooseUnit(const QString &unit);
    void chooseValue(int prop, const QString &value);
    void add();
    void dropLast();
    void confirmChoice();
    void cancelChoice();

private:
    void render();
    void logError(const std::optional<QString> &error);
    // Runs `then` once the current choice counts (asking first for a
    // combination no SKU has); shows "请选择单位及规格" and returns false when
    // it cannot count at all.
    bool whenCounts(std::function<void()> then, bool closeFirst);

    AppContext &m_ctx;
    bool m_enableOk = false;
    QString m_mainPrice = QStringLiteral("price");
    QJsonObject m_goods;
    skuchoice::Choice m_choice;
    QJsonArray m_collected;
    Confirm m_confirm;
    std::function<void()> m_cancel;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
};

} // namespace mercavo
