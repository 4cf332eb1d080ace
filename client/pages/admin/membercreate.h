#pragma once
// The member editor (creation and editing on one route): the member's own
// details, the sign-in account behind the member (an initial password for a
// mobile that has no account yet, a new password for one that has), and the
// member's rights: administrator flag, roles, price visibility, warehouses,
// rights over other members' data and areas.
#include "client/pagekit/editpage.h"

#include <QJsonArray>
#include <QStringList>

class QCheckBox;
class QGridLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;

namespace mercavo {

class Cascader;

class MemberCreate : public EditPage {
    Q_OBJECT

public:
    MemberCreate(AppContext &ctx, const RouteMatch &route, QWidget *parent = nullptr);

    // The role names of `roleIds` in the order of `roles` (the role list),
    // the administrator flag not named, joined by ",".
    static QString roleNames(const QJsonArray &roles, const QStringList &roleIds);

    QStringList roleIds() const { return m_roleIds; }
    QStringList permissions() const { return m_permissions; }
    QStringList warehouseIds() const { return m_warehouseIds; }
    QStringList areaIds() const { return m_areaIds; }
    // Adds the area at the end of a chosen path; false (with "区域已存在")
    // when the member has it already.
    bool addArea(const QStringList &ids, const QStringList &labels);
    void removeArea(int index);
    // Puts the basic details back to their first values; rights stay.
    void resetBasic();

Q_SIGNALS:
    void rolesLoaded();
    void warehousesLoaded();

protected:
    QJsonObject savePayload() const override;
    void fillForms(const QJsonObject &record) override;

private:
    QWidget *permissionRow(const QString &label, const QString &hint, QWidget *content);
    QCheckBox *listBox(const QString &text, const QString &value, QStringList *list);
    void showRoles(const QJsonArray &roles);
    void showWarehouses(const QJsonArray &warehouses);
    void showAreas();
    void refreshBoxes();

    Form *m_basic = nullptr;
    Form *m_account = nullptr;
    QJsonObject m_basicDefaults;
    QJsonArray m_roles;
    QStringList m_roleIds;
    QStringList m_permissions;
    QStringList m_warehouseIds;
    QStringList m_areaIds;
    QStringList m_areaNames;
    QCheckBox *m_admin = nullptr;
    QGridLayout *m_roleBoxes = nullptr;
    QGridLayout *m_warehouseBoxes = nullptr;
    QHBoxLayout *m_areaTags = nullptr;
    QPushButton *m_addArea = nullptr;
    Cascader *m_areaPicker = nullptr;
    QPushButton *m_resetPassword = nullptr;
    QList<QPair<QCheckBox *, QPair<QString, QStringList *>>> m_boxes; // box -> (value, list it sets)
};

} // namespace mercavo
