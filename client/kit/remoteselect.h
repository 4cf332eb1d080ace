#pragma once

#include <QList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QAbstractItemView;
class QAction;
class QCompleter;
class QLineEdit;
class QStandardItemModel;
class QTimer;

namespace mercavo {

// A drop-down that finds its options by asking the caller: typing a text and
// pausing (200 ms by default) calls the search function once with that text;
// whatever the function hands back to its reply becomes the options. Answers
// to an older search than the latest answered one are dropped, so a slow reply
// never overwrites a newer list. An emptied text clears the options.
// The widget never talks to the back end itself.
class RemoteSelect : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged USER true)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)

public:
    using Reply = std::function<void(const QList<QVariantMap> &records)>;
    using SearchFunction = std::function<void(const QString &keyword, Reply reply)>;

    explicit RemoteSelect(QWidget *parent = nullptr);

    void setSearchFunction(SearchFunction search);
    void setDebounce(int ms);
    int debounce() const;
    // Record keys of the option's id and shown text; "_id" and "name" by default.
    void setIdKey(const QString &key) { m_idKey = key; }
    void setLabelKey(const QString &key) { m_labelKey = key; }
    void setPlaceholderText(const QString &text);
    // Search with an empty text when the field gets focus and has no options.
    void setSearchOnFocus(bool on) { m_searchOnFocus = on; }

    void setOptions(const QList<QVariantMap> &records);
    QList<QVariantMap> options() const { return m_options; }

    QString value() const { return m_value; }
    // Shows the option's text when the id is among the options.
    void setValue(const QString &id);
    // The chosen option's record; empty when none or not among the options.
    QVariantMap currentRecord() const;
    bool isLoading() const { return m_loading; }

    // Runs the search now, without waiting.
    void search(const QString &keyword);

    QLineEdit *lineEdit() const { return m_edit; }
    QAbstractItemView *popup() const;

Q_SIGNALS:
    // Any change of the value, by the user or by setValue().
    void valueChanged(const QString &id);
    // The user chose an option (id) or cleared the field (empty id).
    void chosen(const QString &id);
    // After chosen(), with the chosen option's record; not sent on clearing.
    void recordChosen(const QVariantMap &record);
    void loadingChanged(bool loading);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onTextEdited(const QString &text);
    void choose(int row);
    void clearChoice();
    void fillModel();
    void showLabel();
    void setLoading(bool loading);
    int rowOf(const QString &id) const;

    SearchFunction m_search;
    QString m_idKey = QStringLiteral("_id");
    QString m_labelKey = QStringLiteral("name");
    bool m_searchOnFocus = false;
    QList<QVariantMap> m_options;
    QString m_value;
    QString m_pending;
    bool m_loading = false;
    quint64 m_sent = 0;     // number of the latest search started
    quint64 m_answered = 0; // number of the latest search whose answer was used

    QLineEdit *m_edit = nullptr;
    QAction *m_clear = nullptr;
    QCompleter *m_completer = nullptr;
    QStandardItemModel *m_model = nullptr;
    QTimer *m_timer = nullptr;
};

} // namespace mercavo
