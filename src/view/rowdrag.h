#pragma once
// Dragging a row within the list to another place. A drag starts from a
// left press on a row part that has no press action of its own (the text,
// the row's margins: the icon and the labels act on the press, as always)
// once the pointer has moved past the platform's drag distance; a line
// between two rows shows where the row will go, and Escape cancels. The
// list says where the row was dropped; its owner moves the entry.
#include <QObject>
#include <QPoint>

#include <functional>

class QDropEvent;
class QFrame;
class QMimeData;
class VirtualListBox;

namespace zelta {

// The drag's data: the row, for this list only.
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
    // The row being dragged, -1 when no drag from this list runs.
    int dragged_row() const { return dragged_; }

    // Data for a drag of `row`; a test may send it through drag events
    // after begin_drag_for_test(row).
    QMimeData* mime_for(int row) const;
    void begin_drag_for_test(int row) { dragged_ = row; }

signals:
    // The dragged row was dropped into gap `gap` (0 .. Count()).
    void rowDropped(int row, int gap);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool ours(const QMimeData* data) const;
    void show_gap(int gap);
    void start_drag();

    VirtualListBox* list_;
    // Kept from construction: while the list is being destroyed its viewport
    // still sends events, and the list is no longer a scroll area to ask.
    QWidget* viewport_;
    std::function<bool(int, QPoint)> draggable_;
    QFrame* indicator_;
    int pressed_ = -1;   // the row of a press that may become a drag
    QPoint press_pos_;
    int dragged_ = -1;
};

} // namespace zelta
