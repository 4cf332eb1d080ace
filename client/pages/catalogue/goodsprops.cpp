/*
 * Builds the property list page: a card with an add button above a checkable table of name, values
 * and operations, backed by a JsonTableModel. reload fetches the company's properties, puts the
 * dictionary's default properties in front of them, fills the model and passes the same combined
 * list to the store's dictionary. Every model reset lets placeRowWidgets add edit and delete
 * buttons to the rows that have an _id. One shared GoodsPropsDialog creates or edits a record, and
 * its saved signal triggers another reload.
 */
#include "client/pages/catalogue/goodsprops.h"

#include "client/kit/jsontablemodel.h"
#include "client/kit/messagebox.h"
#include "client/kit/palette.h"
#include "client/kit/toast.h"
#include "client/kit/widgetkit.h"
#include "client/nav/gateway.h"
#include "client/pagekit/card.h"
#include "client/pages/catalogue/goodspropsdialog.h"
#include "client/state/store.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

GoodsProps::GoodsProps(AppContext &ctx, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
{
    setObjectName(u"GoodsProps"_s);
    setThemedStyleSheet(this, pagekit::pageStyleSheet());
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(20, 20, 20, 20);
    auto *card = new Card(QString(), this);
    v->addWidget(card);
    auto *add = new QPushButton(u"添加属性"_s);
    add->setObjectName(u"addProp"_s);
    WidgetKit::setButtonType(add, u"primary"_s);
    card->headerLayout()->insertWidget(0, add);
    card->headerLayout()->addStretch();

    m_model = new JsonTableModel(this);
    m_model->setCheckable(true);
    JsonColumn values = JsonColumn::text(u"values"_s, u"属性值"_s);
    // Values are joined with " | ", so [红, 蓝] shows as "红 | 蓝"; entries that are not strings turn
    // into empty text.
    values.format = [](const QJsonObject &p) {
        QStringList out;
        for (const QJsonValue &x : p.value(u"values"_s).toArray())
            out.append(x.toString());
        return out.join(u" | "_s);
    };
    JsonColumn ops = JsonColumn::text(u"ops"_s, u"操作"_s, 160);
    ops.widgets = true;
    m_model->setColumns({JsonColumn::text(u"name"_s, u"属性名"_s, 220), values, ops});
    m_table = new QTableView;
    m_table->setObjectName(u"propsTable"_s);
    m_table->setModel(m_model);
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setDefaultSectionSize(44);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    // Column 0 is the check column added by setCheckable, so the three declared columns sit at 1
    // to 3.
    m_table->setColumnWidth(0, JsonTableModel::CheckColumnWidth);
    m_table->setColumnWidth(1, 220);
    m_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    m_table->setColumnWidth(3, 160);
    card->bodyLayout()->addWidget(m_table);
    // A model reset removes a view's index widgets, so the buttons have to be placed again after
    // every setRows.
    connect(m_model, &QAbstractItemModel::modelReset, this, &GoodsProps::placeRowWidgets);

    // The drawer sits on the main window when there is one, so it covers the whole window. Its
    // parent is that host and not this page, so the destroyed connection is what deletes it along
    // with the page.
    m_dialog = new GoodsPropsDialog(ctx, ctx.window ? ctx.window : this);
    connect(this, &QObject::destroyed, m_dialog, &QObject::deleteLater);
    connect(m_dialog, &GoodsPropsDialog::saved, this, &GoodsProps::reload);
    connect(add, &QPushButton::clicked, m_dialog, &GoodsPropsDialog::openEmpty);
    reload();
}

void GoodsProps::reload()
{
    // An empty keyword lists every company property. On failure the table keeps its old rows and
    // loaded is not emitted.
    m_ctx.gateway->dorvi(u"goods/listGoodsProps"_s, {{u"keyword"_s, QString()}}, this, [this](const CallResult &r) {
        if (!r.ok)
            return;
        // The defaults come first, followed by the server's rows in their order, and the
        // dictionary receives this same array.
        QJsonArray all = m_ctx.store->dictionary().defaults().props;
        for (const QJsonValue &p : r.dataArray())
            all.append(p);
        m_model->setRows(all);
        m_ctx.store->dictionary().setGoodsProps(all);
        Q_EMIT loaded();
    });
}

void GoodsProps::placeRowWidgets()
{
    const int column = m_model->findColumn(u"ops"_s);
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QJsonObject prop = m_model->row(row);
        auto *cell = new QWidget;
        auto *h = new QHBoxLayout(cell);
        h->setContentsMargins(6, 0, 6, 0);
        if (prop.value(u"_id"_s).toString().isEmpty()) {
            // A system property: shown, never changed or sent.
            h->addWidget(new QLabel(u"系统预设"_s));
        } else {
            auto *edit = new QPushButton(u"编辑"_s);
            edit->setObjectName(u"editProp"_s);
            auto *del = new QPushButton(u"删除"_s);
            del->setObjectName(u"deleteProp"_s);
            WidgetKit::setButtonType(edit, u"text"_s);
            WidgetKit::setButtonType(del, u"text"_s);
            // Each button captures its row's object by value, so it acts on the record as it stood
            // at this render.
            connect(edit, &QPushButton::clicked, this, [this, prop] { m_dialog->openRecord(prop); });
            connect(del, &QPushButton::clicked, this, [this, prop] { deleteProp(prop); });
            h->addWidget(edit);
            h->addWidget(del);
        }
        h->addStretch();
        m_table->setIndexWidget(m_model->index(row, column), cell);
    }
}

void GoodsProps::deleteProp(const QJsonObject &prop)
{
    // QPointer guards both callbacks: the page can be destroyed while the confirm box or the
    // request is pending, and each stage returns if it has been.
    const QPointer<GoodsProps> self(this);
    const QString id = prop.value(u"_id"_s).toString();
    ConfirmBox::ask(this, u"确定要删除属性嘛"_s, [self, id](bool yes) {
        if (!yes || !self)
            return;
        // Only the id is sent. On success, reload refreshes both the table and the dictionary
        // before the toast shows.
        self->m_ctx.gateway->dorvi(u"goods/deleteGoodsProps"_s, {{u"id"_s, id}}, self, [self](const CallResult &r) {
            if (!r.ok || !self)
                return;
            self->reload();
            Toast::success(self->m_ctx.window, u"删除成功!"_s);
        });
    });
}

} // namespace mercavo
