/*
 * Base of record edit pages. The record id comes from the route's "id" query value. Subclasses add
 * cards holding forms, set defaults and the load and save actions, then call start. start fills
 * the defaults and, when editing, loads the record merged over them. record() lays the forms'
 * values over what was loaded, and save validates, sends the save payload, shows a toast and
 * closes the page after a delay. m_forms and m_cards are parallel lists, indexed alike.
 */
#include "client/pagekit/editpage.h"

#include "client/kit/form.h"
#include "client/kit/palette.h"
#include "client/kit/toast.h"
#include "client/kit/widgetkit.h"
#include "client/nav/accesscontext.h"
#include "client/nav/appcontext.h"
#include "client/nav/gateway.h"
#include "client/nav/pageutils.h"
#include "client/nav/router.h"
#include "client/pagekit/card.h"
#include "client/pagekit/formbinding.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

EditPage::EditPage(AppContext &ctx, const RouteMatch &route, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_id(route.queryValue(u"id"_s))
{
    setThemedStyleSheet(this, pagekit::pageStyleSheet());
    // The page area scrolls a tall page; cards stack from the top.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(20);
    // This trailing stretch keeps cards at the top; addCard inserts each new card just before it.
    m_column->addStretch(1);
}

EditPage::~EditPage() = default;

bool EditPage::can(const QStringList &codes) const
{
    // An empty code list always passes; otherwise a store is needed and the check fails without
    // one.
    return codes.isEmpty() || (m_ctx.store && hasPermission(accessSubject(*m_ctx.store), codes));
}

Form *EditPage::addCard(const QString &title, int columns, int labelWidth)
{
    auto *card = new Card(title, this);
    auto *form = new Form(card);
    form->setColumns(columns);
    form->setLabelWidth(labelWidth);
    card->bodyLayout()->addWidget(form);
    m_column->insertWidget(m_column->count() - 1, card);
    m_forms.append(form);
    m_cards.append(card);
    return form;
}

Card *EditPage::cardOf(const Form *form) const
{
    const qsizetype i = m_forms.indexOf(const_cast<Form *>(form));
    // The card is found by the form's index, which works because addCard appends both lists
    // together.
    return i < 0 ? nullptr : m_cards.at(i);
}

Form *EditPage::formOf(const QString &key) const
{
    // Returns the first form in card order that has the key.
    for (Form *f : m_forms)
        if (f->keys().contains(key))
            return f;
    return nullptr;
}

QPushButton *EditPage::addHeaderButton(Form *form, const QString &text, const QString &type)
{
    Card *card = cardOf(form);
    // A form not made by addCard has no card, so no button is made and nullptr is returned.
    if (!card)
        return nullptr;
    auto *button = new QPushButton(text, card);
    if (!type.isEmpty())
        WidgetKit::setButtonType(button, type);
    card->headerLayout()->addWidget(button);
    return button;
}

void EditPage::setLoadAction(const QString &action, const QString &idKey)
{
    m_loadAction = action;
    m_idKey = idKey;
}

void EditPage::fillForms(const QJsonObject &record)
{
    for (Form *f : m_forms)
        formbinding::fill(*f, record);
}

void EditPage::start()
{
    // m_loaded starts from the defaults, so record() has a base even when nothing is loaded.
    m_loaded = m_defaults;
    fillForms(m_defaults);
    // When no request is made, recordLoaded is not emitted.
    if (!isEditing() || m_loadAction.isEmpty() || !m_ctx.gateway)
        return;
    m_ctx.gateway->dorvi(m_loadAction, {{m_idKey, m_id}}, this, [this](const CallResult &r) {
        if (r.ok) {
            QJsonObject merged = m_defaults;
            const QJsonObject got = r.dataObject();
            // Reply keys overwrite defaults. Example: defaults {status:1,name:""} and reply
            // {name:"A"} give {status:1,name:"A"}.
            for (auto it = got.begin(); it != got.end(); ++it)
                merged.insert(it.key(), it.value());
            m_loaded = merged;
            fillForms(merged);
        }
        // Emitted on failure too; the forms then keep the defaults.
        Q_EMIT recordLoaded(r.ok);
    });
}

QJsonObject EditPage::record() const
{
    QJsonObject out = m_loaded;
    // Forms are merged in the order their cards were added.
    for (const Form *f : m_forms)
        out = formbinding::merge(out, *f);
    return out;
}

bool EditPage::validate()
{
    bool ok = true;
    for (Form *f : m_forms)
        ok = f->validate() && ok;
    return ok;
}

void EditPage::save()
{
    // m_busy stays set until the reply arrives, so a second save is ignored while one is pending.
    if (m_busy || !validate() || !m_ctx.gateway)
        return;
    m_busy = true;
    QPointer<EditPage> self(this);
    m_ctx.gateway->dorvi(m_saveAction, savePayload(), this, [self](const CallResult &r) {
        self->m_busy = false;
        Q_EMIT self->saved(r.ok);
        if (!r.ok)
            return;
        Toast::success(self->m_ctx.window ? self->m_ctx.window : self.data(), u"保存成功"_s);
        AppContext *ctx = &self->m_ctx;
        QTimer::singleShot(self->m_closeDelay, self, [self, ctx] {
            // The page may be gone (its tab closed by hand) before the delay ends.
            if (self)
                closePage(*ctx);
        });
    });
}

void EditPage::reset()
{
    // Only the forms are refilled; m_loaded keeps the loaded record as the base of record().
    fillForms(m_defaults);
}

} // namespace mercavo
