// Renders the widget kit to PNG files so its look can be checked by eye:
//   QT_QPA_PLATFORM=offscreen widget_gallery OUTPUT_DIR
#include "client/kit/cascader.h"
#include "client/kit/colorpicker.h"
#include "client/kit/datepicker.h"
#include "client/kit/dragtree.h"
#include "client/kit/drawer.h"
#include "client/kit/form.h"
#include "client/kit/messagebox.h"
#include "client/kit/pagination.h"
#include "client/kit/remoteselect.h"
#include "client/kit/toast.h"
#include "client/kit/widgetkit.h"

#include <QApplication>
#include <QDir>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace mercavo;
using namespace Qt::Literals::StringLiterals;

namespace {

// grab() paints the widget and its children into a pixmap, which is written as dir/name.png.
void save(QWidget *w, const QString &dir, const QString &name)
{
    w->grab().save(dir + u"/"_s + name + u".png"_s);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Set application-wide so every kit widget below is drawn with the kit's style sheet.
    app.setStyleSheet(WidgetKit::styleSheet());
    // Output goes to the first argument, or to the current directory when none is given. mkpath
    // creates any missing parents.
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"."_s;
    QDir().mkpath(dir);

    QWidget window;
    window.resize(900, 640);
    auto *layout = new QVBoxLayout(&window);

    auto *buttons = new QHBoxLayout;
    // Each pair is a button's text and a kit button type. The empty type leaves the first button
    // as a plain default.
    for (const auto &[text, type] : {std::pair{u"默认"_s, QString()}, {u"查 询"_s, u"primary"_s},
                                     {u"删除"_s, u"danger"_s}, {u"编辑"_s, u"text"_s}}) {
        auto *b = new QPushButton(text);
        if (!type.isEmpty())
            WidgetKit::setButtonType(b, type);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    layout->addLayout(buttons);

    auto *form = new Form;
    form->setColumns(2);
    auto *name = new QLineEdit;
    name->setPlaceholderText(u"请填写客户名称"_s);
    // The name field is left empty and has a required rule, so validate() below puts a message
    // under it for the shot.
    form->addField(u"name"_s, u"客户名称"_s, name,
                   {formrules::required(u"请填写客户名称"_s),
                    formrules::length(2, 32, u"长度在 2 到 32 个字符"_s)});
    auto *store = new RemoteSelect;
    store->setPlaceholderText(u"输入客户名称/联系人/电话查询"_s);
    form->addField(u"store"_s, u"选择客户"_s, store);
    auto *area = new Cascader;
    area->setPlaceholderText(u"选择查询区域"_s);
    // One province with one city. setValue selects both levels by their ids.
    area->setOptions({{u"zj"_s, u"浙江"_s, {{u"hz"_s, u"杭州"_s, {}, {}}}, {}}});
    area->setValue({u"zj"_s, u"hz"_s});
    form->addField(u"area"_s, u"所属区域"_s, area);
    auto *range = new DateRangePicker;
    range->setFixedWidth(300);
    form->addField(u"range"_s, u"下单时间"_s, range);
    auto *day = new DatePicker;
    day->setDate(QDate(2026, 3, 1));
    form->addField(u"day"_s, u"日期"_s, day);
    auto *color = new ColorPicker;
    form->addField(u"color"_s, u"主题颜色"_s, color);
    layout->addWidget(form);

    auto *tree = new DragTree;
    tree->setNodes({{u"a"_s, u"饮料"_s, {{u"a1"_s, u"碳酸饮料"_s, {}, {}}, {u"a2"_s, u"果汁"_s, {}, {}}}, {}},
                    {u"b"_s, u"零食"_s, {}, {}}});
    tree->expandAll();
    tree->setFixedHeight(120);
    layout->addWidget(tree);

    auto *pager = new Pagination;
    pager->setParts({Pagination::Part::Total, Pagination::Part::Sizes, Pagination::Part::Prev,
                     Pagination::Part::Pager, Pagination::Part::Next, Pagination::Part::Jumper});
    // With 256 items and page 9, the pager's numbered part is drawn away from its start.
    pager->setTotal(256);
    pager->setCurrentPage(9);
    layout->addWidget(pager);
    layout->addStretch(1);

    window.show();
    // Called after show() so the validation message is laid out before the grab.
    form->validate();
    Toast::success(&window, u"保存成功"_s, 0);
    Toast::error(&window, u"仅支持在同一级调整顺序"_s, 0);
    Toast::warning(&window, u"请选择单位及规格"_s, 0);
    // Lets pending layout and paint events run so the grab shows the toasts and the form messages.
    QApplication::processEvents();
    save(&window, dir, u"kit"_s);

    auto *drawer = new Drawer(&window, u"属性设置"_s);
    // Animation is off so the drawer is fully open at the moment it is grabbed.
    drawer->setAnimated(false);
    auto *cancel = new QPushButton(u"取消"_s);
    auto *submit = new QPushButton(u"确认提交"_s);
    WidgetKit::setButtonType(submit, u"primary"_s);
    drawer->addHeaderWidget(cancel);
    drawer->addHeaderWidget(submit);
    drawer->setBody(new QLabel(u"属性名"_s));
    drawer->open();
    QApplication::processEvents();
    save(&window, dir, u"drawer"_s);
    drawer->close();

    // The boxes are grabbed on their own rather than through the main window.
    ConfirmBox box(&window, u"确定要删除该客户？"_s);
    box.show();
    QApplication::processEvents();
    save(&box, dir, u"confirm"_s);

    PromptBox::Options options;
    options.title = u"新增规格/属性"_s;
    options.placeholder = u"请填写属性名称"_s;
    options.validator = [](const QString &t) -> std::optional<QString> {
        return t.isEmpty() ? std::optional<QString>(u"属性名称不能为空"_s) : std::nullopt;
    };
    PromptBox prompt(&window, options);
    prompt.show();
    // The input is still empty when accept() is called, a text that the validator refuses.
    prompt.accept();
    QApplication::processEvents();
    save(&prompt, dir, u"prompt"_s);

    area->showPopup();
    QApplication::processEvents();
    // Popups are separate windows, so each one is grabbed through its own widget after showPopup.
    save(area->popup(), dir, u"cascader"_s);
    area->hidePopup();
    range->addShortcut(u"最近一周"_s, [] { return std::pair{QDate(2026, 2, 22), QDate(2026, 3, 1)}; });
    range->showPopup();
    QApplication::processEvents();
    // The date-range popup is found by its object name.
    save(range->findChild<QFrame *>(u"pickerPopup"_s), dir, u"daterange"_s);
    color->showPopup();
    QApplication::processEvents();
    save(color->popup(), dir, u"color"_s);
    return 0;
}
