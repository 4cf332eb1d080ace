/*
 * Builds the modal unit dialog: a base-unit combo, rows of further units that each pair a unit
 * with a scale against the base, and cancel and confirm buttons. The state lives in m_lines and in
 * m_errors, a list of messages kept at the same length. renderLines throws away and rebuilds every
 * row widget after each structural change, so a row widget pointer is only good until the next
 * render. Edits flow from the row widgets into m_lines, and goodsdraft::checkUnitLine writes its
 * messages into m_errors. confirm runs every check before building the result with
 * goodsdraft::buildUnits and accepting.
 */
#include "client/pages/catalogue/goodsmultiunitdialog.h"

#include "client/kit/widgetkit.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

using goodsdraft::UnitLine;

namespace {
// Refills a combo and selects current. The signal blocker stops clear, addItems and
// setCurrentIndex from firing currentTextChanged, which would write back into m_lines and queue
// another render. A current that is not among the names gives index -1, so the box is left empty
// and the placeholder shows.
void fillUnits(QComboBox *box, const QStringList &names, const QString &current, const QString &placeholder)
{
    const QSignalBlocker block(box);
    box->clear();
    box->addItems(names);
    box->setPlaceholderText(placeholder);
    box->setCurrentIndex(int(names.indexOf(current)));
}
} // namespace

GoodsMultiUnitDialog::GoodsMultiUnitDialog(
    const QStringList &allUnits, const QString &baseUnit, const QList<UnitLine> &lines, QWidget *parent)
    : QDialog(parent)
    , m_allUnits(allUnits)
    , m_lines(lines)
{
    setObjectName(u"goodsMultiUnitDialog"_s);
    setWindowTitle(u"多单位设置"_s);
    setModal(true);
    resize(560, 360);
    // Units already used by the incoming lines, and the base unit, are added when missing so the
    // combos can select them, with the base put in front. Example: allUnits {个, 箱}, a line using 包
    // and base 件 give {件, 个, 箱, 包}.
    for (const UnitLine &l : lines)
        if (!m_allUnits.contains(l.unit) && !l.unit.isEmpty())
            m_allUnits.append(l.unit);
    if (!baseUnit.isEmpty() && !m_allUnits.contains(baseUnit))
        m_allUnits.prepend(baseUnit);

    auto *v = new QVBoxLayout(this);
    auto *note = new QLabel(u"注：辅助单位被业务单据引用后，辅助单位名称及换算关系将不允许修改"_s);
    note->setObjectName(u"unitNote"_s);
    note->setWordWrap(true);
    v->addWidget(note);

    auto *form = new QFormLayout;
    m_base = new QComboBox;
    m_base->setObjectName(u"baseUnit"_s);
    fillUnits(m_base, m_allUnits, baseUnit, u"选择基本单位"_s);
    auto *baseCell = new QWidget;
    auto *bv = new QVBoxLayout(baseCell);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->addWidget(m_base);
    m_baseError = new QLabel;
    m_baseError->setObjectName(u"formError"_s);
    m_baseError->hide();
    bv->addWidget(m_baseError);
    form->addRow(u"基本单位"_s, baseCell);
    // Changing the base clears its message and rebuilds the rows, because each row's choices are
    // computed from the base and each row's label shows the base name.
    connect(m_base, &QComboBox::currentTextChanged, this, [this] {
        m_baseError->hide();
        renderLines();
    });

    m_lineHost = new QWidget;
    m_lineBox = new QVBoxLayout(m_lineHost);
    m_lineBox->setContentsMargins(0, 0, 0, 0);
    form->addRow(u"辅助单位"_s, m_lineHost);
    v->addLayout(form);

    m_addLine = new QPushButton(u"新增辅助单位"_s);
    m_addLine->setObjectName(u"addUnitLine"_s);
    connect(m_addLine, &QPushButton::clicked, this, &GoodsMultiUnitDialog::addLine);
    v->addWidget(m_addLine, 0, Qt::AlignLeft);
    v->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(u"取 消"_s);
    cancel->setObjectName(u"unitCancel"_s);
    auto *ok = new QPushButton(u"确 定"_s);
    ok->setObjectName(u"unitConfirm"_s);
    WidgetKit::setButtonType(ok, u"primary"_s);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok, &QPushButton::clicked, this, &GoodsMultiUnitDialog::confirm);
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    v->addLayout(buttons);
    renderLines();
}

QString GoodsMultiUnitDialog::baseUnit() const
{
    return m_base->currentText();
}

QString GoodsMultiUnitDialog::baseError() const
{
    // Only a shown message counts; a hidden label's leftover text reads as no error.
    return m_baseError->isHidden() ? QString() : m_baseError->text();
}

void GoodsMultiUnitDialog::setBaseUnit(const QString &unit)
{
    // A unit not in the list gives -1, which clears the selection.
    m_base->setCurrentIndex(int(m_allUnits.indexOf(unit)));
}

void GoodsMultiUnitDialog::addLine()
{
    // Adding stops at MaxFurtherUnits. renderLines also disables the button at that count.
    if (m_lines.size() >= goodsdraft::MaxFurtherUnits)
        return;
    m_lines.append(UnitLine{});
    renderLines();
}

void GoodsMultiUnitDialog::removeLine(int index)
{
    if (index < 0 || index >= m_lines.size())
        return;
    m_lines.removeAt(index);
    renderLines();
}

void GoodsMultiUnitDialog::setLine(int index, const QString &unit, const QString &scale)
{
    if (index < 0 || index >= m_lines.size())
        return;
    // The scale is clipped just as typing would clip it and is checked at once, so the rebuilt row
    // shows its message.
    m_lines[index] = {unit, goodsdraft::clipAmountInput(scale)};
    checkLine(index);
    renderLines();
}

bool GoodsMultiUnitDialog::checkLine(int index)
{
    // Pads m_errors so that index is valid even if lines were added since the last render. An
    // empty message marks a passing line.
    while (m_errors.size() < m_lines.size())
        m_errors.append(QString());
    const auto problem = goodsdraft::checkUnitLine(m_lines.at(index));
    m_errors[index] = problem.value_or(QString());
    return !problem;
}

void GoodsMultiUnitDialog::renderLines()
{
    // Keeps m_errors exactly as long as m_lines before the rows are rebuilt from both.
    while (m_errors.size() < m_lines.size())
        m_errors.append(QString());
    while (m_errors.size() > m_lines.size())
        m_errors.removeLast();
    // Old rows go through deleteLater because this can run while a row widget's signal is still
    // being handled.
    while (QLayoutItem *item = m_lineBox->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const QString base = baseUnit();
    for (int i = 0; i < m_lines.size(); ++i) {
        auto *row = new QWidget;
        row->setObjectName(u"unitLine%1"_s.arg(i));
        auto *rv = new QVBoxLayout(row);
        rv->setContentsMargins(0, 0, 0, 4);
        auto *h = new QHBoxLayout;
        auto *unit = new QComboBox;
        unit->setObjectName(u"lineUnit"_s);
        unit->setMinimumWidth(120);
        // Each row's choices come from goodsdraft::unitChoices, given the full list, the base, all
        // lines and this row's index.
        fillUnits(unit, goodsdraft::unitChoices(m_allUnits, base, m_lines, i), m_lines.at(i).unit, u"选择单位"_s);
        auto *scale = new QLineEdit(m_lines.at(i).scale);
        scale->setObjectName(u"lineScale"_s);
        scale->setPlaceholderText(u"填写数量"_s);
        scale->setMaximumWidth(120);
        auto *del = new QPushButton(u"删除"_s);
        del->setObjectName(u"lineDelete"_s);
        WidgetKit::setButtonType(del, u"text"_s);
        h->addWidget(unit);
        h->addWidget(new QLabel(u"="_s));
        h->addWidget(scale);
        h->addWidget(new QLabel(base));
        h->addWidget(del);
        h->addStretch();
        rv->addLayout(h);
        auto *error = new QLabel(m_errors.at(i));
        error->setObjectName(u"formError"_s);
        error->setVisible(!m_errors.at(i).isEmpty());
        rv->addWidget(error);
        m_lineBox->addWidget(row);

        // The unit is stored and a render is queued rather than run, because an immediate render
        // would delete this combo during its own signal. The size test covers an index that no
        // longer exists after a removal.
        connect(unit, &QComboBox::currentTextChanged, this, [this, i](const QString &t) {
            if (i < m_lines.size()) {
                m_lines[i].unit = t;
                QMetaObject::invokeMethod(this, &GoodsMultiUnitDialog::renderLines, Qt::QueuedConnection);
            }
        });
        // Typing is clipped in place and stored without a render, so the field keeps its focus and
        // cursor. Checking waits for editingFinished.
        connect(scale, &QLineEdit::textEdited, this, [this, i, scale](const QString &t) {
            const QString clipped = goodsdraft::clipAmountInput(t);
            if (clipped != t)
                scale->setText(clipped);
            if (i < m_lines.size())
                m_lines[i].scale = clipped;
        });
        // Leaving the field checks this row alone and updates its own label without rebuilding the
        // rows.
        connect(scale, &QLineEdit::editingFinished, this, [this, i, error] {
            if (i < m_lines.size()) {
                checkLine(i);
                error->setText(m_errors.at(i));
                error->setVisible(!m_errors.at(i).isEmpty());
            }
        });
        // Removal is queued for the same reason as a unit change: removeLine re-renders and would
        // delete this button in the middle of its click.
        connect(del, &QPushButton::clicked, this, [this, i] {
            QMetaObject::invokeMethod(
                this, [this, i] { removeLine(i); }, Qt::QueuedConnection);
        });
    }
    m_addLine->setEnabled(m_lines.size() < goodsdraft::MaxFurtherUnits);
}

void GoodsMultiUnitDialog::confirm()
{
    // checkLine is called on the left of && so that it runs for every line even after a failure,
    // and all messages show at once after the render.
    bool ok = true;
    if (baseUnit().isEmpty()) {
        m_baseError->setText(u"请选择默认单位"_s);
        m_baseError->show();
        ok = false;
    }
    for (int i = 0; i < m_lines.size(); ++i)
        ok = checkLine(i) && ok;
    renderLines();
    if (!ok)
        return;
    // The result is built only when every check passed, and accept() then closes the dialog as
    // accepted.
    m_result = goodsdraft::buildUnits(baseUnit(), m_lines);
    accept();
}

} // namespace mercavo
