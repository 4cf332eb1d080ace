#pragma once
// The customer list: filtered by state and by a keyword on name, contact and
// telephone; rows open the editor or are deleted; "导出数据" asks for a
// spreadsheet of the listed customers and saves it.
#include "client/pagekit/exportdialog.h"
#include "client/pagekit/listpage.h"

namespace mercavo {

class StoreList : public ListPage {
    Q_OBJECT

public:
    explicit StoreList(AppContext &ctx, QWidget *parent = nullptr);

    // "正常" for an enabled customer (state 1, or 0 as older records have), else "停用".
    static QString stateText(const QJsonObject &customer);
    // "标准", "一级" or "二级" for the price grade.
    static QString gradeText(const QJsonObject &customer);

    // The "确认导出" dialog, and what its button does.
    void openExport();
    void runExport();
    ExportDialog *exportDialog() const { return m_exportDialog; }
    bool isExporting() const;
    QString lastExportPath() const;

Q_SIGNALS:
    void exported(bool ok);

private:
    QPushButton *m_exportButton = nullptr;
    ExportDialog *m_exportDialog = nullptr;
};

} // namespace mercavo
