/*
 * Maps a point in a playlist row to the part it hits, gives that part's rectangle, and steps the
 * setting behind it. Hit testing and rectangles share the same label positions, texts and line
 * height, so both follow the text now shown.
 */
#include "view/rowinteraction.h"

#include "model/textitem.h"
#include "view/rowgeometry.h"
#include "view/rowlabels.h"

#include <QFontMetrics>

namespace zelta {

// Half-open on both axes: at x = 55 a label 20 wide takes 55 to 74. An empty text has no width and
// is never hit.
bool label_hit(const QFontMetrics& fm, int x, int y, QPoint p, const QString& text)
{
    const int w = fm.horizontalAdvance(text);
    return x <= p.x() && p.x() < x + w && y <= p.y() && p.y() < y + row::kLineHeight;
}

RowTarget row_target(const TTextItem& item, const QRect& row, QPoint p, const QFontMetrics& fm)
{
    if (row::icon_frame(row).contains(p))
        return RowTarget::Icon;
    // A label counts only if the item's mode shows it, so a click where a hidden one would be
    // gives None.
    auto hit = [&](QPoint at, const QString& text) { return label_hit(fm, at.x(), at.y(), p, text); };
    if (shows_speed(item.mode) && hit(row::speed_pos(row), speed_text(item)))
        return RowTarget::Speed;
    if (shows_duration(item.mode) && hit(row::duration_pos(row), duration_text(item)))
        return RowTarget::Duration;
    if (shows_blink(item.mode) && hit(row::blink_pos(row), blink_text(item)))
        return RowTarget::Blink;
    return RowTarget::None;
}

// Does not ask whether the mode shows the label; mode_shows() answers that. None gives an empty
// rectangle.
QRect target_rect(const TTextItem& item, const QRect& row, RowTarget target, const QFontMetrics& fm)
{
    auto label = [&](QPoint at, const QString& text) {
        return QRect(at, QSize(fm.horizontalAdvance(text), row::kLineHeight));
    };
    switch (target) {
    case RowTarget::Icon: return row::icon_frame(row);
    case RowTarget::Speed: return label(row::speed_pos(row), speed_text(item));
    case RowTarget::Duration: return label(row::duration_pos(row), duration_text(item));
    case RowTarget::Blink: return label(row::blink_pos(row), blink_text(item));
    case RowTarget::None: break;
    }
    return {};
}

bool mode_shows(int mode, RowTarget target)
{
    switch (target) {
    case RowTarget::Icon: return true;
    case RowTarget::Speed: return shows_speed(mode);
    case RowTarget::Duration: return shows_duration(mode);
    case RowTarget::Blink: return shows_blink(mode);
    case RowTarget::None: break;
    }
    return false;
}

void advance_setting(TTextItem& item, RowTarget target)
{
    // Steps in int: a hand-edited 127 must not wrap round.
    switch (target) {
    case RowTarget::Speed: {
        int speed = item.speed + 1;
        // Modes 2 to 4 have no speed 1: they alternate 0, 2, 0, while other modes go 0, 1, 2, 0.
        if (item.mode >= 2 && item.mode <= 4 && speed == 1)
            speed = 2;
        // Anything past 2 returns to 0, so a stored 127 becomes 128 here and then 0.
        item.speed = static_cast<int8_t>(speed > 2 ? 0 : speed);
        break;
    }
    case RowTarget::Duration: {
        const int duration = item.duration + 1;
        item.duration = static_cast<int8_t>(duration > 2 ? 0 : duration);
        break;
    }
    case RowTarget::Blink:
        item.blink = !item.blink;
        break;
    case RowTarget::Icon:
    case RowTarget::None:
        break;
    }
}

} // namespace zelta
