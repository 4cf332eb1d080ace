#pragma once
// The property drawer of the goods editor (`GoodsMultiSpecDialog`,
// "规格/属性设置"): up to three properties, each with its ordered values,
// taken from the property dictionary or typed in. Works on a copy of the
// goods' property list and hands the checked list back; 540 px wide, not
// closed by a click outside.
#include "client/nav/appcontext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace mercavo {

class Drawer;

// One property in the drawer (`AuxGoodsPropsBox`): its name with rename and
// delete, its values (click to change, cross to remove) and "添加属性值".
class AuxGoodsPropsBox : public QObject {
    Q_OBJECT
public:
    AuxGoodsPropsBox(const QJsonObject &prop, QWidget *parent);
    QWidget *widget() const { return m_widget; }
    QJsonObject prop() const { return m_prop; }

    void rename(const QString &name);
    void appendValue(const QString &value);
    void changeValue(int index, const QString &value);
    void removeValue(int index);

Q_SIGNALS:
    void changed(const QJsonObject &prop);
    void removeRequested();

private:
    void render();

    QJsonObject m_prop;
    QWidget *m_widget = nullptr; // owned by the parent widget
    QVBoxLayout *m_layout = nullptr;
};

class GoodsMultiSpecDialog : public QObject {
    Q_OBJECT
public:
    GoodsMultiSpecDialog(AppContext &ctx, QWidget *host);
    ~GoodsMultiSpecDialog() override;

    void open(const QJsonArray &props);
    QJsonArray props() const { return m_props; }
    Drawer *drawer() const { return m_drawer; }

    // "选择常用规格/属性": adds a dictionary property unless three are there or
    // one with its code is.
    void addDictionaryProp(const QJsonObject &prop);
    // "添加新规格/属性" after its prompt.
    void addNamedProp(const QString &name);
    void setProp(int index, const QJsonObject &prop);
    void removeProp(int index);
    // "确认提交": the first failed check as an error toast, else submitted().
    void submit();

Q_SIGNALS:
    void submitted(const QJsonArray &props);
    void cancelled();

private:
    void renderDictionary();
    void renderProps();

    AppContext &m_ctx;
    Drawer *m_drawer = nullptr;
    QWidget *m_dictionary = nullptr;
    QWidget *m_custom = nullptr;
    QPushButton *m_addProp = nullptr;
    QJsonArray m_props;
    bool m_submitted = false;
};

} // namespace mercavo
