#include "view/rowdrag.h"

#include "view/listbox.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>

namespace zelta {

RowDrag::RowDrag(VirtualListBox* list, std::function<bool(int, QPoint)> draggable)
    : QObject(list), list_(list), viewport_(list->viewport()), draggable_(std::move(draggable)),
      indicator_(new QFrame(viewport_))
{
    indicator_->setObjectName(QStringLiteral("drop_indicator"));
    indicator_->setAutoFillBackground(true);
    indicator_->setAttribute(Qt::WA_TransparentForMouseEvents);
    indicator_->hide();
    list_->viewport()->setAcceptDrops(true);
    list_->viewport()->installEventFilter(this);
}

int RowDrag::gap_at(QPoint pos) const
{
    const int row = list_->ItemAtPos(pos, false);
    if (row < 0)
        return pos.y() < 0 ? list_->TopIndex() : list_->Count();
    if (row >= list_->Count())
        return list_->Count();
    const QRect r = list_->ItemRect(row);
    return pos.y() < r.center().y() ? row : row + 1;
}

QMimeData* RowDrag::mime_for(int row) const
{
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kRowDragMimeType), QByteArray::number(row));
    return data;
}

bool RowDrag::ours(const QMimeData* data) const
{
    // Only a drag that this list started: another window's row is no row here.
    return dragged_ >= 0 && data && data->hasFormat(QString::fromLatin1(kRowDragMimeType));
}

void RowDrag::show_gap(int gap)
{
    // A line two pixels high on the edge between two rows, in the colour
    // of the selection, so that it shows on light and dark themes alike.
    const int y = gap == list_->Count() && gap > 0 ? list_->ItemRect(gap - 1).bottom() + 1
                                                   : list_->ItemRect(gap).top();
    QPalette pal = indicator_->palette();
    pal.setColor(QPalette::Window, list_->palette().color(QPalette::Highlight));
    indicator_->setPalette(pal);
    indicator_->setGeometry(0, std::max(0, y - 1), list_->viewport()->width(), 3);
    indicator_->raise();
    indicator_->show();
}

void RowDrag::start_drag()
{
    const int row = pressed_;
    pressed_ = -1;
    dragged_ = row;
    const QPointer<RowDrag> alive(this);
    auto* drag = new QDrag(list_->viewport());
    drag->setMimeData(mime_for(row));
    // The row as it looks, under the pointer.
    const QRect r = list_->ItemRect(row);
    QPixmap picture = list_->viewport()->grab(r);
    drag->setPixmap(picture);
    drag->setHotSpot(press_pos_ - r.topLeft());
    // Escape ends it here as a cancelled drag: nothing moves.
    drag->exec(Qt::MoveAction);
    if (!alive)
        return;
    dragged_ = -1;
    indicator_->hide();
}

bool RowDrag::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != viewport_)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        pressed_ = -1;
        const QPoint pos = e->position().toPoint();
        const int row = list_->ItemAtPos(pos, true);
        if (e->button() == Qt::LeftButton && row >= 0 && draggable_(row, pos)) {
            pressed_ = row;
            press_pos_ = pos;
        }
        return false;
    }
    case QEvent::MouseMove: {
        auto* e = static_cast<QMouseEvent*>(event);
        if (pressed_ < 0 || !(e->buttons() & Qt::LeftButton))
            return false;
        if ((e->position().toPoint() - press_pos_).manhattanLength() < QApplication::startDragDistance())
            return true;   // within the distance the row stays put, selection too
        start_drag();
        return true;
    }
    case QEvent::MouseButtonRelease:
        pressed_ = -1;
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        if (!ours(e->mimeData())) {
            e->ignore();   // the window may take it (a playlist file)
            return false;
        }
        e->setDropAction(Qt::MoveAction);
        e->accept();
        show_gap(gap_at(e->position().toPoint()));
        return true;
    }
    case QEvent::DragLeave:
        indicator_->hide();
        return false;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (!ours(e->mimeData()))
            return false;
        indicator_->hide();
        const int row = dragged_;
        const int gap = gap_at(e->position().toPoint());
        e->setDropAction(Qt::MoveAction);
        e->accept();
        emit rowDropped(row, gap);
        return true;
    }
    default:
        return false;
    }
}

} // namespace zelta
