#pragma once
// Who may see and do what in the current company.
//
// Every check is a pure function of an AccessSubject, a snapshot of the
// signed-in user's state taken at the moment of the check. Without a token or
// without a current company every check fails, except a check with nothing to
// check. These checks only shape the interface; the server enforces the same
// codes on its actions.
#include "client/state/routerecord.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace mercavo {

struct AccessSubject {
    QString token;           // sign-in token; empty when signed out
    QString uid;             // the user's id
    QString companyId;       // current company; empty when none chosen
    QJsonObject companyInfo; // company record: `create_uid`, `role`, `role_ids`
    QStringList roles;       // roles loaded with the user's data (non-empty once loaded)
    QStringList permissions; // permission codes granted in the current company
};

// Administrator of the current company: creator (uid == create_uid), role
// "creater", or "manager-admin" among role_ids. Passes every role and
// permission check.
bool hasAdmin(const AccessSubject &subject);

// A single role: empty text passes. A list: passes when non-empty and the
// company record's role_ids hold at least one of its elements; an empty list
// fails.
bool hasRole(const AccessSubject &subject, const QString &role);
bool hasRole(const AccessSubject &subject, const QStringList &roles);

// As hasRole, against the granted permission codes.
bool hasPermission(const AccessSubject &subject, const QString &code);
bool hasPermission(const AccessSubject &subject, const QStringList &codes);

// May the user act on a record created by `creatorUid`: administrators always;
// others when it is their own id (a number equals its text form).
bool hasDataPermission(const AccessSubject &subject, const QJsonValue &creatorUid);
bool hasDataPermission(const AccessSubject &subject, const QString &creatorUid);

// The routes of `table` the subject may open, in table order, as copies. A
// route asking for roles is checked by role, else one asking for codes by
// permission; a route asking for neither (or an empty list) is open. Children
// are filtered by the same rule; a group whose children all fail stays with
// none. A quick action whose codes are not granted is dropped from the copy.
QList<RouteRecord> generateRoutes(const QList<RouteRecord> &table, const AccessSubject &subject);

// Removes a control the subject may not use: when hasPermission(codes) fails,
// the widget is hidden at once and deleted later (it does not come back while
// its page lives). Returns whether the widget stays.
bool applyPermission(QWidget *widget, const QStringList &codes, const AccessSubject &subject);
bool applyPermission(QWidget *widget, const QString &code, const AccessSubject &subject);

} // namespace mercavo
