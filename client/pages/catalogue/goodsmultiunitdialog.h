#pragma once
// The unit dialog of the goods editor (`GoodsMultiUnitDialog`, "多单位设置"):
// a base unit and up to three further units with their conversion rates.
// Collects and checks only; the editor applies the answer.
#include "client/pages/catalogue/goodsdraft.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace mercavo {

class GoodsMultiUnitDialog : public QDialog {
    Q_OBJECT
public:
    GoodsMultiUnitDialog(const QStringList &allUnits, const QString &baseUnit, const QList<goodsdraft::UnitLine> &lines,
        QWidget *parent = nullptr);

    QString baseUnit() const;
    QList<goodsdraft::UnitLine> lines() const { return m_lines; }
    goodsdraft::UnitDialogResult result() const { return m_result; }

    void addLine();
    void removeLine(int index);
    void setLine(int index, const QString &unit, const QString &scale);
    void setBaseUnit(const QString &unit);
    // "确 定": checks everything; accepts with the result when all pass.
    void confirm();
    // The messages under the base unit and each line now ("" when none).
    QString baseError() const;
    QStringList lineErrors() const { return m_errors; }
    QPushButton *addLineButton() const { return m_addLine; }

private:
    void renderLines();
    bool checkLine(int index);

    QStringList m_allUnits;
    QList<goodsdraft::UnitLine> m_lines;
    QStringList m_errors;
    goodsdraft::UnitDialogResult m_result;
    QComboBox *m_base = nullptr;
    QLabel *m_baseError = nullptr;
    QVBoxLayout *m_lineBox = nullptr;
    QWidget *m_lineHost = nullptr;
    QPushButton *m_addLine = nullptr;
};

} // namespace mercavo
