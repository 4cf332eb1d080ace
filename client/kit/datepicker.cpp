/*
 * Two calendar drop-down inputs that share makePopup() and placePopup(). DatePicker keeps one
 * QDate in a read-only line edit. Pressing the edit opens the calendar, and a click there picks
 * the date and closes it. DateRangePicker collects a period in two picks. The first is held in
 * m_pendingStart and highlighted. The second closes the popup, and setRange() puts the two ends in
 * order. An optional shortcut list beside the calendar sets both ends at once. Each class sends a
 * *Changed signal only when its value changes, and a *Chosen signal for every user pick or clear.
 */
#include "client/kit/datepicker.h"

#include "client/kit/palette.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDateTime>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStyle>
#include <QTextCharFormat>
#include <QTimeZone>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

qint64 localMidnightMs(const QDate &date)
{
    // startOfDay copes with days whose midnight is skipped by a clock change.
    return date.startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
}

namespace {

QFrame *makePopup(QWidget *owner, QCalendarWidget **calendar)
{
    // An owner-parented Qt::Popup frame that closes when the user clicks outside it. The caller
    // adds its own layout and gets the calendar back through the out parameter.
    auto *popup = new QFrame(owner, Qt::Popup);
    popup->setObjectName(u"pickerPopup"_s);
    popup->setFrameShape(QFrame::StyledPanel);
    *calendar = new QCalendarWidget(popup);
    (*calendar)->setObjectName(u"calendar"_s);
    (*calendar)->setGridVisible(false);
    (*calendar)->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    (*calendar)->setFirstDayOfWeek(Qt::Monday);
    return popup;
}

void placePopup(QWidget *owner, QFrame *popup)
{
    popup->adjustSize();
    // Sized to its contents, then shown 2 px below the owner's bottom edge in global coordinates.
    popup->move(owner->mapToGlobal(QPoint(0, owner->height() + 2)));
    popup->show();
}

} // namespace

DatePicker::DatePicker(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"datePicker"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(u"dateInput"_s);
    // Read-only, so the text comes only from refreshText(); the date cannot be typed.
    m_edit->setReadOnly(true);
    m_edit->setPlaceholderText(u"选择日期"_s);
    m_edit->installEventFilter(this);
    layout->addWidget(m_edit);
    setFocusProxy(m_edit);
    // A trailing clear button, visible only while a date is set. It picks a null date, which sends
    // dateChosen with an invalid QDate.
    m_clear = m_edit->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton), QLineEdit::TrailingPosition);
    m_clear->setObjectName(u"clearAction"_s);
    m_clear->setVisible(false);
    connect(m_clear, &QAction::triggered, this, [this] { pick(QDate()); });

    m_popup = makePopup(this, &m_calendar);
    auto *popupLayout = new QHBoxLayout(m_popup);
    popupLayout->setContentsMargins(4, 4, 4, 4);
    popupLayout->addWidget(m_calendar);
    connect(m_calendar, &QCalendarWidget::clicked, this, &DatePicker::pick);
    // A double click also reports activated(); only the first pick counts.
    connect(m_calendar, &QCalendarWidget::activated, this, [this](const QDate &date) {
        if (m_popup->isVisible())
            pick(date);
    });
}

void DatePicker::setDate(const QDate &date)
{
    // Setting the same date again, including null over null, sends no signal.
    if (date == m_date)
        return;
    m_date = date;
    refreshText();
    Q_EMIT dateChanged(m_date);
}

void DatePicker::setPlaceholderText(const QString &text)
{
    m_edit->setPlaceholderText(text);
}

void DatePicker::setDisplayFormat(const QString &format)
{
    m_format = format;
    // The shown date is reformatted at once, for example with "dd/MM/yyyy".
    refreshText();
}

void DatePicker::showPopup()
{
    // The calendar opens on the chosen date, or on today when none is set.
    m_calendar->setSelectedDate(m_date.isValid() ? m_date : QDate::currentDate());
    placePopup(this, m_popup);
}

bool DatePicker::eventFilter(QObject *watched, QEvent *event)
{
    // A press on a disabled picker opens nothing. The event is still passed on, so the edit
    // handles the press as usual.
    if (watched == m_edit && event->type() == QEvent::MouseButtonPress && isEnabled())
        showPopup();
    return QWidget::eventFilter(watched, event);
}

void DatePicker::pick(const QDate &date)
{
    // The popup is hidden before the signals, so handlers see it closed. dateChosen follows even
    // when the date did not change.
    m_popup->hide();
    setDate(date);
    Q_EMIT dateChosen(date);
}

void DatePicker::refreshText()
{
    m_edit->setText(m_date.isValid() ? m_date.toString(m_format) : QString());
    // The clear button is shown only while there is something to clear.
    m_clear->setVisible(m_date.isValid());
}

DateRangePicker::DateRangePicker(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"dateRangePicker"_s);
    // Looks like one input holding two: the frame carries the border.
    auto *frame = new QFrame(this);
    frame->setObjectName(u"dateRangeFrame"_s);
    setThemedStyleSheet(frame,
        u"QFrame#dateRangeFrame { background: @surface; border: 1px solid @borderBase;"
        " border-radius: 4px; }"
        " QFrame#dateRangeFrame QLineEdit { border: none; background: transparent; }"_s);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto *layout = new QHBoxLayout(frame);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(0);
    m_startEdit = new QLineEdit(frame);
    m_startEdit->setObjectName(u"rangeStart"_s);
    m_endEdit = new QLineEdit(frame);
    m_endEdit->setObjectName(u"rangeEnd"_s);
    auto *separator = new QLabel(u" - "_s, frame);
    separator->setObjectName(u"rangeSeparator"_s);
    // Both edits are read-only. A press on either one opens the same popup.
    for (QLineEdit *edit : {m_startEdit, m_endEdit}) {
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignCenter);
        edit->installEventFilter(this);
    }
    layout->addWidget(m_startEdit, 1);
    layout->addWidget(separator);
    layout->addWidget(m_endEdit, 1);
    setPlaceholders(u"开始日期"_s, u"结束日期"_s);
    setFocusProxy(m_startEdit);

    // Clearing also drops a half-chosen period, so the next pick starts a new one.
    m_clear = m_endEdit->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton), QLineEdit::TrailingPosition);
    m_clear->setObjectName(u"clearAction"_s);
    m_clear->setVisible(false);
    connect(m_clear, &QAction::triggered, this, [this] {
        m_pendingStart = QDate();
        choose(QDate(), QDate());
    });

    m_popup = makePopup(this, &m_calendar);
    auto *popupLayout = new QHBoxLayout(m_popup);
    popupLayout->setContentsMargins(4, 4, 4, 4);
    m_shortcuts = new QListWidget(m_popup);
    m_shortcuts->setObjectName(u"rangeShortcuts"_s);
    m_shortcuts->setFixedWidth(110);
    m_shortcuts->setFrameShape(QFrame::NoFrame);
    // Stays hidden until the first addShortcut().
    m_shortcuts->hide();
    popupLayout->addWidget(m_shortcuts);
    popupLayout->addWidget(m_calendar);
    connect(m_calendar, &QCalendarWidget::clicked, this, &DateRangePicker::pick);
    connect(m_calendar, &QCalendarWidget::activated, this, [this](const QDate &date) {
        if (m_popup->isVisible())
            pick(date);
    });
    connect(m_shortcuts, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        const int row = m_shortcuts->row(item);
        // Rows and m_periods are appended together in addShortcut(), so a row number indexes its
        // function. The function runs at click time, so the period is computed then.
        if (row < 0 || row >= m_periods.size())
            return;
        const auto [start, end] = m_periods.at(row)();
        // The pending first pick is dropped so that it cannot pair with a later click.
        m_pendingStart = QDate();
        m_popup->hide();
        choose(start, end);
    });
}

void DateRangePicker::setRange(const QDate &start, const QDate &end)
{
    QDate a = start;
    QDate b = end;
    // If either end is invalid, both become null, so isEmpty(), which checks only m_start, also
    // means m_end is null. Reversed ends are swapped: 10 → 3 becomes 3 → 10.
    if (!a.isValid() || !b.isValid())
        a = b = QDate();
    else if (b < a)
        std::swap(a, b);
    if (a == m_start && b == m_end)
        return;
    m_start = a;
    m_end = b;
    refreshText();
    Q_EMIT rangeChanged();
}

QVariantList DateRangePicker::range() const
{
    if (isEmpty())
        return {};
    return {m_start, m_end};
}

void DateRangePicker::setRange(const QVariantList &range)
{
    // Any list that does not hold exactly two items clears the range. So does a list with an item
    // that toDate() cannot turn into a valid date.
    if (range.size() == 2)
        setRange(range.at(0).toDate(), range.at(1).toDate());
    else
        setRange(QDate(), QDate());
}

void DateRangePicker::clear()
{
    setRange(QDate(), QDate());
}

std::optional<qint64> DateRangePicker::startDayMs() const
{
    // Empty gives nullopt rather than a time, so callers can tell "no filter" from a real day.
    if (isEmpty())
        return std::nullopt;
    return localMidnightMs(m_start);
}

std::optional<qint64> DateRangePicker::endDayMs() const
{
    if (isEmpty())
        return std::nullopt;
    return localMidnightMs(m_end);
}

void DateRangePicker::addShortcut(const QString &text, Shortcut period)
{
    // The function and its list row are appended in step; the list is shown from then on.
    m_periods.append(std::move(period));
    m_shortcuts->addItem(text);
    m_shortcuts->show();
}

void DateRangePicker::setPlaceholders(const QString &start, const QString &end)
{
    m_startEdit->setPlaceholderText(start);
    m_endEdit->setPlaceholderText(end);
}

void DateRangePicker::setSeparator(const QString &separator)
{
    // The separator label has no member pointer, so it is found by its object name.
    if (auto *label = findChild<QLabel *>(u"rangeSeparator"_s))
        label->setText(separator);
}

void DateRangePicker::showPopup()
{
    // Each opening starts a fresh period. Passing a null date to setDateTextFormat() removes every
    // date highlight left by an earlier first pick.
    m_pendingStart = QDate();
    m_calendar->setDateTextFormat(QDate(), QTextCharFormat());
    m_calendar->setSelectedDate(isEmpty() ? QDate::currentDate() : m_start);
    placePopup(this, m_popup);
}

bool DateRangePicker::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == m_startEdit || watched == m_endEdit) && event->type() == QEvent::MouseButtonPress && isEnabled())
        showPopup();
    return QWidget::eventFilter(watched, event);
}

void DateRangePicker::pick(const QDate &date)
{
    // First pick: the date is stored and highlighted in the primary colour, and the popup stays
    // open for the second pick.
    if (!m_pendingStart.isValid()) {
        m_pendingStart = date;
        QTextCharFormat marked;
        marked.setBackground(Palette::current().color(ColorRole::Primary));
        marked.setForeground(Palette::current().color(ColorRole::TextOnColor));
        m_calendar->setDateTextFormat(date, marked);
        return;
    }
    // Second pick: the two dates may come in either order, because setRange() swaps them. The
    // highlight is removed before the popup closes.
    const QDate first = m_pendingStart;
    m_pendingStart = QDate();
    m_calendar->setDateTextFormat(QDate(), QTextCharFormat());
    m_popup->hide();
    choose(first, date);
}

void DateRangePicker::choose(const QDate &start, const QDate &end)
{
    setRange(start, end);
    // Sent with the normalised ends even when setRange() found nothing changed.
    Q_EMIT rangeChosen(m_start, m_end);
}

void DateRangePicker::refreshText()
{
    m_startEdit->setText(isEmpty() ? QString() : m_start.toString(u"yyyy-MM-dd"_s));
    m_endEdit->setText(isEmpty() ? QString() : m_end.toString(u"yyyy-MM-dd"_s));
    // The clear button is shown only while a range is set.
    m_clear->setVisible(!isEmpty());
}

} // namespace mercavo
