/*
 * Builds the export confirmation dialog and runs one export at a time. run() sends the action with
 * the payload built at press time, hands the answer's fileUrl and fileName to downloadFile, and
 * finish() ends every path, whether the call is refused, the download fails or it succeeds.
 * setExporting() keeps m_exporting, the button, the bar and busyChanged in step. Each callback
 * holds a QPointer, so an answer that arrives after the dialog is gone does nothing.
 */
#include "client/pagekit/exportdialog.h"

#include "client/kit/toast.h"
#include "client/kit/widgetkit.h"
#include "client/nav/appcontext.h"
#include "client/nav/filedownload.h"
#include "client/nav/gateway.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

ExportDialog::ExportDialog(
    AppContext &ctx, const QString &text, const QString &action, std::function<QJsonObject()> payload, QWidget *parent)
    : QDialog(parent)
    , m_ctx(ctx)
    , m_action(action)
    , m_payload(std::move(payload))
{
    setObjectName(u"exportDialog"_s);
    setWindowTitle(u"确认导出"_s);
    auto *layout = new QVBoxLayout(this);
    auto *sentence = new QLabel(text);
    sentence->setWordWrap(true);
    layout->addWidget(sentence);
    m_options = new QVBoxLayout;
    layout->addLayout(m_options);
    m_progress = new QProgressBar;
    m_progress->setObjectName(u"exportProgress"_s);
    // Range 0..0 makes the bar show busy without a value until the download reports a total size.
    m_progress->setRange(0, 0);
    m_progress->hide();
    layout->addWidget(m_progress);
    auto *row = new QHBoxLayout;
    row->addStretch();
    m_button = new QPushButton(u"导出数据"_s);
    m_button->setObjectName(u"confirmExport"_s);
    WidgetKit::setButtonType(m_button, u"primary"_s);
    row->addWidget(m_button);
    layout->addLayout(row);
    connect(m_button, &QPushButton::clicked, this, &ExportDialog::run);
}

void ExportDialog::openDialog()
{
    const QWidget *window = parentWidget() ? parentWidget()->window() : nullptr;
    // For example, a 1600 px window gives 480 px, while a 1000 px window gives 300 px and so the
    // 360 px floor. With no parent the width is 360 px.
    setMinimumWidth(std::max(360, window ? window->width() * 30 / 100 : 0));
    open();
}

void ExportDialog::setExporting(bool on)
{
    m_exporting = on;
    m_button->setEnabled(!on);
    m_button->setText(on ? u"导出中…"_s : u"导出数据"_s);
    m_progress->setVisible(on);
    // Resets to the busy style, so the 0..1000 range of an earlier download does not carry into
    // the next export.
    m_progress->setRange(0, 0);
    Q_EMIT busyChanged(on);
}

void ExportDialog::finish(bool ok, const QString &path)
{
    setExporting(false);
    // The path is empty on failure, so a failed export also clears the last path.
    m_lastExport = path;
    if (!ok)
        Toast::error(m_ctx.window ? m_ctx.window : parentWidget(), u"导出数据失败!"_s);
    close();
    Q_EMIT exported(ok);
}

void ExportDialog::run()
{
    // A press while an export runs is ignored. Without a gateway the button does nothing.
    if (m_exporting || !m_ctx.gateway)
        return;
    setExporting(true);
    const QPointer<ExportDialog> self(this);
    m_ctx.gateway->dorvi(m_action, m_payload(), this, [self](const CallResult &r) {
        if (!self)
            return;
        if (!r.ok) {
            self->finish(false, {});
            return;
        }
        downloadFile(
            self->m_ctx, r.record.value(u"fileUrl"_s).toString(), r.record.value(u"fileName"_s).toString(), self,
            [self](const QString &path) {
                // An empty path means the download failed.
                if (self)
                    self->finish(!path.isEmpty(), path);
            },
            [self](qint64 received, qint64 total) {
                // The size is known when the server sends it; until then the
                // bar only shows that something is coming.
                if (!self)
                    return;
                if (total > 0) {
                    self->m_progress->setRange(0, 1000);
                    // Tenths of a percent: 512 KiB of 2048 KiB gives 250.
                    self->m_progress->setValue(int(received * 1000 / total));
                }
            });
    });
}

} // namespace mercavo
