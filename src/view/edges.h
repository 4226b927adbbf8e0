#pragma once
// Two-pixel 3-D borders in the classic desktop style: raised buttons, sunken
// wells, etched and bumped lines.
#include <QColor>
#include <QRect>

class QPainter;
class QPalette;

namespace zelta {

enum class Edge { Raised, Sunken, Etched, Bump };

// The four shades of a 3-D border, lightest first.
struct EdgeColors {
    QColor highlight;    // brightest: the lit side of a raised button
    QColor light;
    QColor shadow;
    QColor dark_shadow;  // darkest: the outer shaded side of a raised button

    // Light, midlight, dark and shadow of the palette's active group: the
    // roles that Qt fills from the desktop's four 3-D colours.
    static EdgeColors from(const QPalette& palette);
    // The same from the application palette.
    static EdgeColors standard();
};

// Draws the border along the inside of `rect` (all four sides) and returns
// `rect` inset by the border's width (2) when `adjust`, else `rect`.
QRect draw_edge(QPainter& painter, QRect rect, Edge style, bool adjust,
                const EdgeColors& colors = EdgeColors::standard());

} // namespace zelta
