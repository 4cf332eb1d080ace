/*
 * Builds a fixed-width, window-modal dialog holding a Form with "取消" and "保存" buttons. openWith()
 * turns the record through formRecord(), keeps it in m_record and fills the form. save()
 * validates, then sends savePayload() through the gateway; by default that payload is m_record
 * with the form's values laid over it. m_busy blocks more saves from the press until a refused
 * answer arrives or the delayed close runs.
 */
#include "client/pagekit/formdialog.h"

#include "client/kit/form.h"
#include "client/kit/toast.h"
#include "client/kit/widgetkit.h"
#include "client/nav/appcontext.h"
#include "client/nav/gateway.h"
#include "client/pagekit/formbinding.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

FormDialog::FormDialog(AppContext &ctx, const QString &title, int width, QWidget *parent)
    : QDialog(parent), m_ctx(ctx)
{
    setWindowTitle(title);
    setFixedWidth(width);
    setWindowModality(Qt::WindowModal);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(12);
    m_form = new Form(this);
    column->addWidget(m_form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(u"取消"_s, this);
    m_cancel->setObjectName(u"dialogCancel"_s);
    m_save = new QPushButton(u"保存"_s, this);
    m_save->setObjectName(u"dialogSave"_s);
    WidgetKit::setButtonType(m_save, u"primary"_s);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &FormDialog::save);
}

void FormDialog::openWith(const QJsonObject &record)
{
    // m_record keeps the keys the form does not show, so that merge sends them back unchanged.
    m_record = formRecord(record);
    formbinding::fill(*m_form, m_record);
    open();
    // Focus goes to the editor of the first key, when the form has any keys.
    if (!m_form->keys().isEmpty())
        if (QWidget *first = m_form->editor(m_form->keys().first()))
            first->setFocus(Qt::OtherFocusReason);
}

QJsonObject FormDialog::savePayload() const
{
    return formbinding::merge(m_record, *m_form);
}

void FormDialog::save()
{
    // A failed validation keeps the dialog open. Without a gateway, nothing is sent.
    if (m_busy || !m_form->validate() || !m_ctx.gateway)
        return;
    m_busy = true;
    QPointer<FormDialog> self(this);
    m_ctx.gateway->dorvi(m_saveAction, savePayload(), this, [self](const CallResult &r) {
        // A refused save clears busy and leaves the dialog open with the input.
        if (!r.ok) {
            self->m_busy = false;
            return;
        }
        Toast::success(self->parentWidget() ? self->parentWidget() : self.data(), u"保存成功"_s);
        // The timer is bound to the dialog, so it does not fire once the dialog is destroyed.
        // Until it fires, m_busy stays set and further presses of Save are ignored.
        QTimer::singleShot(self->m_closeDelay, self, [self] {
            self->m_busy = false;
            Q_EMIT self->changed();
            self->accept();
        });
    });
}

} // namespace mercavo
