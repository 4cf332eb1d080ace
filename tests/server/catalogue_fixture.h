#pragma once
// A company with its administrator signed in, for the catalogue tests.
#include "tests/server/fixture.h"

#include <QJsonArray>
#include <QTest>

namespace mercavo::testing {

struct Company {
    TestBackend &b;
    QString id;
    QString uid;
    QString token;

    // Calls an action as the administrator.
    HttpAnswer call(const QString &action, const QJsonObject &data) { return b.call(action, data, id, token); }
    // The data of a call that must succeed.
    QJsonValue ok(const QString &action, const QJsonObject &data)
    {
        const HttpAnswer a = call(action, data);
        if (!a.errCode().isEmpty())
            qWarning().noquote() << action << a.errCode() << a.json.value(QStringLiteral("errMsg")).toString();
        return a.errCode().isEmpty() ? a.json.value(QStringLiteral("data")) : QJsonValue();
    }
    QJsonArray list(const QString &action, const QJsonObject &data = {}) { return ok(action, data).toArray(); }
};

inline Company makeCompany(TestBackend &b, const QString &name, const QString &user)
{
    QString error;
    auto made = server::setup::createCompany(b.db(), name, user, QStringLiteral("correct-horse"), &error);
    if (!made)
        qFatal("company: %s", qPrintable(error));
    return Company{b, made->companyId, made->uid, b.login(user, QStringLiteral("correct-horse"))};
}

} // namespace mercavo::testing
