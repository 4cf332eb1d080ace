/*
 * A drawer edits a goods' property list, up to MaxProps entries, each with a name, an optional
 * dictionary code and a list of values. open() copies the given list into m_props, shows the
 * dictionary properties from the store as buttons, builds one AuxGoodsPropsBox per property, and
 * asks loadGoodsProps to refresh the dictionary. Each box keeps its own copy of one property: it
 * re-renders after every edit and emits changed, and the dialog writes that copy back into m_props
 * by index. Adding or removing a property rebuilds every box. Submitting checks the list with
 * checkProps before emitting submitted; any other close emits cancelled.
 */
#include "client/pages/catalogue/goodsmultispecdialog.h"

#include "client/kit/drawer.h"
#include "client/kit/messagebox.h"
#include "client/kit/toast.h"
#include "client/kit/widgetkit.h"
#include "client/nav/dictionaryactions.h"
#include "client/nav/pageutils.h"
#include "client/pages/catalogue/goodsdraft.h"
#include "client/state/store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

// Items are taken from the front until the layout is empty. Widgets are deleted later rather than
// at once, so a widget still handling an event is not destroyed under it. Nested layouts are
// emptied recursively, and then the item itself is deleted.
void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        else if (QLayout *l = item->layout())
            clearLayout(l);
        delete item;
    }
}

// The button is flat (auto-raised), so small inline icons look like text.
QToolButton *smallButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *b = new QToolButton(parent);
    b->setText(text);
    b->setObjectName(name);
    b->setAutoRaise(true);
    return b;
}

} // namespace

// ---- AuxGoodsPropsBox -----------------------------------------------------------

AuxGoodsPropsBox::AuxGoodsPropsBox(const QJsonObject &prop, QWidget *parent)
    : QObject(parent)
    , m_prop(prop)
{
    // The box is a QObject; the visible frame is a separate widget with the same parent, and
    // widget() hands it out for placing in a layout.
    m_widget = new QFrame(parent);
    m_widget->setObjectName(u"auxGoodsPropsBox"_s);
    m_layout = new QVBoxLayout(m_widget);
    m_layout->setContentsMargins(8, 8, 8, 8);
    render();
}

void AuxGoodsPropsBox::render()
{
    // Every render rebuilds the whole frame from m_prop, so m_prop is the only state the box
    // keeps.
    clearLayout(m_layout);
    auto *head = new QHBoxLayout;
    const QString name = m_prop.value(u"name"_s).toString();
    auto *title = new QLabel(name.isEmpty() ? u"属性名称"_s : name);
    title->setObjectName(u"propName"_s);
    auto *edit = smallButton(u"✎"_s, u"propRename"_s, m_widget);
    edit->setToolTip(u"修改属性名称"_s);
    auto *del = smallButton(u"✕"_s, u"propRemove"_s, m_widget);
    head->addWidget(title);
    head->addWidget(edit);
    head->addStretch();
    head->addWidget(del);
    m_layout->addLayout(head);
    connect(edit, &QToolButton::clicked, this, [this] {
        PromptBox::Options o;
        o.title = u"修改属性名称"_s;
        o.placeholder = u"请填写属性名称"_s;
        o.initialValue = m_prop.value(u"name"_s).toString();
        // The prompt answers later. The QPointer drops the answer if the box was destroyed in the
        // meantime, for example when the dialog rebuilt its boxes.
        const QPointer<AuxGoodsPropsBox> self(this);
        PromptBox::ask(m_widget, o, [self](std::optional<QString> text) {
            if (self && text)
                self->rename(*text);
        });
    });
    // The box does not remove itself; the dialog confirms and then drops the property.
    connect(del, &QToolButton::clicked, this, &AuxGoodsPropsBox::removeRequested);

    auto *values = new QHBoxLayout;
    const QJsonArray list = m_prop.value(u"values"_s).toArray();
    for (int i = 0; i < list.size(); ++i) {
        auto *item = new QPushButton(list.at(i).toString());
        item->setObjectName(u"propValue"_s);
        auto *cross = smallButton(u"×"_s, u"propValueRemove"_s, m_widget);
        values->addWidget(item);
        values->addWidget(cross);
        // Each value button captures its index. changeValue and removeValue check the range,
        // because the list may have changed before the prompt answers.
        connect(item, &QPushButton::clicked, this, [this, i] {
            PromptBox::Options o;
            o.title = u"修改属性值"_s;
            o.placeholder = u"请填写属性值"_s;
            // The prompt starts from the value as it is at click time, not as it was at render
            // time.
            o.initialValue = m_prop.value(u"values"_s).toArray().at(i).toString();
            const QPointer<AuxGoodsPropsBox> self(this);
            PromptBox::ask(m_widget, o, [self, i](std::optional<QString> text) {
                if (self && text)
                    self->changeValue(i, *text);
            });
        });
        connect(cross, &QToolButton::clicked, this, [this, i] {
            const QPointer<AuxGoodsPropsBox> self(this);
            ConfirmBox::ask(m_widget, u"确认删除该属性值吗？"_s, [self, i](bool yes) {
                if (self && yes)
                    self->removeValue(i);
            });
        });
    }
    values->addStretch();
    m_layout->addLayout(values);

    auto *addRow = new QHBoxLayout;
    auto *input = new QLineEdit;
    input->setObjectName(u"propValueInput"_s);
    input->setPlaceholderText(u"请输入属性值"_s);
    input->setMaximumWidth(200);
    input->hide();
    auto *ok = new QPushButton(u"确认"_s);
    ok->setObjectName(u"propValueConfirm"_s);
    ok->hide();
    auto *cancel = new QPushButton(u"取消"_s);
    cancel->hide();
    auto *add = new QPushButton(u"添加属性值"_s);
    add->setObjectName(u"propValueAdd"_s);
    WidgetKit::setButtonType(add, u"text"_s);
    addRow->addWidget(input);
    addRow->addWidget(ok);
    addRow->addWidget(cancel);
    addRow->addWidget(add);
    addRow->addStretch();
    m_layout->addLayout(addRow);
    // The add button and the input group swap visibility: while typing, "添加属性值" is hidden, and the
    // input, confirm and cancel buttons are shown.
    auto showInput = [=](bool on) {
        input->setVisible(on);
        ok->setVisible(on);
        cancel->setVisible(on);
        add->setVisible(!on);
        if (on)
            input->setFocus();
    };
    connect(add, &QPushButton::clicked, this, [=] { showInput(true); });
    connect(cancel, &QPushButton::clicked, this, [=] {
        input->clear();
        showInput(false);
    });
    // Empty text is ignored, while duplicate values are accepted. The append is queued, so the
    // rebuild, which removes this input and its buttons, runs after the click or return-press
    // handling is over.
    auto confirm = [this, input] {
        const QString text = input->text();
        if (!text.isEmpty())
            QMetaObject::invokeMethod(
                this, [this, text] { appendValue(text); }, Qt::QueuedConnection);
    };
    connect(ok, &QPushButton::clicked, this, confirm);
    connect(input, &QLineEdit::returnPressed, this, confirm);
}

void AuxGoodsPropsBox::rename(const QString &name)
{
    // The whole updated property is emitted after the re-render. The dialog stores it in place of
    // its own copy.
    m_prop.insert(u"name"_s, name);
    render();
    Q_EMIT changed(m_prop);
}

void AuxGoodsPropsBox::appendValue(const QString &value)
{
    QJsonArray values = m_prop.value(u"values"_s).toArray();
    values.append(value);
    m_prop.insert(u"values"_s, values);
    render();
    Q_EMIT changed(m_prop);
}

void AuxGoodsPropsBox::changeValue(int index, const QString &value)
{
    QJsonArray values = m_prop.value(u"values"_s).toArray();
    // An index that no longer exists is ignored, and nothing is emitted.
    if (index < 0 || index >= values.size())
        return;
    values.replace(index, value);
    m_prop.insert(u"values"_s, values);
    render();
    Q_EMIT changed(m_prop);
}

void AuxGoodsPropsBox::removeValue(int index)
{
    QJsonArray values = m_prop.value(u"values"_s).toArray();
    if (index < 0 || index >= values.size())
        return;
    values.removeAt(index);
    m_prop.insert(u"values"_s, values);
    render();
    Q_EMIT changed(m_prop);
}

// ---- GoodsMultiSpecDialog ----------------------------------------------------------

GoodsMultiSpecDialog::GoodsMultiSpecDialog(AppContext &ctx, QWidget *host)
    : QObject(host)
    , m_ctx(ctx)
{
    m_drawer = new Drawer(host, u"规格/属性设置"_s);
    m_drawer->setObjectName(u"goodsMultiSpecDialog"_s);
    m_drawer->setPanelWidth(540);
    // Clicking outside does not close the drawer; only cancel, manage or a successful submit do.
    m_drawer->setCloseOnClickOutside(false);
    auto *cancel = new QPushButton(u"取消"_s);
    cancel->setObjectName(u"specCancel"_s);
    auto *ok = new QPushButton(u"确认提交"_s);
    ok->setObjectName(u"specSubmit"_s);
    WidgetKit::setButtonType(ok, u"primary"_s);
    m_drawer->addHeaderWidget(cancel);
    m_drawer->addHeaderWidget(ok);
    connect(cancel, &QPushButton::clicked, m_drawer, &Drawer::close);
    connect(ok, &QPushButton::clicked, this, &GoodsMultiSpecDialog::submit);
    // Every close reaches this handler, and m_submitted tells a submit apart from the others.
    // Closing through "管理属性" also counts as cancelled.
    connect(m_drawer, &Drawer::closed, this, [this] {
        if (!m_submitted)
            Q_EMIT cancelled();
    });

    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(20, 16, 20, 16);
    auto *dictHead = new QHBoxLayout;
    dictHead->addWidget(new QLabel(u"选择常用规格/属性"_s));
    dictHead->addStretch();
    auto *manage = new QPushButton(u"管理属性"_s);
    manage->setObjectName(u"specManage"_s);
    WidgetKit::setButtonType(manage, u"text"_s);
    // The drawer closes first and then the page moves to the property dictionary page.
    connect(manage, &QPushButton::clicked, this, [this] {
        m_drawer->close();
        toPage(m_ctx, u"/goods/goods-props"_s);
    });
    dictHead->addWidget(manage);
    v->addLayout(dictHead);
    m_dictionary = new QWidget;
    m_dictionary->setObjectName(u"specDictionary"_s);
    // The layout is parented to m_dictionary; renderDictionary reaches it later through layout().
    new QHBoxLayout(m_dictionary);
    v->addWidget(m_dictionary);
    v->addWidget(new QLabel(u"自定义规格/属性"_s));
    m_custom = new QWidget;
    m_custom->setObjectName(u"specCustom"_s);
    new QVBoxLayout(m_custom);
    m_custom->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_custom);
    m_addProp = new QPushButton(u"添加新规格/属性"_s);
    m_addProp->setObjectName(u"specAddProp"_s);
    connect(m_addProp, &QPushButton::clicked, this, [this] {
        PromptBox::Options o;
        o.title = u"新增规格/属性"_s;
        o.placeholder = u"请填写属性名称"_s;
        const QPointer<GoodsMultiSpecDialog> self(this);
        PromptBox::ask(m_drawer, o, [self](std::optional<QString> name) {
            if (self && name)
                self->addNamedProp(*name);
        });
    });
    v->addWidget(m_addProp, 0, Qt::AlignLeft);
    v->addStretch();
    m_drawer->setBody(body);

    // A change in the store's dictionary re-renders the buttons. That is how the answer to
    // loadGoodsProps, started in open(), becomes visible.
    connect(
        &ctx.store->dictionary(), &DictionaryStore::goodsPropsChanged, this, &GoodsMultiSpecDialog::renderDictionary);
}

GoodsMultiSpecDialog::~GoodsMultiSpecDialog()
{
    // The drawer is destroyed together with the dialog.
    delete m_drawer;
}

void GoodsMultiSpecDialog::open(const QJsonArray &props)
{
    m_props = props;
    // Resetting the flag lets a later close of this opening emit cancelled again.
    m_submitted = false;
    renderDictionary();
    renderProps();
    // The cached dictionary is shown at once by renderDictionary, and the refresh updates it
    // through the store signal.
    loadGoodsProps(*m_ctx.store, *m_ctx.gateway, this);
    m_drawer->open();
}

void GoodsMultiSpecDialog::renderDictionary()
{
    clearLayout(m_dictionary->layout());
    for (const QJsonValue &v : m_ctx.store->dictionary().goodsProps()) {
        const QJsonObject prop = v.toObject();
        auto *b = new QPushButton(prop.value(u"name"_s).toString());
        b->setObjectName(u"dictProp"_s);
        connect(b, &QPushButton::clicked, this, [this, prop] { addDictionaryProp(prop); });
        m_dictionary->layout()->addWidget(b);
    }
    // The trailing stretch keeps the dictionary buttons packed to the left.
    static_cast<QHBoxLayout *>(m_dictionary->layout())->addStretch();
}

void GoodsMultiSpecDialog::renderProps()
{
    clearLayout(m_custom->layout());
    for (int i = 0; i < m_props.size(); ++i) {
        auto *box = new AuxGoodsPropsBox(m_props.at(i).toObject(), m_custom);
        m_custom->layout()->addWidget(box->widget());
        // The captured index stays valid, because any removal rebuilds every box with fresh
        // indexes. The size check guards late signals.
        connect(box, &AuxGoodsPropsBox::changed, this, [this, i](const QJsonObject &p) {
            if (i < m_props.size())
                m_props.replace(i, p);
        });
        // The dialog removes the property only after confirmation, and removeProp then rebuilds
        // all boxes.
        connect(box, &AuxGoodsPropsBox::removeRequested, this, [this, i] {
            const QPointer<GoodsMultiSpecDialog> self(this);
            ConfirmBox::ask(m_drawer, u"确认删除该规格/属性吗？"_s, [self, i](bool yes) {
                if (self && yes)
                    self->removeProp(i);
            });
        });
    }
    // The add button is hidden once the list reaches MaxProps, which is 3.
    m_addProp->setVisible(m_props.size() < goodsdraft::MaxProps);
}

void GoodsMultiSpecDialog::addDictionaryProp(const QJsonObject &prop)
{
    // A property is refused when three are already present or one has the same code. Only name,
    // code and values are copied from the dictionary entry.
    if (!goodsdraft::canAddProp(m_props, prop))
        return;
    m_props.append(QJsonObject{{u"name"_s, prop.value(u"name"_s)}, {u"code"_s, prop.value(u"code"_s)},
        {u"values"_s, prop.value(u"values"_s).toArray()}});
    renderProps();
}

void GoodsMultiSpecDialog::addNamedProp(const QString &name)
{
    // A custom property starts with no values. Names may repeat, since only the count is checked
    // here.
    if (m_props.size() >= goodsdraft::MaxProps)
        return;
    m_props.append(QJsonObject{{u"name"_s, name}, {u"values"_s, QJsonArray()}});
    renderProps();
}

void GoodsMultiSpecDialog::setProp(int index, const QJsonObject &prop)
{
    // Out-of-range indexes are ignored; a valid one replaces the property and rebuilds all boxes.
    if (index >= 0 && index < m_props.size()) {
        m_props.replace(index, prop);
        renderProps();
    }
}

void GoodsMultiSpecDialog::removeProp(int index)
{
    if (index >= 0 && index < m_props.size()) {
        m_props.removeAt(index);
        renderProps();
    }
}

void GoodsMultiSpecDialog::submit()
{
    // On the first problem the message is shown and the drawer stays open with the list unchanged.
    if (const auto problem = goodsdraft::checkProps(m_props)) {
        Toast::error(m_ctx.window, *problem);
        return;
    }
    // The flag is set before close(), so the closed handler does not also emit cancelled.
    m_submitted = true;
    Q_EMIT submitted(m_props);
    m_drawer->close();
}

} // namespace mercavo
