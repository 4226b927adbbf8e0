/*
 * Places child widgets by arithmetic instead of a QLayout. The event filter sees the parent resize
 * and calls apply(), which works out each axis on its own with place(). Positions are computed
 * from the designed rectangles and not from the current geometry, so repeated resizing adds up no
 * error.
 */
#include "app/anchors.h"

#include <QEvent>

#include <algorithm>

namespace {

// One axis: returns (start, length) for the parent's actual extent.
std::pair<int, int> place(int start, int length, int designed_extent, int extent,
                          bool near_edge, bool far_edge)
{
    // With a designed extent of 400, a child at 300 with length 80 has a far gap of 20. At extent
    // 500, the far edge alone moves it to 400; both edges keep it at 300 and stretch it to 180.
    const int far_gap = designed_extent - (start + length);
    if (near_edge && far_edge)
        return {start, std::max(0, extent - far_gap - start)};
    if (far_edge)
        return {extent - far_gap - length, length};
    return {start, length};
}

} // namespace

AnchorLayout::AnchorLayout(QWidget* parent, QSize designed)
    : QObject(parent), parent_(parent), designed_(designed)
{
    parent->installEventFilter(this);
}

void AnchorLayout::add(QWidget* child, QRect designed, Qt::Edges anchors)
{
    entries_.push_back({child, designed, anchors});
    apply();
}

void AnchorLayout::set_designed(QWidget* child, QRect designed)
{
    for (Entry& e : entries_)
        if (e.child == child)
            e.designed = designed;
    apply();
}

void AnchorLayout::apply()
{
    const QSize size = parent_->size();
    for (const Entry& e : entries_) {
        const auto [x, w] = place(e.designed.x(), e.designed.width(), designed_.width(),
                                  size.width(), e.anchors & Qt::LeftEdge,
                                  e.anchors & Qt::RightEdge);
        const auto [y, h] = place(e.designed.y(), e.designed.height(), designed_.height(),
                                  size.height(), e.anchors & Qt::TopEdge,
                                  e.anchors & Qt::BottomEdge);
        e.child->setGeometry(x, y, w, h);
    }
}

bool AnchorLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent_ && event->type() == QEvent::Resize)
        apply();
    return QObject::eventFilter(watched, event);
}
