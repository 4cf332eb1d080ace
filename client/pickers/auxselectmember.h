#pragma once
// The member picker (`AuxSelectMember`) that chooses a salesman: a clearable
// drop-down over the company's members (a hundred at most), filtered as the
// user types. The members load on focus, or as soon as a value is set, while
// the picker has none. "input" carries the member id, "change" its record.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QWidget>

namespace mercavo {

struct AppContext;
class RemoteSelect;

class AuxSelectMember : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged USER true)

public:
    explicit AuxSelectMember(AppContext &ctx, QWidget *parent = nullptr);

    QString value() const;
    void setValue(const QString &id);
    QJsonObject currentRecord() const;
    void setPlaceholderText(const QString &text);
    RemoteSelect *select() const { return m_select; }
    bool hasMembers() const { return !m_members.isEmpty(); }
    void load();

Q_SIGNALS:
    void valueChanged(const QString &id);
    void input(const QString &id);
    void change(const QJsonObject &member);
    void loaded();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    AppContext &m_ctx;
    QJsonArray m_members;
    bool m_loading = false;
    RemoteSelect *m_select = nullptr;
};

} // namespace mercavo
