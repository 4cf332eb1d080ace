/*
 * Shows a pager over total, page size and current page, with pageCount derived from the first two.
 * Each setter clamps the current page into 1..pageCount and calls refresh(), which rewrites the
 * label, the size combo, prev/next and the jumper, then rebuilds the numbered buttons from
 * visiblePages(). User actions go through choosePage() or the size handler, which change state,
 * refresh and only then emit. setParts() decides which of the six widgets appear and in what
 * order. When hideOnSinglePage is set, refresh() hides the whole widget and records that it did
 * so.
 */
#include "pagination.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace mercavo {

Pagination::Pagination(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"pagination"_s);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 4, 0, 4);
    m_layout->setSpacing(6);

    m_totalLabel = new QLabel(this);
    m_totalLabel->setObjectName(u"pagerTotal"_s);

    m_sizeBox = new QComboBox(this);
    m_sizeBox->setObjectName(u"pagerSizes"_s);
    // activated fires only for a user's choice, so the setCurrentIndex in refresh() does not come
    // back here. The current page is only clamped down. For example, 95 items on page 10 at size
    // 10 give 2 pages after switching to size 50, so the current page becomes 2. Only
    // pageSizeChosen is emitted, even when that clamp moves the page.
    connect(m_sizeBox, &QComboBox::activated, this, [this](int index) {
        const int size = m_sizeBox->itemData(index).toInt();
        if (size <= 0 || size == m_pageSize)
            return;
        m_pageSize = size;
        m_current = std::min(m_current, pageCount());
        refresh();
        Q_EMIT pageSizeChosen(size);
    });

    m_prev = new QToolButton(this);
    m_prev->setObjectName(u"pagerPrev"_s);
    m_prev->setText(u"<"_s);
    // choosePage clamps, so prev on page 1 or next on the last page changes nothing. refresh()
    // also disables those buttons at the ends.
    connect(m_prev, &QToolButton::clicked, this, [this] { choosePage(m_current - 1); });
    m_next = new QToolButton(this);
    m_next->setObjectName(u"pagerNext"_s);
    m_next->setText(u">"_s);
    connect(m_next, &QToolButton::clicked, this, [this] { choosePage(m_current + 1); });

    m_pager = new QWidget(this);
    m_pager->setObjectName(u"pagerPages"_s);
    auto *pagerLayout = new QHBoxLayout(m_pager);
    pagerLayout->setContentsMargins(0, 0, 0, 0);
    pagerLayout->setSpacing(0);

    m_jumper = new QWidget(this);
    auto *jumpLayout = new QHBoxLayout(m_jumper);
    jumpLayout->setContentsMargins(0, 0, 0, 0);
    jumpLayout->addWidget(new QLabel(u"前往"_s, m_jumper));
    m_jumpInput = new QLineEdit(m_jumper);
    m_jumpInput->setObjectName(u"pagerJump"_s);
    m_jumpInput->setFixedWidth(50);
    m_jumpInput->setAlignment(Qt::AlignCenter);
    // The line edit only emits returnPressed for acceptable input, which is 1..1000000. A number
    // past pageCount is clamped by choosePage.
    m_jumpInput->setValidator(new QIntValidator(1, 1000000, m_jumpInput));
    jumpLayout->addWidget(m_jumpInput);
    jumpLayout->addWidget(new QLabel(u"页"_s, m_jumper));
    connect(m_jumpInput, &QLineEdit::returnPressed, this, [this] {
        bool ok = false;
        const int page = m_jumpInput->text().toInt(&ok);
        if (ok)
            choosePage(page);
        // This resets the text even when the page did not change. For example, typing 999 with 12
        // pages jumps to page 12 and shows 12, and retyping the current page restores its text,
        // because choosePage returns without calling refresh().
        m_jumpInput->setText(QString::number(m_current));
    });

    // The combo is filled before setParts() calls refresh(), so refresh can select the page size
    // in it.
    rebuildSizes();
    setParts(m_parts);
}

void Pagination::setTotal(int total)
{
    m_total = std::max(0, total);
    // A smaller total can move the current page. For example, page 5 with total 23 at size 10
    // becomes page 3, and no signal is emitted.
    m_current = std::clamp(m_current, 1, pageCount());
    refresh();
}

void Pagination::setPageSize(int size)
{
    if (size <= 0)
        return;
    m_pageSize = size;
    // An unknown size is inserted in order and the combo is rebuilt. For example, 25 turns
    // {10,15,20,30,50} into {10,15,20,25,30,50}.
    if (!m_sizes.contains(size)) {
        m_sizes.append(size);
        std::sort(m_sizes.begin(), m_sizes.end());
        rebuildSizes();
    }
    m_current = std::clamp(m_current, 1, pageCount());
    refresh();
}

void Pagination::setCurrentPage(int page)
{
    m_current = std::clamp(page, 1, pageCount());
    refresh();
}

// Non-positive sizes and duplicates are dropped, and the current page size is always kept so the
// combo can still show it.
void Pagination::setPageSizes(const QList<int> &sizes)
{
    m_sizes.clear();
    for (int s : sizes)
        if (s > 0 && !m_sizes.contains(s))
            m_sizes.append(s);
    if (!m_sizes.contains(m_pageSize))
        m_sizes.append(m_pageSize);
    std::sort(m_sizes.begin(), m_sizes.end());
    rebuildSizes();
    refresh();
}

void Pagination::setHideOnSinglePage(bool hide)
{
    m_hideOnSinglePage = hide;
    refresh();
}

void Pagination::setPagerCount(int count)
{
    count = std::max(5, count);
    // Counts below 5 become 5 and even counts round up, so 6 becomes 7. The count sets both the
    // window of visible pages and the ellipsis step.
    m_pagerCount = count % 2 ? count : count + 1;
    refresh();
}

void Pagination::setParts(const QList<Part> &parts)
{
    m_parts = parts;
    // The order here must follow the Part enumerators, because widgets[int(part)] picks by value.
    // Parts left out of the list stay hidden.
    QWidget *widgets[] = {m_totalLabel, m_sizeBox, m_prev, m_pager, m_next, m_jumper};
    for (QWidget *w : widgets) {
        m_layout->removeWidget(w);
        w->hide();
    }
    // The widgets were already removed above, so this only deletes leftover items such as the
    // previous stretch. The new stretch goes first so the parts pack to the right.
    while (QLayoutItem *item = m_layout->takeAt(0))
        delete item;
    m_layout->addStretch(1);
    for (Part part : parts) {
        QWidget *w = widgets[int(part)];
        m_layout->addWidget(w);
        w->show();
    }
    refresh();
}

int Pagination::pageCount() const
{
    // This is ceiling division. For example, 95 items at size 10 give (95+9)/10 = 10 pages, and 0
    // items give 0, which is raised to 1. The page size is always positive because every path that
    // sets it rejects sizes ≤ 0.
    return std::max(1, (m_total + m_pageSize - 1) / m_pageSize);
}

// Worked example with 20 pages and a count of 7 (half = 3). Page 4 gives 1,2,3,4,5,6,…,20. Page 10
// gives 1,…,8–12,…,20. Page 18 gives 1,…,15–19,20. In every case the current page is in the list.
QList<int> Pagination::visiblePages() const
{
    const int count = pageCount();
    QList<int> pages;
    if (count <= m_pagerCount) {
        for (int p = 1; p <= count; ++p)
            pages.append(p);
        return pages;
    }
    const int half = (m_pagerCount - 1) / 2;
    // These flags say whether a gap, and so an ellipsis, is needed on each side of the window.
    const bool prevMore = m_current > m_pagerCount - half;
    const bool nextMore = m_current < count - half;
    int from = 2;
    int to = count - 1;
    if (prevMore && !nextMore) {
        from = count - (m_pagerCount - 2);
    } else if (!prevMore && nextMore) {
        to = m_pagerCount - 1;
    } else if (prevMore && nextMore) {
        const int offset = m_pagerCount / 2 - 1;
        from = m_current - offset;
        to = m_current + offset;
    }
    pages.append(1);
    if (prevMore)
        pages.append(0);
    for (int p = from; p <= to; ++p)
        pages.append(p);
    if (nextMore)
        pages.append(0);
    pages.append(count);
    return pages;
}

void Pagination::choosePage(int page)
{
    // A page equal to the current one neither refreshes nor emits. Otherwise refresh() runs before
    // the signal, so slots see the updated widget.
    page = std::clamp(page, 1, pageCount());
    if (page == m_current)
        return;
    m_current = page;
    refresh();
    Q_EMIT pageChosen(page);
}

void Pagination::rebuildSizes()
{
    m_sizeBox->clear();
    for (int s : std::as_const(m_sizes))
        m_sizeBox->addItem(u"%1条/页"_s.arg(s), s);
}

void Pagination::refresh()
{
    m_totalLabel->setText(u"共 %1 条"_s.arg(m_total));
    m_sizeBox->setCurrentIndex(m_sizeBox->findData(m_pageSize));
    m_prev->setEnabled(m_current > 1);
    m_next->setEnabled(m_current < pageCount());
    m_jumpInput->setText(QString::number(m_current));

    // The numbered buttons are few; rebuilding them is simpler than patching.
    QLayout *layout = m_pager->layout();
    while (QLayoutItem *item = layout->takeAt(0)) {
        // The clicked button may be the one being replaced: let it finish.
        if (QWidget *old = item->widget()) {
            old->hide();
            // Unparenting takes the button out of m_pager at once, so it never shows beside the
            // new buttons before it is deleted.
            old->setParent(nullptr);
            old->deleteLater();
        }
        delete item;
    }
    const QList<int> pages = visiblePages();
    for (int i = 0; i < pages.size(); ++i) {
        auto *button = new QToolButton(m_pager);
        const int page = pages[i];
        if (page == 0) {
            // An ellipsis jumps a window of pages towards its side.
            const bool before = i < pages.indexOf(m_current);
            const int step = m_pagerCount - 2;
            button->setObjectName(u"pagerMore"_s);
            button->setText(u"…"_s);
            button->setToolTip(before ? u"向前 %1 页"_s.arg(step) : u"向后 %1 页"_s.arg(step));
            connect(button, &QToolButton::clicked, this,
                    [this, before, step] { choosePage(m_current + (before ? -step : step)); });
        } else {
            button->setObjectName(u"pagerNumber"_s);
            button->setText(QString::number(page));
            button->setCheckable(true);
            button->setChecked(page == m_current);
            connect(button, &QToolButton::clicked, this, [this, page] {
                choosePage(page);
                // Clicking the current page makes choosePage return without refreshing. This
                // second refresh then restores the checked state that the click toggled.
                refresh();
            });
        }
        layout->addWidget(button);
    }

    // The widget hides itself only when it is visible. It shows itself again only when it was the
    // one that hid it, so a pager hidden by its owner stays hidden.
    const bool hide = m_hideOnSinglePage && pageCount() <= 1;
    if (hide && !isHidden()) {
        m_hiddenBySelf = true;
        setVisible(false);
    } else if (!hide && m_hiddenBySelf) {
        m_hiddenBySelf = false;
        setVisible(true);
    }
}

} // namespace mercavo
