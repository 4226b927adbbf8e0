#pragma once
// Geometry of a playlist row, in list client coordinates. Painting,
// hit-testing and the in-place editor all take their rectangles from here.
// A rectangle (l, t, r, b) holds the points l <= x < r, t <= y < b; QRect's
// right()/bottom() are inclusive, so build with QRect(QPoint, QSize) or
// from_ltrb().
#include <QPoint>
#include <QRect>

namespace zelta::row {

constexpr int kHeight = 56;      // every row
constexpr int kTextLeft = 130;   // absolute x of the text area's left edge
constexpr int kLabelX = 55;      // label column, from the row's left
constexpr int kSpeedY = 4;       // label tops, from the row's top
constexpr int kDurationY = 20;
constexpr int kBlinkY = 36;
constexpr int kLineHeight = 13;  // line pitch of the list's font, labels and text alike
constexpr int kStripCell = 50;   // one mode icon in the strip
constexpr int kMarkSize = 16;    // the warning mark, square

inline QRect from_ltrb(int l, int t, int r, int b) { return QRect(l, t, r - l, b - t); }

// The sunken square around the icon, border included.
inline QRect icon_frame(const QRect& row)
{
    const int h = row.height();
    return from_ltrb(row.left() + 3, row.top() + 3, row.left() + h - 3, row.top() + h - 3);
}

// Where the icon itself goes: the frame less its 2-pixel border.
inline QRect icon_rect(const QRect& row) { return icon_frame(row).adjusted(2, 2, -2, -2); }

inline QPoint speed_pos(const QRect& row) { return row.topLeft() + QPoint(kLabelX, kSpeedY); }
inline QPoint duration_pos(const QRect& row) { return row.topLeft() + QPoint(kLabelX, kDurationY); }
inline QPoint blink_pos(const QRect& row) { return row.topLeft() + QPoint(kLabelX, kBlinkY); }

// The text area: the row inset by 2, its left edge at x = 130.
inline QRect text_area(const QRect& row)
{
    const QRect a = row.adjusted(2, 2, -2, -2);
    return from_ltrb(kTextLeft, a.top(), a.left() + a.width(), a.top() + a.height());
}

// Inside the etched frame: where the text is drawn.
inline QRect text_draw_rect(const QRect& row) { return text_area(row).adjusted(2, 2, -2, -2); }

// The warning mark: at the right end of the text area, inside its frame,
// 2 pixels from its right edge and centred from top to bottom.
inline QRect mark_rect(const QRect& row)
{
    const QRect t = text_draw_rect(row);
    return QRect(t.left() + t.width() - 2 - kMarkSize, t.top() + (t.height() - kMarkSize) / 2, kMarkSize,
                 kMarkSize);
}

// Mode m's icon in the strip.
inline QRect strip_cell(int mode) { return QRect(kStripCell * mode, 0, kStripCell, kStripCell); }

} // namespace zelta::row
