#include "view/rowdrag.h"

#include "view/listbox.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFrame>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

namespace zelta {

RowDrag::RowDrag(VirtualListBox* list, std::function<bool(int, QPoint)> draggable)
    : QObject(list), list_(list), viewport_(list->viewport()), draggable_(std::move(draggable)),
      indicator_(new QFrame(viewport_))
{
    indicator_->setObjectName(QStringLiteral("drop_indicator"));
    // Its own role: inherited from the viewport it would be the rows'
    // background, and the line would not show.
    indicator_->setBackgroundRole(QPalette::Window);
    indicator_->setAutoFillBackground(true);
    indicator_->setAttribute(Qt::WA_TransparentForMouseEvents);
    indicator_->hide();
    list_->setDragSource(draggable_);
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

QMimeData* RowDrag::mime_for(const std::vector<int>& rows) const
{
    QByteArray numbers;
    for (int row : rows) {
        if (!numbers.isEmpty())
            numbers += ',';
        numbers += QByteArray::number(row);
    }
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(kRowDragMimeType), numbers);
    return data;
}

void RowDrag::begin(int row)
{
    dragged_ = row;
    if (list_->IsSelected(row))
        rows_ = list_->Selection();
    else
        rows_ = {row};
}

void RowDrag::end()
{
    dragged_ = -1;
    rows_.clear();
}

bool RowDrag::ours(const QMimeData* data) const
{
    // Only a drag that this list started: another window's row is no row here.
    return dragged_ >= 0 && data && data->hasFormat(QString::fromLatin1(kRowDragMimeType));
}

void RowDrag::show_gap(int gap)
{
    // A line two pixels high on the edge between two rows, in the colour
    // of the selection, so that it shows on light and dark themes alike;
    // between two selected rows, in the colour of text on the rows.
    const int count = list_->Count();
    const int y = gap == count && gap > 0 ? list_->ItemRect(gap - 1).bottom() + 1 : list_->ItemRect(gap).top();
    const bool within = gap > 0 && gap < count && list_->IsSelected(gap - 1) && list_->IsSelected(gap);
    QPalette pal = indicator_->palette();
    pal.setColor(indicator_->backgroundRole(),
                 list_->palette().color(within ? QPalette::Text : QPalette::Highlight));
    indicator_->setPalette(pal);
    indicator_->setGeometry(0, std::max(0, y - 1), list_->viewport()->width(), 3);
    indicator_->raise();
    indicator_->show();
}

QPixmap RowDrag::picture(QRect& area) const
{
    // The rows in sight, each where it is, so that the block looks as it
    // lies in the list (gaps of unselected rows left clear).
    const QRect view = viewport_->rect();
    std::vector<QRect> shown;
    for (int row : rows_) {
        const QRect r = list_->ItemRect(row).intersected(view);
        if (!r.isEmpty())
            shown.push_back(r);
    }
    area = QRect();
    for (const QRect& r : shown)
        area |= r;
    if (area.isEmpty())
        return {};
    QPixmap picture(area.size() * viewport_->devicePixelRatioF());
    picture.setDevicePixelRatio(viewport_->devicePixelRatioF());
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    for (const QRect& r : shown)
        painter.drawPixmap(r.topLeft() - area.topLeft(), viewport_->grab(r));
    return picture;
}

void RowDrag::start_drag()
{
    const int row = pressed_;
    pressed_ = -1;
    begin(row);
    list_->pressBecameDrag();
    const QPointer<RowDrag> alive(this);
    auto* drag = new QDrag(viewport_);
    drag->setMimeData(mime_for(rows_));
    // The rows as they look, under the pointer.
    QRect area;
    drag->setPixmap(picture(area));
    drag->setHotSpot(press_pos_ - area.topLeft());
    // Escape ends it here as a cancelled drag: nothing moves.
    drag->exec(Qt::MoveAction);
    if (!alive)
        return;
    end();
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
        const std::vector<int> rows = rows_;
        const int row = dragged_;
        const int gap = gap_at(e->position().toPoint());
        e->setDropAction(Qt::MoveAction);
        e->accept();
        emit rowsDropped(rows, row, gap);
        return true;
    }
    default:
        return false;
    }
}

} // namespace zelta
