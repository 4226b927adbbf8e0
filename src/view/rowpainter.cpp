/*
 * Paints a row from back to front: background and raised edge, icon, setting labels, text, and
 * last the mark. RowStyle::from() gathers font, colours and pictures from the list once, and
 * paint_row() combines them with the entry and with positions worked out from the row's rectangle.
 */
#include "view/rowpainter.h"

#include "link/check.h"
#include "model/codepage.h"
#include "model/textitem.h"
#include "view/drawtext.h"
#include "view/fontchoice.h"
#include "view/rowgeometry.h"
#include "view/rowlabels.h"

#include <QPainter>
#include <QWidget>

namespace zelta {

QFont list_font()
{
    // Where "MS Sans Serif" is missing, prefer an Arial-metric face (as its
    // outline successor is) over whatever sans serif comes first: the layout
    // was measured with the narrow original.
    return font_of({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("DejaVu Sans")},
                   QFont::SansSerif, 11);
}

RowStyle RowStyle::from(const QWidget& list)
{
    // The Active group is named outright, so the row colours stay the same when the list's window
    // is not the active one.
    const QPalette& pal = list.palette();
    return {list.font(),
            pal.color(QPalette::Active, QPalette::Base),
            pal.color(QPalette::Active, QPalette::Text),
            pal.color(QPalette::Active, QPalette::Highlight),
            pal.color(QPalette::Active, QPalette::HighlightedText),
            EdgeColors::from(pal),
            ModeStrip::standard(),
            WarningMark::standard(),
            WarningMark::error()};
}

void paint_row(QPainter& p, const QRect& r, const TTextItem& item, bool selected, const RowStyle& s)
{
    const QColor& bg = selected ? s.highlight : s.window;
    const QColor& fg = selected ? s.highlighted_text : s.window_text;
    p.save();
    // Narrows the clip the caller has set instead of replacing it; restore() at the end brings the
    // caller's clip and font back.
    p.setClipRect(r, Qt::IntersectClip);

    p.fillRect(r, bg);
    draw_edge(p, r, Edge::Raised, false, s.edges);
    const QRect icon = draw_edge(p, row::icon_frame(r), Edge::Sunken, true, s.edges);
    s.strip.draw(p, icon, item.mode, item.inverse);

    p.setFont(s.font);
    if (shows_speed(item.mode))
        text_out(p, row::speed_pos(r), speed_text(item), fg, bg);
    if (shows_duration(item.mode))
        text_out(p, row::duration_pos(r), duration_text(item), fg, bg);
    if (shows_blink(item.mode))
        text_out(p, row::blink_pos(r), blink_text(item), fg, bg);

    const QRect text = draw_edge(p, row::text_area(r), Edge::Etched, true, s.edges);
    draw_edit_text(p, text, decode_text(item.text), fg, bg);
    // Comes after the text because the mark first fills its own patch with `bg`, which covers a
    // long text running beneath it. Only a row with a finding gets a mark, and breaks_programme()
    // then picks which of the two.
    if (has_finding(item))
        (breaks_programme(item) ? s.error_mark : s.mark).draw(p, row::mark_rect(r), bg);
    p.restore();
}

} // namespace zelta
