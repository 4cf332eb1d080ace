#pragma once
// The record work of the role permission page, without widgets: which codes
// a module or menu box stands for, how such a box shows against the role's
// list, what clicking it does, and the preset lists.
#include "client/base/permissioncatalogue.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace mercavo::rolepermissions {

enum class GroupState { None, Partial, All };

// A module's codes: its menus' codes (labelled or not), in catalogue order.
QStringList moduleCodes(const catalogue::PermissionModule &module);

// All of `group` in `held` (an empty group counts as none), some, or none.
GroupState stateOf(const QStringList &group, const QStringList &held);
// Clicking a group box: when every code is held they all go; otherwise the
// missing ones are appended, so the list keeps its order.
QStringList toggleGroup(const QStringList &group, QStringList held);
// A single code box.
QStringList setCode(const QString &code, bool on, QStringList held);

struct Preset {
    QString label;
    QStringList codes;
};
// The ready-made lists of "一键自动设置"; choosing one replaces the role's list.
const QList<Preset> &presets();

} // namespace mercavo::rolepermissions
