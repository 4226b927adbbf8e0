#pragma once
// A virtual owner-drawn list box: it holds a row count and a selection, no
// data. The selection is one or more rows; one of them is the current row
// (ItemIndex), the one a single-row action (the editor) works on. Rows are all ItemHeight() high and span the viewport's width; the
// list scrolls vertically by whole rows and never sideways. Whoever owns it
// paints each row through drawItem.
#include <QAbstractScrollArea>
#include <QPainter>

#include <functional>
#include <vector>

class QMenu;

class VirtualListBox : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit VirtualListBox(QWidget* parent = nullptr);

    static constexpr int ItemHeight() { return 56; }

    int Count() const { return count_; }
    // Repaints; a selection beyond the new last row is cleared.
    void setCount(int n);

    // The current row, -1 when none.
    int ItemIndex() const { return item_index_; }
    // -1 clears the selection; a row that exists becomes the current and
    // only selected row and is scrolled into view; any other value changes
    // nothing.
    void setItemIndex(int index);

    // The selected rows, ascending; the current row is among them. Empty
    // when nothing is selected.
    const std::vector<int>& Selection() const { return selection_; }
    bool IsSelected(int index) const;
    // Selects `rows` (those that exist), with `current` the current row and
    // scrolled into view; a current row not among them is added.
    void setSelection(std::vector<int> rows, int current);
    void SelectAll();

    // Where a left press may start a drag of the selected rows (pos in
    // viewport coordinates). A plain press there on a row of a selection of
    // several keeps the selection, the row made current, until the release:
    // a release that ends a click then selects the row alone. Unset, every
    // press selects at once.
    void setDragSource(std::function<bool(int row, QPoint pos)> can_drag) { drag_source_ = std::move(can_drag); }
    // The press became a drag: its release is no click.
    void pressBecameDrag() { click_row_ = -1; }

    // The first row shown (the vertical scroll position, in rows).
    int TopIndex() const;
    void setTopIndex(int index);

    // The row under pos (viewport coordinates); -1 outside the viewport.
    // Below the last row: -1 when `existing`, else Count().
    int ItemAtPos(QPoint pos, bool existing) const;
    // Row rectangle in viewport coordinates, the viewport's full width; an
    // empty rectangle for an index outside 0..Count().
    QRect ItemRect(int index) const;

    // Repaint every row / the part of the viewport in rect.
    void Invalidate();
    void InvalidateRect(const QRect& rect);

    // Opened by a right click (which selects the row under it, if any) where it was pressed,
    // and by the Menu key or Shift+F10 at the selected row.
    void setPopupMenu(QMenu* menu) { popup_menu_ = menu; }
    QMenu* PopupMenu() const { return popup_menu_; }
    // Opens it with its top-left corner at pos (viewport coordinates).
    void showPopupMenu(QPoint pos);

    // What row `index` shows, in words, for screen readers (see
    // zelta::row_words); the owner, who knows the entries, supplies it.
    void setRowWords(std::function<QString(int index)> words) { row_words_ = std::move(words); }
    QString rowWords(int index) const;

signals:
    // Paint one row. The painter is on the viewport with the list's font,
    // its brush the row's background (highlight when selected) and its pen
    // the text colour. Only rows that are visible are asked for.
    void drawItem(QPainter* painter, int index, const QRect& rect, bool selected);
    // After the list's own reaction to the press (a left press selects the
    // row under the pointer and takes the focus, or, on a drag source of a
    // row of several selected, makes it current; with Shift it selects the
    // rows from the last plain press, with Ctrl it adds or takes the row).
    // The second press of a double click counts as a press.
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    // After the mouseDown of the second press.
    void dblClick();
    // A key pressed while the list itself has the focus, before the list's
    // own navigation. The row keys (zelta::row_key) navigate nowhere; of
    // them the list handles the context menu itself.
    void keyDown(int key, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Rows that fit wholly into the viewport, at least 1.
    int rows_per_page() const;
    void update_scroll_range() const;
    void sync_range() const;
    void invalidate_row(int index);
    void press(QMouseEvent* event);
    void show_popup_menu_at_selection();
    // Selects the rows from the anchor to index, index the current row.
    void extend_to(int index);
    void toggle(int index);
    void selection_changed(int was);

    int count_ = 0;
    int item_index_ = -1;
    std::vector<int> selection_;
    int anchor_ = -1;   // where Shift extends the selection from
    mutable bool range_stale_ = false;
    QMenu* popup_menu_ = nullptr;
    std::function<QString(int)> row_words_;
    std::function<bool(int, QPoint)> drag_source_;
    int click_row_ = -1;   // the row a release selects alone, -1 for none
};
