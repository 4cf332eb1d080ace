/*
 * Implements the drop-down that gets its options from a caller-supplied search function. Typing
 * restarts a single-shot timer, and its timeout passes the last typed text to search(). The reply
 * replaces m_options, fillModel() rebuilds the completer's model in the same order, and the popup
 * opens if the field still has focus. A chosen popup row is looked up by index in m_options.
 * m_sent and m_answered number the searches so that late replies are dropped. showLabel() keeps
 * the edit's text and the clear button in step with m_value after every change of options or
 * value.
 */
#include "remoteselect.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCompleter>
#include <QEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

RemoteSelect::RemoteSelect(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"remoteSelect"_s);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(u"remoteSelectInput"_s);
    layout->addWidget(m_edit);
    setFocusProxy(m_edit);

    // showLabel() shows this action only while a value is set.
    m_clear = m_edit->addAction(style()->standardIcon(QStyle::SP_LineEditClearButton),
                                QLineEdit::TrailingPosition);
    m_clear->setObjectName(u"clearAction"_s);
    m_clear->setVisible(false);
    connect(m_clear, &QAction::triggered, this, &RemoteSelect::clearChoice);

    m_model = new QStandardItemModel(this);
    m_completer = new QCompleter(m_model, this);
    // All rows are shown whatever the typed prefix, because the search function has already
    // filtered them.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setWidget(m_edit);
    m_completer->setMaxVisibleItems(12);
    // The row equals the index in m_options because fillModel() appends the rows in that order and
    // the completer does not filter them.
    connect(m_completer, qOverload<const QModelIndex &>(&QCompleter::activated), this,
            [this](const QModelIndex &index) { choose(index.row()); });

    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(200);
    // Only the text of the last edit before a pause is searched, because each edit overwrites
    // m_pending and restarts the timer.
    connect(m_timer, &QTimer::timeout, this, [this] { search(m_pending); });

    connect(m_edit, &QLineEdit::textEdited, this, &RemoteSelect::onTextEdited);
    // The edit's focus and click events are handled in eventFilter().
    m_edit->installEventFilter(this);
}

void RemoteSelect::setSearchFunction(SearchFunction search)
{
    m_search = std::move(search);
}

void RemoteSelect::setDebounce(int ms)
{
    // Negative values become 0, so the search runs on the next pass of the event loop.
    m_timer->setInterval(std::max(0, ms));
}

int RemoteSelect::debounce() const
{
    return m_timer->interval();
}

void RemoteSelect::setPlaceholderText(const QString &text)
{
    m_edit->setPlaceholderText(text);
}

void RemoteSelect::setOptions(const QList<QVariantMap> &records)
{
    m_options = records;
    // The model is rebuilt before showLabel() looks the value up, so a value found in the new
    // records shows its label.
    fillModel();
    showLabel();
}

void RemoteSelect::setValue(const QString &id)
{
    // The same id sends no signal and does not refresh the text.
    if (id == m_value)
        return;
    m_value = id;
    showLabel();
    Q_EMIT valueChanged(m_value);
}

QVariantMap RemoteSelect::currentRecord() const
{
    const int row = rowOf(m_value);
    // rowOf() gives -1 for an empty value or one not among the options.
    return row < 0 ? QVariantMap() : m_options.at(row);
}

void RemoteSelect::search(const QString &keyword)
{
    // A search already waiting on the timer would run a second time without this stop.
    m_timer->stop();
    if (!m_search)
        return;
    // Example: searches 1, 2 and 3 are started. If reply 3 arrives first it is used and m_answered
    // becomes 3, so replies 1 and 2 are dropped when they arrive later.
    const quint64 number = ++m_sent;
    setLoading(true);
    QPointer<RemoteSelect> self(this);
    m_search(keyword, [self, number](const QList<QVariantMap> &records) {
        // The page may be gone by the time its back end answers.
        if (!self || number <= self->m_answered)
            return;
        self->m_answered = number;
        // The loading state ends only with the reply to the latest search started. If reply 1
        // arrives while search 2 is pending, its records are used but loading stays on.
        if (number == self->m_sent)
            self->setLoading(false);
        self->m_options = records;
        self->fillModel();
        if (self->m_edit->hasFocus() && !records.isEmpty()) {
            // The prefix is cleared so the popup lists every returned row.
            self->m_completer->setCompletionPrefix(QString());
            self->m_completer->complete();
        }
    });
}

QAbstractItemView *RemoteSelect::popup() const
{
    return m_completer->popup();
}

bool RemoteSelect::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::FocusIn) {
            // A focus search runs only when it is switched on and the options are empty, so
            // earlier results are not fetched again.
            if (m_options.isEmpty() && m_searchOnFocus)
                search(QString());
        } else if (event->type() == QEvent::FocusOut) {
            // A popup taking the keyboard is not the user leaving the field.
            if (static_cast<QFocusEvent *>(event)->reason() != Qt::PopupFocusReason) {
                // On a real focus loss, any pending search is dropped. Typed text is replaced by
                // the chosen option's label, or cleared when there is no value.
                m_timer->stop();
                showLabel();
            }
        } else if (event->type() == QEvent::MouseButtonPress) {
            // A click reopens the popup with the current options when it is closed.
            if (!m_options.isEmpty() && !m_completer->popup()->isVisible()) {
                m_completer->setCompletionPrefix(QString());
                m_completer->complete();
            }
        }
    }
    // Events are observed but not consumed.
    return QWidget::eventFilter(watched, event);
}

void RemoteSelect::onTextEdited(const QString &text)
{
    // An emptied field drops the options and the popup but leaves m_value unchanged.
    if (text.isEmpty()) {
        m_timer->stop();
        m_options.clear();
        fillModel();
        m_completer->popup()->hide();
        return;
    }
    m_pending = text;
    m_timer->start();
}

void RemoteSelect::choose(int row)
{
    // Rows outside m_options are ignored.
    if (row < 0 || row >= m_options.size())
        return;
    const QVariantMap record = m_options.at(row);
    const QString id = record.value(m_idKey).toString();
    // m_value is set directly, not through setValue(), so valueChanged() is sent even when the
    // same option is chosen again.
    m_value = id;
    showLabel();
    Q_EMIT valueChanged(id);
    Q_EMIT chosen(id);
    Q_EMIT recordChosen(record);
}

void RemoteSelect::clearChoice()
{
    m_edit->clear();
    // With no value set, clearing sends no signals.
    if (m_value.isEmpty()) {
        showLabel();
        return;
    }
    m_value.clear();
    showLabel();
    Q_EMIT valueChanged(m_value);
    // chosen() carries the empty id; recordChosen() is not sent.
    Q_EMIT chosen(m_value);
}

void RemoteSelect::fillModel()
{
    m_model->clear();
    for (const QVariantMap &record : std::as_const(m_options)) {
        auto *item = new QStandardItem(record.value(m_labelKey).toString());
        // The record's id goes into Qt::UserRole next to the shown label.
        item->setData(record.value(m_idKey), Qt::UserRole);
        item->setEditable(false);
        m_model->appendRow(item);
    }
}

void RemoteSelect::showLabel()
{
    const int row = rowOf(m_value);
    // A non-empty value that is not among the options leaves the typed text as it is.
    if (row >= 0)
        m_edit->setText(m_options.at(row).value(m_labelKey).toString());
    else if (m_value.isEmpty())
        m_edit->clear();
    m_clear->setVisible(!m_value.isEmpty());
}

void RemoteSelect::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    // The "loading" property lets style sheets select the edit while a search is running.
    m_edit->setProperty("loading", loading);
    Q_EMIT loadingChanged(loading);
}

int RemoteSelect::rowOf(const QString &id) const
{
    // An empty id never matches, even against a record with an empty id.
    if (id.isEmpty())
        return -1;
    // This is a linear search; with duplicate ids, the first record wins.
    for (int i = 0; i < m_options.size(); ++i)
        if (m_options.at(i).value(m_idKey).toString() == id)
            return i;
    return -1;
}

} // namespace mercavo
