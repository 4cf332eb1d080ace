#pragma once

#include <QList>
#include <QWidget>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;

namespace mercavo {

// Pager under a list: "共 N 条", page-size choice, previous / numbered pages /
// next, and a "前往 [n] 页" jumper, in the order given by setParts().
// Setters never emit; pageChosen and pageSizeChosen report what the user did,
// so a page can load exactly once per user action.
class Pagination : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int total READ total WRITE setTotal)
    Q_PROPERTY(int pageSize READ pageSize WRITE setPageSize)
    Q_PROPERTY(int currentPage READ currentPage WRITE setCurrentPage)
    Q_PROPERTY(bool hideOnSinglePage READ hideOnSinglePage WRITE setHideOnSinglePage)

public:
    enum class Part { Total, Sizes, Prev, Pager, Next, Jumper };

    explicit Pagination(QWidget *parent = nullptr);

    int total() const { return m_total; }
    void setTotal(int total);
    int pageSize() const { return m_pageSize; }
    // A size missing from the size list is added to it, in order.
    void setPageSize(int size);
    int currentPage() const { return m_current; }
    // Clamped to 1..pageCount().
    void setCurrentPage(int page);
    QList<int> pageSizes() const { return m_sizes; }
    void setPageSizes(const QList<int> &sizes);
    // Hidden when everything fits one page; on by default, as lists want.
    bool hideOnSinglePage() const { return m_hideOnSinglePage; }
    void setHideOnSinglePage(bool hide);
    // Number of numbered buttons, ends and ellipses included (odd, >= 5).
    void setPagerCount(int count);
    void setParts(const QList<Part> &parts);

    // At least 1, also for an empty list.
    int pageCount() const;
    // Numbers of the page buttons shown now; 0 stands for an ellipsis.
    QList<int> visiblePages() const;

Q_SIGNALS:
    void pageChosen(int page);
    void pageSizeChosen(int size);

private:
    void choosePage(int page);
    void rebuildSizes();
    void refresh();

    int m_total = 0;
    int m_pageSize = 10;
    int m_current = 1;
    int m_pagerCount = 7;
    bool m_hideOnSinglePage = true;
    bool m_hiddenBySelf = false;
    QList<int> m_sizes{10, 15, 20, 30, 50};
    QList<Part> m_parts{Part::Total, Part::Prev, Part::Pager, Part::Next, Part::Sizes};

    QHBoxLayout *m_layout = nullptr;
    QLabel *m_totalLabel = nullptr;
    QComboBox *m_sizeBox = nullptr;
    QToolButton *m_prev = nullptr;
    QToolButton *m_next = nullptr;
    QWidget *m_pager = nullptr;
    QWidget *m_jumper = nullptr;
    QLineEdit *m_jumpInput = nullptr;
};

} // namespace mercavo
