#pragma once
// The area picker (`AuxPickerArea`): a cascading drop-down over the national
// province / city / district list; only an area without sub-areas completes
// a choice. Its value is the path of area ids from the top. "input" carries
// the path, "change" the area records on it.
#include <QJsonArray>
#include <QStringList>
#include <QWidget>

namespace mercavo {

struct AppContext;
class Cascader;

class AuxPickerArea : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QStringList value READ value WRITE setValue NOTIFY valueChanged USER true)

public:
    explicit AuxPickerArea(AppContext &ctx, QWidget *parent = nullptr);

    QStringList value() const;
    // Sets the path and loads the area list again.
    void setValue(const QStringList &path);
    // The loaded areas whose ids are on `path`, in the order of the list.
    QJsonArray recordsOn(const QStringList &path) const;
    int areaCount() const { return int(m_areas.size()); }
    Cascader *cascader() const { return m_cascader; }
    void load();

Q_SIGNALS:
    void valueChanged(const QStringList &path);
    void input(const QStringList &path);
    void change(const QJsonArray &areas);
    void loaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppContext &m_ctx;
    QJsonArray m_areas;
    Cascader *m_cascader = nullptr;
};

} // namespace mercavo
