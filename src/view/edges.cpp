#include "view/edges.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace zelta {
namespace {

// One line of a border: top and left in `lit`, then bottom and right in
// `shaded`, which take the two corners where they meet the lit sides.
void draw_line(QPainter& p, const QRect& r, const QColor& lit, const QColor& shaded)
{
    if (r.width() <= 0 || r.height() <= 0)
        return;
    p.fillRect(QRect(r.left(), r.top(), r.width() - 1, 1), lit);
    p.fillRect(QRect(r.left(), r.top(), 1, r.height() - 1), lit);
    p.fillRect(QRect(r.left(), r.top() + r.height() - 1, r.width(), 1), shaded);
    p.fillRect(QRect(r.left() + r.width() - 1, r.top(), 1, r.height()), shaded);
}

} // namespace

EdgeColors EdgeColors::from(const QPalette& palette)
{
    return {palette.color(QPalette::Active, QPalette::Light),
            palette.color(QPalette::Active, QPalette::Midlight),
            palette.color(QPalette::Active, QPalette::Dark),
            palette.color(QPalette::Active, QPalette::Shadow)};
}

EdgeColors EdgeColors::standard() { return from(QGuiApplication::palette()); }

QRect draw_edge(QPainter& painter, QRect rect, Edge style, bool adjust, const EdgeColors& c)
{
    // Outer line (lit, shaded), then inner line (lit, shaded).
    struct Shades {
        const QColor *outer_lit, *outer_shaded, *inner_lit, *inner_shaded;
    };
    Shades s{};
    switch (style) {
    case Edge::Raised: s = {&c.light, &c.dark_shadow, &c.highlight, &c.shadow}; break;
    case Edge::Sunken: s = {&c.shadow, &c.highlight, &c.dark_shadow, &c.light}; break;
    case Edge::Etched: s = {&c.shadow, &c.highlight, &c.highlight, &c.shadow}; break;
    case Edge::Bump: s = {&c.light, &c.dark_shadow, &c.dark_shadow, &c.light}; break;
    }
    draw_line(painter, rect, *s.outer_lit, *s.outer_shaded);
    draw_line(painter, rect.adjusted(1, 1, -1, -1), *s.inner_lit, *s.inner_shaded);
    return adjust ? rect.adjusted(2, 2, -2, -2) : rect;
}

} // namespace zelta
