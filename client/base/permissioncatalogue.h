#pragma once
// The fixed catalogue of modules, menus and permission codes offered by the
// role editor. A module lists its menus by id (ids naming no menu are
// skipped); a menu lists its codes; a code shows a check box only when it has
// a label in functions().
#include <QList>
#include <QString>
#include <QStringList>

namespace mercavo::catalogue {

struct PermissionModule {
    QString name;        // "销售"
    QString module;      // "sales"
    QStringList children; // menu ids, in order
};

struct PermissionMenu {
    QString menuId;         // "m-sales-orders-create"
    QString name;           // "销售开单"
    QStringList permission; // codes, in order
};

struct PermissionFunction {
    QString code; // "sales-orders-create"
    QString name; // label beside the check box: "新增"
};

const QList<PermissionModule> &modules();
const QList<PermissionMenu> &menus();
const QList<PermissionFunction> &functions();

const PermissionMenu *findMenu(const QString &menuId);     // nullptr when none
const PermissionFunction *findFunction(const QString &code); // nullptr: no check box
// The menus of a module in its order, skipping ids that name no menu.
QList<const PermissionMenu *> menusOf(const PermissionModule &module);

} // namespace mercavo::catalogue
