/*
 * Maps each administration route component name to a factory that builds a new page parented to
 * the given widget. Only RoleDetail and MemberCreate receive the RouteMatch; the other factories
 * ignore it.
 */
#include "client/pages/admin/adminpages.h"

#include "client/nav/pageregistry.h"
#include "client/pages/admin/companyinfo.h"
#include "client/pages/admin/membercreate.h"
#include "client/pages/admin/memberlist.h"
#include "client/pages/admin/roledetail.h"
#include "client/pages/admin/rolelist.h"

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

void registerAdminPages(PageRegistry &registry)
{
    registry.add(u"RoleList"_s, [](AppContext &c, const RouteMatch &, QWidget *p) { return new RoleList(c, p); });
    registry.add(
        u"RoleDetail"_s, [](AppContext &c, const RouteMatch &r, QWidget *p) { return new RoleDetail(c, r, p); });
    registry.add(u"MemberList"_s, [](AppContext &c, const RouteMatch &, QWidget *p) { return new MemberList(c, p); });
    registry.add(
        u"MemberCreate"_s, [](AppContext &c, const RouteMatch &r, QWidget *p) { return new MemberCreate(c, r, p); });
    registry.add(u"CompanyInfo"_s, [](AppContext &c, const RouteMatch &, QWidget *p) { return new CompanyInfo(c, p); });
}

} // namespace mercavo
