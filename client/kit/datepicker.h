#pragma once

#include <QDate>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QAction;
class QCalendarWidget;
class QFrame;
class QLineEdit;
class QListWidget;

namespace mercavo {

// Milliseconds since the epoch of the local midnight that begins `date`.
qint64 localMidnightMs(const QDate &date);

// One date, chosen from a calendar drop-down; clearable. Shown "yyyy-MM-dd".
class DatePicker : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QDate date READ date WRITE setDate NOTIFY dateChanged USER true)

public:
    explicit DatePicker(QWidget *parent = nullptr);

    QDate date() const { return m_date; }
    void setDate(const QDate &date);
    void setPlaceholderText(const QString &text);
    void setDisplayFormat(const QString &format);

    void showPopup();
    QCalendarWidget *calendar() const { return m_calendar; }
    QLineEdit *lineEdit() const { return m_edit; }

Q_SIGNALS:
    void dateChanged(const QDate &date);
    // The user picked a date, or cleared it (null date).
    void dateChosen(const QDate &date);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pick(const QDate &date);
    void refreshText();

    QDate m_date;
    QString m_format = QStringLiteral("yyyy-MM-dd");
    QLineEdit *m_edit = nullptr;
    QAction *m_clear = nullptr;
    QFrame *m_popup = nullptr;
    QCalendarWidget *m_calendar = nullptr;
};

// A period of whole days: the first pick in the calendar is one end, the
// second the other (in either order); shortcuts on the left set both at once.
// Shown as start " - " end with the placeholders "开始日期" and "结束日期".
class DateRangePicker : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QVariantList range READ range WRITE setRange NOTIFY rangeChanged USER true)

public:
    using Shortcut = std::function<std::pair<QDate, QDate>()>;

    explicit DateRangePicker(QWidget *parent = nullptr);

    QDate start() const { return m_start; }
    QDate end() const { return m_end; }
    bool isEmpty() const { return !m_start.isValid(); }
    void setRange(const QDate &start, const QDate &end);
    // Two dates, or an empty list when nothing is chosen.
    QVariantList range() const;
    void setRange(const QVariantList &range);
    void clear();

    // Local midnight beginning the first / the last chosen day.
    std::optional<qint64> startDayMs() const;
    std::optional<qint64> endDayMs() const;

    void addShortcut(const QString &text, Shortcut period);
    void setPlaceholders(const QString &start, const QString &end);
    void setSeparator(const QString &separator);

    void showPopup();
    QCalendarWidget *calendar() const { return m_calendar; }
    QListWidget *shortcuts() const { return m_shortcuts; }

Q_SIGNALS:
    void rangeChanged();
    // The user completed a period (both dates) or cleared it (null dates).
    void rangeChosen(const QDate &start, const QDate &end);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pick(const QDate &date);
    void choose(const QDate &start, const QDate &end);
    void refreshText();

    QDate m_start;
    QDate m_end;
    QDate m_pendingStart; // first pick of a period still being chosen
    QList<Shortcut> m_periods;

    QLineEdit *m_startEdit = nullptr;
    QLineEdit *m_endEdit = nullptr;
    QAction *m_clear = nullptr;
    QFrame *m_popup = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    QListWidget *m_shortcuts = nullptr;
};

} // namespace mercavo
