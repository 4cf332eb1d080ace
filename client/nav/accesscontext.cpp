/*
 * Copies the store's token, user id, company id and details, roles and permissions into one
 * AccessSubject, read fresh at each call.
 */
#include "client/nav/accesscontext.h"

#include "client/state/store.h"

namespace mercavo {

AccessSubject accessSubject(const Store &store)
{
    AccessSubject s;
    s.token = store.token();
    s.uid = store.uid();
    s.companyId = store.companyId();
    s.companyInfo = store.companyInfo();
    s.roles = store.roles();
    s.permissions = store.permissions();
    return s;
}

} // namespace mercavo
