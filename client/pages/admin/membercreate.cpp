/*
 * Builds the member create and edit page on EditPage, with a basic card, an account card with an
 * optional password, and a rights card of check boxes and area tags. The check boxes are not form
 * fields. Through listBox, each box is tied to one string list member (m_roleIds, m_permissions or
 * m_warehouseIds) and recorded in m_boxes, so fillForms can load the lists from the record and
 * refreshBoxes can re-tick the boxes. Areas live in the parallel lists m_areaIds and m_areaNames,
 * which showAreas draws as removable tags. The roles and warehouses arrive by separate gateway
 * calls after start. savePayload takes record() and replaces the list fields with the page's
 * lists.
 */
#include "client/pages/admin/membercreate.h"

#include "client/kit/cascader.h"
#include "client/kit/choicebox.h"
#include "client/kit/form.h"
#include "client/kit/formrules.h"
#include "client/kit/toast.h"
#include "client/kit/widgetkit.h"
#include "client/nav/appcontext.h"
#include "client/nav/gateway.h"
#include "client/nav/pageutils.h"
#include "client/pagekit/card.h"
#include "client/pagekit/formbinding.h"
#include "common/validation.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

namespace {

// The "管理员" box stores this value in m_roleIds, not in m_permissions.
const QString AdminFlag = u"manage-admin"_s;
const QString RoleListPath = u"/basic/member/role-list"_s;
// Roles and warehouses are laid out in grids. Box i goes to row i / 6, column i % 6, so the eighth
// box (i = 7) lands in row 1, column 1.
constexpr int BoxesPerRow = 6;

QLineEdit *input(const QString &key, const QString &placeholder, int maxLength = 0)
{
    auto *edit = new QLineEdit;
    edit->setObjectName(u"member_"_s + key);
    edit->setPlaceholderText(placeholder);
    edit->setClearButtonEnabled(true);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    return edit;
}

QStringList texts(const QJsonValue &v)
{
    // A non-array value gives an empty list, and non-string elements become empty strings.
    QStringList out;
    for (const QJsonValue &e : v.toArray())
        out.append(e.toString());
    return out;
}

void clearLayout(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

// Only the entries of otherCodes have a description. It is shown after the label, joined with " -
// ".
struct Labelled {
    QString label;
    QString code;
    QString description;
};

const QList<Labelled> &priceCodes()
{
    static const QList<Labelled> all{{u"批发价"_s, u"price"_s, {}}, {u"进货价"_s, u"bid-price"_s, {}},
        {u"最低售价"_s, u"min-price"_s, {}}, {u"成本价"_s, u"cost-price"_s, {}}, {u"零售价"_s, u"market-price"_s, {}}};
    return all;
}

const QList<Labelled> &otherCodes()
{
    static const QList<Labelled> all{
        {u"查看他人单据"_s, u"query-orders-all"_s, u"勾选后，可以查看他人经手的单据"_s},
        {u"审核他人单据"_s, u"approve-orders-all"_s, u"勾选后，可以审核他人经手的单据"_s},
        {u"作废他人单据"_s, u"delete-orders-all"_s, u"勾选后，可以作废他人经手的单据"_s},
        {u"查看他人客户"_s, u"query-store-all"_s,
            u"勾选后，可以查看他人的客户，开单时可以选择关联他人的客户以及关联客户的应收欠款"_s},
    };
    return all;
}

} // namespace

QString MemberCreate::roleNames(const QJsonArray &roles, const QStringList &roleIds)
{
    // The names follow the order of roles, not of roleIds, and ids not found in roles are skipped.
    // For example, roles [A, B, C] with ids [C, A] give "A,C".
    QStringList names;
    for (const QJsonValue &v : roles) {
        const QJsonObject r = v.toObject();
        if (roleIds.contains(r.value(u"_id"_s).toString()))
            names.append(r.value(u"role_name"_s).toString());
    }
    return names.join(u","_s);
}

MemberCreate::MemberCreate(AppContext &ctx, const RouteMatch &route, QWidget *parent)
    : EditPage(ctx, route, parent)
{
    setObjectName(u"MemberCreate"_s);
    m_basic = addCard(u"基本信息"_s, 3, 110);
    QPushButton *reset = addHeaderButton(m_basic, u"重置"_s);
    reset->setObjectName(u"memberReset"_s);
    QPushButton *saveButton = addHeaderButton(m_basic, u"保存信息"_s, u"primary"_s);
    saveButton->setObjectName(u"memberSave"_s);
    connect(reset, &QPushButton::clicked, this, &MemberCreate::resetBasic);
    connect(saveButton, &QPushButton::clicked, this, &EditPage::save);

    // The back end's rules: 2 to 32 characters once trimmed.
    m_basic->addField(u"member_name"_s, u"员工名称"_s, input(u"member_name"_s, u"请填写员工名称"_s, 64),
        {formrules::required(u"请填写员工名称"_s),
            formrules::fromText([](const QString &v) { return rules::nameBetween(v, 2, 32, u"请填写员工名称"_s); })});
    QLineEdit *mobile = input(u"member_mobile"_s, u"请填写员工手机号"_s, 16);
    mobile->setToolTip(u"绑定后，手机号可作为账号登录"_s);
    m_basic->addField(u"member_mobile"_s, u"手机号码"_s, mobile,
        {formrules::required(u"请填写员工手机号"_s),
            formrules::fromText([](const QString &v) { return rules::nameBetween(v, 2, 32, u"请填写员工手机号"_s); })});
    m_basic->addField(u"member_code"_s, u"员工工号"_s, input(u"member_code"_s, u"请填写员工工号"_s, 32));
    // Departments have no source yet: the picker offers nothing and the
    // loaded path is kept.
    auto *department = new Cascader;
    department->setObjectName(u"member_department_ids"_s);
    department->setPlaceholderText(u"选择所属的部门"_s);
    m_basic->addField(u"department_ids"_s, u"所属部门"_s, department);
    m_basic->addField(u"telephone"_s, u"员工职位"_s, input(u"telephone"_s, u"请填写员工职位"_s, 16));
    m_basic->addField(u"email"_s, u"员工邮箱"_s, input(u"email"_s, u"请填邮箱信息"_s, 64));
    auto *state = new ChoiceBox({{u"启用"_s, 1}, {u"停用"_s, 2}}, u"请选择启用状态"_s);
    state->setObjectName(u"member_state"_s);
    m_basic->addField(u"state"_s, u"启用状态"_s, state);
    m_basic->addField(u"remark"_s, u"备注信息"_s, input(u"remark"_s, u"请填写备注信息"_s, 100));

    // The account: a password field shown at once for a new member, behind
    // "重置密码" for one being edited. Left empty, nothing is sent.
    m_account = addCard(u"员工账号"_s, 1, 110);
    auto *password = input(u"password"_s, u"至少 8 个字符"_s, 128);
    password->setEchoMode(QLineEdit::Password);
    // The label depends on isEditing, so the route must already be known when the page is built.
    m_account->addField(u"password"_s, isEditing() ? u"新密码"_s : u"初始密码"_s, password,
        {formrules::fromText(
            [](const QString &v) -> rules::Verdict { return v.isEmpty() ? std::nullopt : rules::newPassword(v); })});
    auto *accountHint = new QLabel(isEditing() ? u"为员工设置新的登录密码，员工用手机号和新密码登录"_s
                                               : u"手机号尚无登录账号时，用手机号和初始密码登录；已有账号的无需填写"_s);
    accountHint->setObjectName(u"accountHint"_s);
    accountHint->setWordWrap(true);
    m_account->addRow(accountHint);
    // When editing, the password field and hint start hidden. "重置密码" reveals both and hides
    // itself, and nothing hides them again.
    if (isEditing()) {
        m_resetPassword = addHeaderButton(m_account, u"重置密码"_s);
        m_resetPassword->setObjectName(u"memberResetPassword"_s);
        m_account->setFieldVisible(u"password"_s, false);
        accountHint->hide();
        connect(m_resetPassword, &QPushButton::clicked, this, [this, accountHint] {
            m_account->setFieldVisible(u"password"_s, true);
            accountHint->show();
            m_resetPassword->hide();
        });
    }

    Form *rights = addCard(u"员工权限"_s, 1, 110);
    // Because the admin flag goes into m_roleIds, a ticked "管理员" box is sent among role_ids.
    m_admin = listBox(u"管理员"_s, AdminFlag, &m_roleIds);
    m_admin->setObjectName(u"memberAdmin"_s);
    rights->addRow(permissionRow(u"管理权限"_s, u"管理员拥有最大权限，相当于创建者权限"_s, m_admin));

    auto *roles = new QWidget;
    auto *rolesLine = new QHBoxLayout(roles);
    rolesLine->setContentsMargins(0, 0, 0, 0);
    m_roleBoxes = new QGridLayout;
    rolesLine->addLayout(m_roleBoxes);
    auto *addRole = new QPushButton(u"添加角色"_s);
    addRole->setObjectName(u"memberAddRole"_s);
    WidgetKit::setButtonType(addRole, u"text"_s);
    // The button leaves for the role list, where roles are created.
    connect(addRole, &QPushButton::clicked, this, [this] { toPage(context(), RoleListPath); });
    rolesLine->addWidget(addRole);
    rolesLine->addStretch(1);
    rights->addRow(permissionRow(u"角色权限"_s, u"角色可在设置菜单下的角色权限配置"_s, roles));

    auto *prices = new QWidget;
    auto *pricesLine = new QHBoxLayout(prices);
    pricesLine->setContentsMargins(0, 0, 0, 0);
    for (const Labelled &p : priceCodes()) {
        QCheckBox *box = listBox(p.label, p.code, &m_permissions);
        box->setObjectName(u"memberCode:"_s + p.code);
        pricesLine->addWidget(box);
    }
    pricesLine->addStretch(1);
    rights->addRow(permissionRow(u"价格权限"_s, u"员工仅可查看有权限的价格"_s, prices));

    auto *stores = new QWidget;
    // The grid stays empty until showWarehouses fills it.
    m_warehouseBoxes = new QGridLayout(stores);
    m_warehouseBoxes->setContentsMargins(0, 0, 0, 0);
    rights->addRow(permissionRow(
        u"仓库权限"_s, u"员工仅可以对有权限的仓库，进行销售、调拨等操作，但无法进行进货、盘点、出入库"_s, stores));

    auto *others = new QWidget;
    auto *othersColumn = new QVBoxLayout(others);
    othersColumn->setContentsMargins(0, 0, 0, 0);
    for (const Labelled &o : otherCodes()) {
        QCheckBox *box = listBox(o.label + u" - "_s + o.description, o.code, &m_permissions);
        box->setObjectName(u"memberCode:"_s + o.code);
        othersColumn->addWidget(box);
    }
    rights->addRow(permissionRow(u"其他权限"_s, u"可以对其他人订单、客户等进行查看关联"_s, others));

    auto *areas = new QWidget;
    auto *areasLine = new QHBoxLayout(areas);
    areasLine->setContentsMargins(0, 0, 0, 0);
    m_areaTags = new QHBoxLayout;
    areasLine->addLayout(m_areaTags);
    m_addArea = new QPushButton(u"添加区域"_s);
    m_addArea->setObjectName(u"memberAddArea"_s);
    m_areaPicker = new Cascader;
    m_areaPicker->setObjectName(u"memberAreaPicker"_s);
    m_areaPicker->setFixedWidth(260);
    m_areaPicker->hide();
    areasLine->addWidget(m_addArea);
    areasLine->addWidget(m_areaPicker);
    areasLine->addStretch(1);
    connect(m_addArea, &QPushButton::clicked, this, [this] {
        m_addArea->hide();
        m_areaPicker->show();
        // All areas are fetched on the first click only. While the options are still empty (no
        // reply yet, or a failed fetch), a later click sends the request again.
        if (!m_areaPicker->options().isEmpty() || !context().gateway)
            return;
        context().gateway->dorvi(u"area/listAreaAll"_s, {}, this, [this](const CallResult &r) {
            if (!r.ok)
                return;
            QList<QVariantMap> rows;
            for (const QJsonValue &v : r.dataArray())
                rows.append(v.toObject().toVariantMap());
            // The flat rows become a tree by _id and parent_id, labelled by name.
            m_areaPicker->setOptions(buildTree(rows, u"_id"_s, u"parent_id"_s, u"name"_s));
        });
    });
    // An empty path is ignored. After a path is handled, the picker is cleared and swapped back
    // for the button, even when addArea refuses a duplicate.
    connect(m_areaPicker, &Cascader::pathChosen, this, [this](const QStringList &ids, const QStringList &labels) {
        if (ids.isEmpty())
            return;
        addArea(ids, labels);
        m_areaPicker->setValue({});
        m_areaPicker->hide();
        m_addArea->show();
    });
    rights->addRow(permissionRow(u"区域权限"_s, u"员工仅可查看有权限的区域下数据"_s, areas));

    // These basic defaults are kept apart for resetBasic. The list fields are added only to the
    // page defaults, so a basic reset leaves the rights untouched.
    m_basicDefaults = {{u"member_name"_s, u""_s}, {u"member_mobile"_s, u""_s}, {u"member_code"_s, u""_s},
        {u"telephone"_s, u""_s}, {u"email"_s, u""_s}, {u"state"_s, 1}, {u"remark"_s, u""_s}};
    QJsonObject defaults = m_basicDefaults;
    defaults.insert(u"department_ids"_s, QJsonArray());
    defaults.insert(u"role_ids"_s, QJsonArray());
    defaults.insert(u"permissions"_s, QJsonArray());
    defaults.insert(u"warehouse_ids"_s, QJsonArray());
    defaults.insert(u"area_ids"_s, QJsonArray());
    defaults.insert(u"area_names"_s, QJsonArray());
    setDefaults(defaults);
    setLoadAction(u"member/getMember"_s, u"memberId"_s);
    setSaveAction(u"member/saveMember"_s);
    setCloseDelay(300);
    start();

    // The role and warehouse replies may arrive before or after the member record. listBox ticks
    // each new box from the list's current contents, and refreshBoxes re-ticks the existing ones
    // after the record loads, so either order shows the right state.
    if (!context().gateway)
        return;
    // Only the first thirty roles and warehouses are offered.
    context().gateway->dorvi(u"member/listRole"_s, {{u"pageSize"_s, 30}}, this, [this](const CallResult &r) {
        if (r.ok)
            showRoles(r.dataArray());
        // The signals are emitted on failure too.
        Q_EMIT rolesLoaded();
    });
    context().gateway->dorvi(u"stock/listWarehouse"_s, {{u"pageSize"_s, 30}}, this, [this](const CallResult &r) {
        if (r.ok)
            showWarehouses(r.dataArray());
        Q_EMIT warehousesLoaded();
    });
}

QWidget *MemberCreate::permissionRow(const QString &label, const QString &hint, QWidget *content)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    // The hint shows only as the label's tooltip, marked with ⓘ.
    auto *name = new QLabel(label + u" ⓘ"_s);
    name->setToolTip(hint);
    name->setFixedWidth(110);
    name->setAlignment(Qt::AlignRight | Qt::AlignTop);
    h->addWidget(name, 0, Qt::AlignTop);
    h->addSpacing(12);
    h->addWidget(content, 1);
    return row;
}

QCheckBox *MemberCreate::listBox(const QString &text, const QString &value, QStringList *list)
{
    auto *box = new QCheckBox(text);
    // The box starts ticked when its value is already in the list. Ticking adds the value once,
    // and unticking removes every copy of it.
    box->setChecked(list->contains(value));
    connect(box, &QCheckBox::toggled, this, [list, value](bool on) {
        if (on && !list->contains(value))
            list->append(value);
        else if (!on)
            list->removeAll(value);
    });
    m_boxes.append({box, {value, list}}); // boxes live as long as the page
    return box;
}

void MemberCreate::showRoles(const QJsonArray &roles)
{
    // The roles are kept so that savePayload can turn the chosen ids into names.
    m_roles = roles;
    int i = 0;
    for (const QJsonValue &v : roles) {
        const QJsonObject r = v.toObject();
        const QString id = r.value(u"_id"_s).toString();
        QCheckBox *box = listBox(r.value(u"role_name"_s).toString(), id, &m_roleIds);
        box->setObjectName(u"memberRole:"_s + id);
        m_roleBoxes->addWidget(box, i / BoxesPerRow, i % BoxesPerRow);
        ++i;
    }
}

void MemberCreate::showWarehouses(const QJsonArray &warehouses)
{
    int i = 0;
    for (const QJsonValue &v : warehouses) {
        const QJsonObject w = v.toObject();
        const QString id = w.value(u"_id"_s).toString();
        QCheckBox *box = listBox(w.value(u"name"_s).toString(), id, &m_warehouseIds);
        box->setObjectName(u"memberWarehouse:"_s + id);
        m_warehouseBoxes->addWidget(box, i / BoxesPerRow, i % BoxesPerRow);
        ++i;
    }
    // The stretch on the column after the last box keeps the boxes packed to the left.
    m_warehouseBoxes->setColumnStretch(BoxesPerRow, 1);
}

void MemberCreate::showAreas()
{
    clearLayout(m_areaTags);
    for (int i = 0; i < m_areaNames.size(); ++i) {
        auto *tag = new QPushButton(m_areaNames.at(i) + u"  ✕"_s);
        tag->setObjectName(u"memberAreaTag"_s);
        tag->setToolTip(u"移除"_s);
        // Each tag captures its index. showAreas rebuilds every tag after each change, so the
        // indices stay in step with the two lists.
        connect(tag, &QPushButton::clicked, this, [this, i] { removeArea(i); });
        m_areaTags->addWidget(tag);
    }
}

bool MemberCreate::addArea(const QStringList &ids, const QStringList &labels)
{
    // Only the last id, the chosen leaf, is stored and checked for duplicates. The shown name is
    // the full path, so labels [X, Y] become "X / Y". The caller makes sure ids is not empty.
    const QString last = ids.last();
    if (m_areaIds.contains(last)) {
        Toast::error(context().window, u"区域已存在"_s);
        return false;
    }
    m_areaIds.append(last);
    m_areaNames.append(labels.join(u" / "_s));
    showAreas();
    return true;
}

void MemberCreate::removeArea(int index)
{
    // An index outside the lists is ignored.
    if (index < 0 || index >= m_areaIds.size())
        return;
    m_areaIds.removeAt(index);
    m_areaNames.removeAt(index);
    showAreas();
}

void MemberCreate::refreshBoxes()
{
    for (const auto &[box, target] : std::as_const(m_boxes)) {
        // The blocker stops toggled from firing, which would otherwise write back into the list
        // this loop is reading.
        const QSignalBlocker block(box);
        box->setChecked(target.second->contains(target.first));
    }
}

void MemberCreate::fillForms(const QJsonObject &record)
{
    // After the base class fills the form fields, the lists are replaced from the record, and a
    // missing key gives an empty list.
    EditPage::fillForms(record);
    m_roleIds = texts(record.value(u"role_ids"_s));
    m_permissions = texts(record.value(u"permissions"_s));
    m_warehouseIds = texts(record.value(u"warehouse_ids"_s));
    m_areaIds = texts(record.value(u"area_ids"_s));
    m_areaNames = texts(record.value(u"area_names"_s));
    refreshBoxes();
    showAreas();
    // The creator stays an enabled administrator.
    const bool creator = record.value(u"is_creator"_s).toBool();
    // For the creator, the admin box and the state field are disabled, so they cannot be changed
    // from here.
    m_admin->setEnabled(!creator);
    m_basic->editor(u"state"_s)->setEnabled(!creator);
}

void MemberCreate::resetBasic()
{
    // Only the basic card is reset. The password and the rights stay as they are.
    formbinding::fill(*m_basic, m_basicDefaults);
    m_basic->clearValidate();
}

QJsonObject MemberCreate::savePayload() const
{
    QJsonObject out = record();
    // These three keys are removed from the record. The password is put back only when one was
    // typed.
    out.remove(u"password"_s);
    out.remove(u"is_creator"_s);
    out.remove(u"has_account"_s);
    const QString password = m_account->value(u"password"_s).toString();
    if (!password.isEmpty())
        out.insert(u"password"_s, password);
    out.insert(u"role_ids"_s, QJsonArray::fromStringList(m_roleIds));
    // role_name is sent only when some id is chosen. The admin flag is not among the listed roles,
    // so it adds no name.
    if (!m_roleIds.isEmpty())
        out.insert(u"role_name"_s, roleNames(m_roles, m_roleIds));
    out.insert(u"permissions"_s, QJsonArray::fromStringList(m_permissions));
    out.insert(u"warehouse_ids"_s, QJsonArray::fromStringList(m_warehouseIds));
    out.insert(u"area_ids"_s, QJsonArray::fromStringList(m_areaIds));
    out.insert(u"area_names"_s, QJsonArray::fromStringList(m_areaNames));
    return out;
}

} // namespace mercavo
