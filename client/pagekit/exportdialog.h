#pragma once
// The "确认导出" dialog of the list pages whose export the back end makes: a
// sentence saying what is exported, any options the page adds, and the button
// "导出数据". The button asks the export action for the file, then fetches it
// from its link into the download folder with a progress bar; a failure at
// either step shows "导出数据失败!". The dialog closes when it is done.
#include <QDialog>
#include <QJsonObject>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace mercavo {

struct AppContext;

class ExportDialog : public QDialog {
    Q_OBJECT

public:
    // `payload` is asked for when the button is pressed (the list's filters
    // as they are then, and the page's options).
    ExportDialog(AppContext &ctx, const QString &text, const QString &action, std::function<QJsonObject()> payload,
        QWidget *parent);

    // Where the page puts its options, under the sentence.
    QVBoxLayout *optionsLayout() const { return m_options; }
    // Opens the dialog, 30 % of the window wide (at least 360 px).
    void openDialog();
    void run();
    bool isExporting() const { return m_exporting; }
    QString lastExportPath() const { return m_lastExport; }
    QPushButton *exportButton() const { return m_button; }
    QProgressBar *progressBar() const { return m_progress; }

Q_SIGNALS:
    // After each export: whether the file was saved.
    void exported(bool ok);
    // While exporting and when done.
    void busyChanged(bool busy);

private:
    void setExporting(bool on);
    void finish(bool ok, const QString &path);

    AppContext &m_ctx;
    QString m_action;
    std::function<QJsonObject()> m_payload;
    bool m_exporting = false;
    QString m_lastExport;
    QVBoxLayout *m_options = nullptr;
    QPushButton *m_button = nullptr;
    QProgressBar *m_progress = nullptr;
};

} // namespace mercavo
