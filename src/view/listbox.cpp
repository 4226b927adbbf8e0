#include "view/listbox.h"

#include "view/listaccessible.h"
#include "view/rowkeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <utility>

VirtualListBox::VirtualListBox(QWidget* parent) : QAbstractScrollArea(parent)
{
    // Only a left press takes the focus (done by hand in press()): a right
    // press must leave the focus, and with it an open editor, alone.
    setFocusPolicy(Qt::TabFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(1);
    update_scroll_range();
    zelta::a11y::install();
}

void VirtualListBox::setCount(int n)
{
    count_ = std::max(0, n);
    click_row_ = -1;   // the rows pressed may have moved
    if (item_index_ >= count_) {
        const int was = item_index_;
        item_index_ = -1;
        selection_.clear();
        zelta::a11y::selection_moved(this, was, -1);
    } else {
        std::erase_if(selection_, [this](int i) { return i >= count_; });
    }
    if (anchor_ >= count_)
        anchor_ = item_index_;
    // Reading a long playlist sets the count once per entry: the scroll bar
    // follows once the batch is over, or as soon as anything needs it.
    if (!range_stale_) {
        range_stale_ = true;
        QMetaObject::invokeMethod(this, [this] { sync_range(); }, Qt::QueuedConnection);
    }
    Invalidate();
}

void VirtualListBox::setItemIndex(int index)
{
    if (index == -1) {
        setSelection({}, -1);
        return;
    }
    if (index < 0 || index >= count_)
        return;
    setSelection({index}, index);
}

bool VirtualListBox::IsSelected(int index) const
{
    return std::binary_search(selection_.begin(), selection_.end(), index);
}

void VirtualListBox::SelectAll()
{
    if (count_ == 0)
        return;
    std::vector<int> all(static_cast<size_t>(count_));
    for (int i = 0; i < count_; ++i)
        all[static_cast<size_t>(i)] = i;
    setSelection(std::move(all), item_index_ < 0 ? 0 : item_index_);
}

void VirtualListBox::extend_to(int index)
{
    const int from = anchor_ >= 0 && anchor_ < count_ ? anchor_ : (item_index_ >= 0 ? item_index_ : index);
    std::vector<int> rows;
    for (int i = std::min(from, index); i <= std::max(from, index); ++i)
        rows.push_back(i);
    const int anchor = from;
    setSelection(std::move(rows), index);
    anchor_ = anchor;
}

void VirtualListBox::toggle(int index)
{
    std::vector<int> rows = selection_;
    if (IsSelected(index)) {
        // The last selected row stays: the current row is always one.
        if (rows.size() == 1)
            return;
        std::erase(rows, index);
        setSelection(rows, rows.front());
    } else {
        rows.push_back(index);
        setSelection(std::move(rows), index);
    }
    anchor_ = index;
}

void VirtualListBox::setSelection(std::vector<int> rows, int current)
{
    const int was = item_index_;
    const std::size_t was_size = selection_.size();
    click_row_ = -1;   // any other change of the selection ends a click
    if (current < 0 || current >= count_) {
        rows.clear();
        current = -1;
    } else {
        rows.push_back(current);
    }
    std::erase_if(rows, [this](int i) { return i < 0 || i >= count_; });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const bool same = rows == selection_;
    if (!same || was_size > 1)
        Invalidate();
    else
        invalidate_row(item_index_);
    selection_ = std::move(rows);
    item_index_ = current;
    anchor_ = current;
    // The same rows again (the current row moved among them, or is
    // brought into view): nothing new to count.
    if (!same)
        zelta::a11y::selection_counted(this, static_cast<int>(was_size));
    if (current < 0) {
        zelta::a11y::selection_moved(this, was, -1);
        return;
    }
    const int index = current;
    const int top = TopIndex();
    if (index < top)
        setTopIndex(index);
    else if (index >= top + rows_per_page())
        setTopIndex(index - rows_per_page() + 1);
    invalidate_row(index);
    zelta::a11y::selection_moved(this, was, index);
}

int VirtualListBox::TopIndex() const
{
    sync_range();
    return verticalScrollBar()->value();
}

void VirtualListBox::setTopIndex(int index)
{
    sync_range();
    verticalScrollBar()->setValue(index);
}

int VirtualListBox::ItemAtPos(QPoint pos, bool existing) const
{
    if (!viewport()->rect().contains(pos))
        return -1;
    const long long index = TopIndex() + static_cast<long long>(pos.y() / ItemHeight());
    if (index >= count_)
        return existing ? -1 : count_;
    return static_cast<int>(index);
}

QRect VirtualListBox::ItemRect(int index) const
{
    if (index < 0 || index > count_)
        return {};
    // Far-off rows only need to lie outside the viewport.
    const long long y = static_cast<long long>(index - TopIndex()) * ItemHeight();
    const int top = static_cast<int>(std::clamp<long long>(y, -(1 << 29), 1 << 29));
    return QRect(0, top, viewport()->width(), ItemHeight());
}

void VirtualListBox::Invalidate() { viewport()->update(); }

void VirtualListBox::InvalidateRect(const QRect& rect) { viewport()->update(rect); }

int VirtualListBox::rows_per_page() const
{
    return std::max(1, viewport()->height() / ItemHeight());
}

void VirtualListBox::sync_range() const
{
    if (range_stale_)
        update_scroll_range();
}

void VirtualListBox::update_scroll_range() const
{
    range_stale_ = false;
    QScrollBar* bar = verticalScrollBar();
    const int page = rows_per_page();
    bar->setPageStep(page);
    bar->setRange(0, std::max(0, count_ - page));
}

void VirtualListBox::invalidate_row(int index)
{
    if (index >= 0 && index < count_)
        InvalidateRect(ItemRect(index));
}

void VirtualListBox::paintEvent(QPaintEvent* event)
{
    sync_range();
    QPainter painter(viewport());
    const QRect area = event->rect().intersected(viewport()->rect());
    if (area.isEmpty() || count_ == 0)
        return;
    const int top = TopIndex();
    const int first = top + area.top() / ItemHeight();
    const int last = std::min(count_ - 1, top + area.bottom() / ItemHeight());
    const QPalette& pal = palette();
    for (int i = first; i <= last; ++i) {
        const QRect rect = ItemRect(i);
        const bool selected = IsSelected(i);
        painter.save();
        painter.setClipRect(rect);
        painter.setFont(font());
        painter.setBrush(pal.brush(selected ? QPalette::Highlight : QPalette::Base));
        painter.setPen(pal.color(selected ? QPalette::HighlightedText : QPalette::Text));
        emit drawItem(&painter, i, rect, selected);
        painter.restore();
        if (i == item_index_ && hasFocus()) {
            QStyleOptionFocusRect opt;
            opt.initFrom(this);
            opt.rect = rect;
            opt.backgroundColor = pal.color(QPalette::Highlight);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &opt, &painter, this);
        }
    }
    zelta::a11y::rows_painted(this, first, last);
}

void VirtualListBox::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    update_scroll_range();
}

void VirtualListBox::scrollContentsBy(int, int)
{
    // Rows are painted by position, so the whole viewport changes; children
    // (the in-place editor) are placed by whoever paints the rows.
    viewport()->update();
}

void VirtualListBox::press(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const Qt::KeyboardModifiers mods = event->modifiers();
    click_row_ = -1;
    if (event->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        const int index = ItemAtPos(pos, true);
        if (index >= 0) {
            if (mods & Qt::ShiftModifier)
                extend_to(index);
            else if (mods & Qt::ControlModifier)
                toggle(index);
            else if (selection_.size() > 1 && IsSelected(index) && drag_source_ && drag_source_(index, pos)) {
                // The selection may be about to be dragged: the release of a
                // click selects the row alone.
                setSelection(selection_, index);
                click_row_ = index;
            } else
                setItemIndex(index);
        }
    } else if (event->button() == Qt::RightButton) {
        // The menu that follows acts on the rows it opened over: the
        // selection when the row is among it, else the row alone; below the
        // last row the selection stays.
        const int index = ItemAtPos(pos, true);
        if (index >= 0 && !IsSelected(index))
            setItemIndex(index);
    }
    emit mouseDown(event->button(), event->modifiers(), pos);
}

void VirtualListBox::mousePressEvent(QMouseEvent* event)
{
    press(event);
}

void VirtualListBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers the second press of a double click only as this event.
    press(event);
    if (event->button() == Qt::LeftButton)
        emit dblClick();
}

void VirtualListBox::mouseMoveEvent(QMouseEvent* event)
{
    // Dragging with the left button held moves the selection along, unless
    // the press holds a selection of several.
    if (!(event->buttons() & Qt::LeftButton) || click_row_ >= 0)
        return;
    const int index = ItemAtPos(event->position().toPoint(), true);
    if (index >= 0 && index != item_index_)
        setItemIndex(index);
}

void VirtualListBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int row = std::exchange(click_row_, -1);
    if (row >= 0 && row < count_)
        setItemIndex(row);
}

void VirtualListBox::keyPressEvent(QKeyEvent* event)
{
    // Keys that a child (the in-place editor) leaves unhandled bubble up to
    // here; they are not the list's.
    if (QApplication::focusWidget() != this) {
        event->ignore();
        return;
    }
    const QPointer<VirtualListBox> alive(this);   // a key may open a modal menu
    emit keyDown(event->key(), event->modifiers());
    if (!alive)
        return;
    switch (zelta::row_key(event->key(), event->modifiers())) {
    case zelta::RowKey::None:
        break;
    case zelta::RowKey::ContextMenu:
        show_popup_menu_at_selection();
        event->accept();
        return;
    default:   // done by whoever took keyDown
        event->accept();
        return;
    }
    if (count_ == 0) {
        event->ignore();
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        event->accept();
        return;
    }
    const int current = item_index_;
    const int page = rows_per_page();
    int target;
    switch (event->key()) {
    case Qt::Key_Up: target = current < 0 ? 0 : current - 1; break;
    case Qt::Key_Down: target = current + 1; break;
    case Qt::Key_PageUp: target = current < 0 ? 0 : current - page; break;
    case Qt::Key_PageDown: target = current < 0 ? 0 : current + page; break;
    case Qt::Key_Home: target = 0; break;
    case Qt::Key_End: target = count_ - 1; break;
    default: event->ignore(); return;
    }
    // Shift extends the selection from where it started; a plain move
    // goes back to one row.
    if (mods == Qt::ShiftModifier)
        extend_to(std::clamp(target, 0, count_ - 1));
    else
        setItemIndex(std::clamp(target, 0, count_ - 1));
    event->accept();
}

void VirtualListBox::contextMenuEvent(QContextMenuEvent* event)
{
    if (!popup_menu_) {
        event->ignore();
        return;
    }
    if (event->reason() == QContextMenuEvent::Keyboard)
        show_popup_menu_at_selection();
    else
        showPopupMenu(viewport()->mapFromGlobal(event->globalPos()));
    event->accept();
}

void VirtualListBox::showPopupMenu(QPoint pos)
{
    // Some platforms send the Menu key both as a key and as a context menu
    // request: one menu.
    if (popup_menu_ && !popup_menu_->isVisible())
        popup_menu_->popup(viewport()->mapToGlobal(pos));
}

void VirtualListBox::show_popup_menu_at_selection()
{
    // Where a right click on the middle of the row would open it; without a
    // selection, at the list's corner.
    if (item_index_ < 0) {
        showPopupMenu(QPoint(0, 0));
        return;
    }
    setSelection(selection_, item_index_);   // brings it into view
    showPopupMenu(ItemRect(item_index_).center());
}

QString VirtualListBox::rowWords(int index) const
{
    return row_words_ && index >= 0 && index < count_ ? row_words_(index) : QString();
}

void VirtualListBox::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    invalidate_row(item_index_);
    zelta::a11y::focus_entered(this);
}

void VirtualListBox::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    invalidate_row(item_index_);
}
