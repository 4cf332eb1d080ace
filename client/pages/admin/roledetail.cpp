/*
 * Builds the role permission page and keeps it in step with one list of held codes, `m_held`. The
 * constructor builds a table from the permission catalogue with one row per module. It records
 * each module and menu box, with the codes it covers, in `m_groups`, and each labelled code box in
 * `m_codes`. It then asks the gateway for the role. Every click, preset or load goes through
 * setHeld, which replaces the list and calls refresh to set every box from it. The boxes therefore
 * follow the list rather than their own clicks. save sends the list and closes the page shortly
 * after a success.
 */
#include "client/pages/admin/roledetail.h"

#include "client/kit/palette.h"
#include "client/kit/toast.h"
#include "client/kit/widgetkit.h"
#include "client/nav/appcontext.h"
#include "client/nav/gateway.h"
#include "client/nav/pageutils.h"
#include "client/nav/router.h"
#include "client/pagekit/card.h"
#include "client/pages/admin/rolepermissions.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

// A bordered cell of the permission table.
QFrame *cell(QWidget *parent)
{
    auto *f = new QFrame(parent);
    f->setObjectName(u"permissionCell"_s);
    f->setFrameShape(QFrame::Box);
    f->setFrameShadow(QFrame::Plain);
    return f;
}

} // namespace

RoleDetail::RoleDetail(AppContext &ctx, const RouteMatch &route, QWidget *parent)
    : QWidget(parent)
    , m_ctx(ctx)
    , m_roleId(route.params.value(u"roleId"_s))
{
    setObjectName(u"RoleDetail"_s);
    setThemedStyleSheet(this, pagekit::pageStyleSheet());
    auto *outer = new QVBoxLayout(this);
    auto *card = new Card(u"角色权限配置"_s, this);
    // Kept so the title can show the role name once the role loads.
    m_title = card->titleLabel();
    outer->addWidget(card);

    auto *presets = new QPushButton(u"一键自动设置"_s, card);
    presets->setObjectName(u"presetButton"_s);
    auto *menu = new QMenu(presets);
    const auto &all = rolepermissions::presets();
    for (int i = 0; i < all.size(); ++i)
        menu->addAction(all.at(i).label, this, [this, i] { applyPreset(i); });
    presets->setMenu(menu);
    auto *cancel = new QPushButton(u"取消"_s, card);
    cancel->setObjectName(u"cancelButton"_s);
    auto *saveButton = new QPushButton(u"保存"_s, card);
    saveButton->setObjectName(u"saveButton"_s);
    WidgetKit::setButtonType(saveButton, u"primary"_s);
    card->headerLayout()->addWidget(presets);
    card->headerLayout()->addWidget(cancel);
    card->headerLayout()->addWidget(saveButton);
    // Cancel closes the page without sending anything, so unsaved changes are dropped.
    connect(cancel, &QPushButton::clicked, this, [this] { closePage(m_ctx); });
    connect(saveButton, &QPushButton::clicked, this, &RoleDetail::save);

    auto *body = new QWidget(card);
    buildTable(body);
    card->bodyLayout()->addWidget(body);
    outer->addStretch(1);
    // Sets every box from the empty list before the role arrives, so all start unchecked.
    refresh();

    // Without a gateway the table stays empty of codes and loaded is never emitted.
    if (!m_ctx.gateway)
        return;
    m_ctx.gateway->dorvi(u"member/getRole"_s, {{u"roleId"_s, m_roleId}}, this, [this](const CallResult &r) {
        if (r.ok) {
            const QJsonObject role = r.dataObject();
            m_title->setText(u"角色权限配置（"_s + role.value(u"role_name"_s).toString() + u"）"_s);
            QStringList held;
            for (const QJsonValue &v : role.value(u"permission"_s).toArray())
                held.append(v.toString());
            // On a failed read the list stays empty. loaded reports the outcome in either case.
            setHeld(held);
        }
        Q_EMIT loaded(r.ok);
    });
}

void RoleDetail::buildTable(QWidget *body)
{
    auto *grid = new QGridLayout(body);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *head1 = cell(body);
    auto *head2 = cell(body);
    (new QHBoxLayout(head1))->addWidget(new QLabel(u"一级"_s));
    (new QHBoxLayout(head2))->addWidget(new QLabel(u"二级"_s));
    head1->setFixedWidth(150);
    grid->addWidget(head1, 0, 0);
    grid->addWidget(head2, 0, 1);
    // Grid row 0 holds the two headers, so module rows start at 1.
    int row = 1;
    for (const catalogue::PermissionModule &module : catalogue::modules()) {
        auto *left = cell(body);
        left->setFixedWidth(150);
        auto *moduleBox = new QCheckBox(module.name, left);
        moduleBox->setObjectName(u"module:"_s + module.module);
        (new QVBoxLayout(left))->addWidget(moduleBox, 0, Qt::AlignTop);
        const QStringList moduleCodes = rolepermissions::moduleCodes(module);
        // The module box stands for every code of all its menus, each code once. Its check state
        // therefore reflects the whole row.
        m_groups.append({moduleBox, moduleCodes});
        connect(moduleBox, &QCheckBox::clicked, this,
            [this, moduleCodes] { setHeld(rolepermissions::toggleGroup(moduleCodes, m_held)); });

        auto *right = cell(body);
        auto *menus = new QVBoxLayout(right);
        menus->setSpacing(0);
        menus->setContentsMargins(0, 0, 0, 0);
        for (const catalogue::PermissionMenu *m : catalogue::menusOf(module)) {
            auto *line = new QWidget(right);
            auto *h = new QHBoxLayout(line);
            h->setContentsMargins(8, 4, 8, 4);
            auto *menuBox = new QCheckBox(m->name, line);
            menuBox->setObjectName(u"menu:"_s + m->menuId);
            menuBox->setFixedWidth(200);
            h->addWidget(menuBox);
            const QStringList menuCodes = m->permission;
            m_groups.append({menuBox, menuCodes});
            connect(menuBox, &QCheckBox::clicked, this,
                [this, menuCodes] { setHeld(rolepermissions::toggleGroup(menuCodes, m_held)); });
            for (const QString &code : m->permission) {
                const catalogue::PermissionFunction *fn = catalogue::findFunction(code);
                // Codes with no catalogue function get no box of their own. They still count
                // toward their menu and module boxes.
                if (!fn)
                    continue;
                auto *codeBox = new QCheckBox(fn->name, line);
                codeBox->setObjectName(u"code:"_s + code);
                h->addWidget(codeBox);
                m_codes.append({codeBox, code});
                connect(codeBox, &QCheckBox::clicked, this,
                    [this, code](bool on) { setHeld(rolepermissions::setCode(code, on, m_held)); });
            }
            h->addStretch(1);
            menus->addWidget(line);
        }
        grid->addWidget(left, row, 0);
        grid->addWidget(right, row, 1);
        ++row;
    }
    grid->setColumnStretch(1, 1);
}

void RoleDetail::setHeld(const QStringList &held)
{
    m_held = held;
    refresh();
}

void RoleDetail::refresh()
{
    for (const GroupBox &g : std::as_const(m_groups)) {
        // For example, codes {a,b} with only a held gives Partial, shown half-checked. Nothing
        // held, or an empty group, gives Unchecked.
        const auto s = rolepermissions::stateOf(g.codes, m_held);
        g.box->setCheckState(s == rolepermissions::GroupState::All ? Qt::Checked
                : s == rolepermissions::GroupState::Partial        ? Qt::PartiallyChecked
                                                                   : Qt::Unchecked);
    }
    for (const CodeBox &c : std::as_const(m_codes))
        c.box->setChecked(m_held.contains(c.code));
}

void RoleDetail::applyPreset(int index)
{
    const auto &all = rolepermissions::presets();
    // An out-of-range index does nothing and shows no toast.
    if (index < 0 || index >= all.size())
        return;
    // The preset replaces the whole list; codes held before are not kept.
    setHeld(all.at(index).codes);
    Toast::success(m_ctx.window, u"自动设置完成"_s);
}

void RoleDetail::save()
{
    // m_busy stops a second click from sending another save while one is pending.
    if (m_busy || !m_ctx.gateway)
        return;
    m_busy = true;
    QPointer<RoleDetail> self(this);
    m_ctx.gateway->dorvi(u"member/saveRolePermission"_s,
        {{u"roleId"_s, m_roleId}, {u"permission"_s, QJsonArray::fromStringList(m_held)}}, this,
        [self](const CallResult &r) {
            // The flag is cleared before the result is checked, so a failed save can be retried.
            self->m_busy = false;
            Q_EMIT self->saved(r.ok);
            if (!r.ok)
                return;
            Toast::success(self->m_ctx.window, u"保存成功"_s);
            AppContext *ctx = &self->m_ctx;
            // Closes the page 300 ms after the toast. The timer is bound to the page, so it does
            // not fire if the page is destroyed first.
            QTimer::singleShot(300, self, [ctx] { closePage(*ctx); });
        });
}

} // namespace mercavo
