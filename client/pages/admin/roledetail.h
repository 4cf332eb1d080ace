#pragma once
// The role permission page: one row per module of the permission catalogue,
// with a box for the module, one for each of its menus and one for each
// labelled code. Module and menu boxes show checked when the role holds all
// their codes and half-checked when it holds some. "一键自动设置" replaces the
// list with a preset; "保存" sends it.
#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;

namespace mercavo {

struct AppContext;
struct RouteMatch;

class RoleDetail : public QWidget {
    Q_OBJECT

public:
    RoleDetail(AppContext &ctx, const RouteMatch &route, QWidget *parent = nullptr);

    QString roleId() const { return m_roleId; }
    // The role's codes as they would be saved.
    QStringList permission() const { return m_held; }
    void applyPreset(int index);
    void save();

Q_SIGNALS:
    void loaded(bool ok);
    void saved(bool ok);

private:
    struct GroupBox {
        QCheckBox *box;
        QStringList codes;
    };
    struct CodeBox {
        QCheckBox *box;
        QString code;
    };
    void buildTable(QWidget *body);
    void setHeld(const QStringList &held);
    void refresh();

    AppContext &m_ctx;
    QString m_roleId;
    QStringList m_held;
    bool m_busy = false;
    QLabel *m_title = nullptr;
    QList<GroupBox> m_groups;
    QList<CodeBox> m_codes;
};

} // namespace mercavo
