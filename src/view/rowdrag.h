#pragma once
// Dragging rows within the list to another place. A drag starts from a
// left press on a row part that has no press action of its own (the text,
// the row's margins: the icon and the labels act on the press, as always)
// once the pointer has moved past the platform's drag distance. It takes
// the selected rows when the pressed row is among them (the list keeps a
// selection of several through such a press), else the row alone. A line
// between two rows shows where they will go, and Escape cancels. The list
// says where the rows were dropped; its owner moves the entries.
#include <QObject>
#include <QPoint>
#include <QRect>

#include <functional>
#include <vector>

class QDropEvent;
class QFrame;
class QMimeData;
class QPixmap;
class VirtualListBox;

namespace zelta {

// The drag's data: the rows' numbers, ascending and comma-separated, for
// this list only.
inline constexpr char kRowDragMimeType[] = "application/x-zelta-row";

class RowDrag : public QObject {
    Q_OBJECT
public:
    // `draggable(row, pos)`: whether a press at pos (viewport coordinates)
    // on row may start a drag. Owned by the list.
    RowDrag(VirtualListBox* list, std::function<bool(int row, QPoint pos)> draggable);

    // The gap a drop at pos goes into: 0 before the first row .. Count()
    // after the last, the nearer edge of the row under the pointer.
    int gap_at(QPoint pos) const;
    // The line that shows the gap during a drag (hidden otherwise).
    const QFrame* indicator() const { return indicator_; }
    // The pressed row of the drag, -1 when no drag from this list runs.
    int dragged_row() const { return dragged_; }
    // The rows being dragged, ascending; the pressed row is among them.
    const std::vector<int>& dragged_rows() const { return rows_; }

    // Data for a drag of `rows`; a test may send it through drag events
    // after begin_drag_for_test(row), which takes the rows as a press on
    // `row` would.
    QMimeData* mime_for(const std::vector<int>& rows) const;
    void begin_drag_for_test(int row) { begin(row); }

signals:
    // The dragged rows (ascending), pressed on `current`, were dropped into
    // gap `gap` (0 .. Count()).
    void rowsDropped(const std::vector<int>& rows, int current, int gap);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ours(const QMimeData* data) const;
    void show_gap(int gap);
    // The drag of a press on `row` begins: the rows it takes.
    void begin(int row);
    void end();
    void start_drag();
    // The dragged rows as they look, at their places in the viewport.
    QPixmap picture(QRect& area) const;

    VirtualListBox* list_;
    // Kept from construction: while the list is being destroyed its viewport
    // still sends events, and the list is no longer a scroll area to ask.
    QWidget* viewport_;
    std::function<bool(int, QPoint)> draggable_;
    QFrame* indicator_;
    int pressed_ = -1;   // the row of a press that may become a drag
    QPoint press_pos_;
    int dragged_ = -1;
    std::vector<int> rows_;
};

} // namespace zelta
