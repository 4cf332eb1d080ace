/*
 * Drives the drawer that creates or edits one company property: a name field and a table of value
 * rows. Each row is either an inline input while it is being edited, or plain text with edit and
 * delete buttons. m_form holds the record being built and m_rows holds the values; open sets both
 * and renders, and renderRows rebuilds every cell from m_rows. submit checks the input through
 * postRecord before sending goods/saveGoodsProps. A successful save emits saved and closes the
 * drawer, while a failure leaves everything as it was typed.
 */
#include "client/pages/catalogue/goodspropsdialog.h"

#include "client/kit/drawer.h"
#include "client/kit/messagebox.h"
#include "client/kit/toast.h"
#include "client/kit/widgetkit.h"
#include "client/nav/gateway.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

// Empty rows are dropped, so rows "S", "", "M" give values ["S", "M"]. The name is checked before
// the values, so at most one message comes back, and the record is filled in even when error is
// set.
GoodsPropsDialog::Post GoodsPropsDialog::postRecord(const QJsonObject &form, const QList<ValueRow> &rows)
{
    Post post;
    post.record = form;
    QJsonArray values;
    for (const ValueRow &row : rows)
        if (!row.value.isEmpty())
            values.append(row.value);
    post.record.insert(u"values"_s, values);
    if (form.value(u"name"_s).toString().isEmpty())
        post.error = u"属性名称不能为空"_s;
    else if (values.isEmpty())
        post.error = u"每个属性下至少有一个属性值"_s;
    return post;
}

GoodsPropsDialog::GoodsPropsDialog(AppContext &ctx, QWidget *host)
    : QObject(host)
    , m_ctx(ctx)
{
    // The destructor deletes this drawer itself, so the drawer goes away with this object and does
    // not wait for the host to be destroyed.
    m_drawer = new Drawer(host, u"属性设置"_s);
    m_drawer->setObjectName(u"goodsPropsDialog"_s);
    m_drawer->setPanelWidth(460);
    m_drawer->setCloseOnClickOutside(true);
    auto *cancel = new QPushButton(u"取消"_s);
    cancel->setObjectName(u"propsCancel"_s);
    connect(cancel, &QPushButton::clicked, m_drawer, &Drawer::close);
    m_submit = new QPushButton(u"确认提交"_s);
    m_submit->setObjectName(u"propsSubmit"_s);
    WidgetKit::setButtonType(m_submit, u"primary"_s);
    connect(m_submit, &QPushButton::clicked, this, &GoodsPropsDialog::submit);
    m_drawer->addHeaderWidget(cancel);
    m_drawer->addHeaderWidget(m_submit);

    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(20, 16, 20, 16);
    v->addWidget(new QLabel(u"属性名"_s));
    m_name = new QLineEdit;
    m_name->setObjectName(u"propsName"_s);
    m_name->setPlaceholderText(u"请填写属性名"_s);
    // Every change to the name is mirrored into m_form, and submit copies the field into m_form
    // once more.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &t) { m_form.insert(u"name"_s, t); });
    v->addWidget(m_name);
    m_table = new QTableWidget(0, 3);
    m_table->setObjectName(u"propsValues"_s);
    m_table->setHorizontalHeaderLabels({u"#"_s, u"属性值"_s, u"操作"_s});
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(40);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_table->setColumnWidth(0, 50);
    m_table->setColumnWidth(2, 120);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    v->addWidget(m_table, 1);
    auto *add = new QPushButton(u"添加属性值"_s);
    add->setObjectName(u"propsAddValue"_s);
    connect(add, &QPushButton::clicked, this, &GoodsPropsDialog::addValueRow);
    v->addWidget(add, 0, Qt::AlignLeft);
    m_drawer->setBody(body);
}

GoodsPropsDialog::~GoodsPropsDialog()
{
    delete m_drawer;
}

void GoodsPropsDialog::openEmpty()
{
    // A new record starts with empty pid, code and name, plus one empty row that is already an
    // input, so a value can be typed at once.
    open(QJsonObject{{u"pid"_s, QString()}, {u"code"_s, QString()}, {u"name"_s, QString()}}, {{QString(), true}});
}

void GoodsPropsDialog::openRecord(const QJsonObject &record)
{
    // The form keeps every field of the record and adds pid, copied from _id. Each existing value
    // opens as plain text rather than as an input.
    QJsonObject form = record;
    form.insert(u"pid"_s, record.value(u"_id"_s).toString());
    QList<ValueRow> rows;
    for (const QJsonValue &v : record.value(u"values"_s).toArray())
        rows.append({v.toString(), false});
    open(form, rows);
}

void GoodsPropsDialog::open(const QJsonObject &form, const QList<ValueRow> &rows)
{
    m_form = form;
    m_rows = rows;
    m_name->setText(form.value(u"name"_s).toString());
    // submit disables the button while a request is pending, so each open enables it again.
    m_submit->setEnabled(true);
    renderRows();
    m_drawer->open();
}

void GoodsPropsDialog::renderRows()
{
    // setRowCount trims or extends the table, and every cell of every row is then replaced, so
    // nothing from the previous render survives.
    m_table->setRowCount(int(m_rows.size()));
    for (int i = 0; i < m_rows.size(); ++i) {
        auto *number = new QTableWidgetItem(QString::number(i + 1));
        number->setTextAlignment(Qt::AlignCenter);
        m_table->setItem(i, 0, number);
        if (m_rows.at(i).editing) {
            auto *input = new QLineEdit(m_rows.at(i).value);
            input->setObjectName(u"valueInput"_s);
            input->setPlaceholderText(u"请填写属性值"_s);
            // Typing updates m_rows without a render, so the input keeps its focus. The index
            // check covers a row that was removed after this render.
            connect(input, &QLineEdit::textEdited, this, [this, i](const QString &t) {
                if (i < m_rows.size())
                    m_rows[i].value = t;
            });
            connect(input, &QLineEdit::editingFinished, this, [this, i, input] {
                // A filled row leaves its edit state; an empty one stays in it.
                if (i < m_rows.size() && !input->text().isEmpty() && m_rows.at(i).editing) {
                    m_rows[i].editing = false;
                    // The render is queued because running it now would replace this input while
                    // its editingFinished is still being delivered.
                    QMetaObject::invokeMethod(this, &GoodsPropsDialog::renderRows, Qt::QueuedConnection);
                }
            });
            m_table->setCellWidget(i, 1, input);
        } else {
            // Any input left in the cell from an earlier editing state is removed before the text
            // item is set.
            m_table->removeCellWidget(i, 1);
            m_table->setItem(i, 1, new QTableWidgetItem(m_rows.at(i).value));
        }
        auto *ops = new QWidget;
        auto *h = new QHBoxLayout(ops);
        h->setContentsMargins(4, 0, 4, 0);
        auto *edit = new QPushButton(u"编辑"_s);
        auto *del = new QPushButton(u"删除"_s);
        WidgetKit::setButtonType(edit, u"text"_s);
        WidgetKit::setButtonType(del, u"text"_s);
        connect(edit, &QPushButton::clicked, this, [this, i] {
            m_rows[i].editing = true;
            renderRows();
        });
        connect(del, &QPushButton::clicked, this, [this, i] { deleteRow(i); });
        h->addWidget(edit);
        h->addWidget(del);
        m_table->setCellWidget(i, 2, ops);
    }
}

void GoodsPropsDialog::addValueRow()
{
    // New rows are appended at the end, empty and in editing state.
    m_rows.append({QString(), true});
    renderRows();
}

void GoodsPropsDialog::setRowValue(int row, const QString &value)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].value = value;
    // Mirrors leaving the input: a non-empty value becomes plain text, while an empty one keeps
    // its input.
    if (!value.isEmpty())
        m_rows[row].editing = false;
    renderRows();
}

void GoodsPropsDialog::deleteRow(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    // An empty row is removed without asking; a filled row needs a confirmation first.
    if (m_rows.at(row).value.isEmpty()) {
        m_rows.removeAt(row);
        renderRows();
        return;
    }
    const QPointer<GoodsPropsDialog> self(this);
    ConfirmBox::ask(m_drawer, u"确认删除该属性吗？"_s, [self, row](bool yes) {
        // The index is checked again when the box answers, since rows may have changed while it
        // was open. The row removed is whichever one holds that index at that moment.
        if (yes && self && row < self->m_rows.size()) {
            self->m_rows.removeAt(row);
            self->renderRows();
        }
    });
}

void GoodsPropsDialog::submit()
{
    // Takes the field's current text into the form before the record is built.
    m_form.insert(u"name"_s, m_name->text());
    const Post post = postRecord(m_form, m_rows);
    if (!post.error.isEmpty()) {
        Toast::error(m_ctx.window, post.error);
        return;
    }
    // The button stays disabled until the reply arrives, so a second click cannot send a second
    // save. It is enabled again whatever the outcome.
    m_submit->setEnabled(false);
    const QPointer<GoodsPropsDialog> self(this);
    m_ctx.gateway->dorvi(u"goods/saveGoodsProps"_s, post.record, this, [self](const CallResult &r) {
        // The dialog may be destroyed before the reply comes back, and then nothing is touched.
        if (!self)
            return;
        self->m_submit->setEnabled(true);
        if (!r.ok)
            return; // the drawer stays open as it was
        Toast::success(self->m_ctx.window, u"保存成功"_s);
        Q_EMIT self->saved();
        self->m_drawer->close();
    });
}

} // namespace mercavo
