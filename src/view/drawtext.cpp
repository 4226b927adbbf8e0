/*
 * Draws plain text the way an edit field or label shows it, with "&" marks as underlines and
 * control characters as boxes. draw_edit_text() works out how many lines fit, edit_lines() splits
 * just that many, and draw_line() paints each through text_out(), moving right by the width it
 * returns. shown_part() works on raw bytes beforehand and cuts a large text down to what can be
 * seen.
 */
#include "view/drawtext.h"

#include "view/rowgeometry.h"

#include <QFontMetrics>
#include <QList>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <utility>

namespace zelta {
namespace {

using row::kLineHeight;

// Where the baseline sits below a line's top: a font taller than the pitch
// is moved up so that its descent stays inside the line.
int baseline(const QFontMetrics& fm) { return std::min(fm.ascent(), kLineHeight - fm.descent()); }

bool is_control(QChar c) { return c.category() == QChar::Other_Control; }

// Measuring stops a little past the right edge: a very long line costs no
// more than a short one.
constexpr qsizetype kChunk = 64;

void draw_box(QPainter& p, const QFontMetrics& fm, int x, int top, int advance, const QColor& fg)
{
    const int cap = std::max(3, fm.capHeight());
    // The box stands on the baseline, a pixel in from each side: with an advance of 8, a cap
    // height of 9 and the baseline at 12, it covers 6 columns and rows 3 to 11.
    const QRect box(x + 1, top + baseline(fm) - cap, std::max(2, advance - 2), cap);
    p.fillRect(QRect(box.left(), box.top(), box.width(), 1), fg);
    p.fillRect(QRect(box.left(), box.bottom(), box.width(), 1), fg);
    p.fillRect(QRect(box.left(), box.top(), 1, box.height()), fg);
    p.fillRect(QRect(box.right(), box.top(), 1, box.height()), fg);
}

void draw_line(QPainter& p, const QFontMetrics& fm, const QRect& rect, int top, const EditLine& line,
               const QColor& fg, const QColor& bg)
{
    const int box_advance = fm.horizontalAdvance(QLatin1Char('0'));
    // One iterator serves the whole line, which relies on edit_lines() adding the marks in
    // ascending order.
    auto marked = line.marked.cbegin();
    int x = rect.left();
    for (qsizetype i = 0; i < line.chars.size() && x < rect.left() + rect.width();) {
        if (is_control(line.chars[i])) {
            p.fillRect(QRect(x, top, box_advance, kLineHeight), bg);
            draw_box(p, fm, x, top, box_advance, fg);
            if (marked != line.marked.cend() && *marked == i) {
                p.fillRect(QRect(x, top + baseline(fm) + fm.underlinePos(), box_advance, fm.lineWidth()), fg);
                ++marked;
            }
            x += box_advance;
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < line.chars.size() && end - i < kChunk && !is_control(line.chars[end]))
            ++end;
        const QString run = line.chars.mid(i, end - i);
        const int width = text_out(p, QPoint(x, top), run, fg, bg);
        for (; marked != line.marked.cend() && *marked < end; ++marked) {
            // Marks count from the start of the line, the run from i: for a run starting at 3, a
            // mark at 5 lies after the run's first 2 characters.
            const int ux = x + fm.horizontalAdvance(run.left(*marked - i));
            const int uw = fm.horizontalAdvance(run.at(*marked - i));
            p.fillRect(QRect(ux, top + baseline(fm) + fm.underlinePos(), uw, fm.lineWidth()), fg);
        }
        x += width;
        i = end;
    }
}

} // namespace

// The background fills the full line height before the text goes on top. The pen stays set to fg
// afterwards, so a caller that minds must save the painter, as draw_edit_text() does.
int text_out(QPainter& painter, QPoint at, const QString& text, const QColor& fg, const QColor& bg)
{
    const QFontMetrics fm = painter.fontMetrics();
    const int width = fm.horizontalAdvance(text);
    painter.fillRect(QRect(at, QSize(width, kLineHeight)), bg);
    painter.setPen(fg);
    painter.drawText(QPoint(at.x(), at.y() + baseline(fm)), text);
    return width;
}

// "&File" gives "File" with mark 0, and "a&&b" gives "a&b" without one. A "&" at the end of the
// text or before a line break is dropped. CR, LF and CR LF each end one line.
QList<EditLine> edit_lines(const QString& text, int max_lines)
{
    QList<EditLine> lines;
    EditLine line;
    for (qsizetype i = 0; i < text.size() && lines.size() < max_lines; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
            lines.append(std::exchange(line, EditLine{}));
        } else if (c == QLatin1Char('&')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('&')) {
                line.chars += c;
                ++i;
            } else if (i + 1 < text.size() && text[i + 1] != QLatin1Char('\r')
                       && text[i + 1] != QLatin1Char('\n')) {
                line.marked.append(line.chars.size());
            }
        } else {
            line.chars += c;
        }
    }
    // Adds what follows the last break, even when empty: an empty text is one empty line, and "a"
    // with a break after it is two, if max_lines allows.
    if (lines.size() < max_lines)
        lines.append(std::move(line));
    return lines;
}

std::string shown_part(std::string_view bytes, int max_lines)
{
    std::string out;
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    // The next CR and LF, each found once: memchr over megabytes is quick.
    const auto next = [end](const char* from, char c) {
        const void* found = std::memchr(from, c, size_t(end - from));
        return found ? static_cast<const char*>(found) : end;
    };
    const char* cr = next(begin, '\r');
    const char* lf = next(begin, '\n');
    for (const char* line = begin; max_lines > 0; --max_lines) {
        // Each position is searched again only once the line has passed it. In a text without CR,
        // cr stays at end and the bytes are scanned for it just once.
        if (cr < line)
            cr = next(line, '\r');
        if (lf < line)
            lf = next(line, '\n');
        const char* stop = std::min(cr, lf);
        // Only the line's content is cut; its break is copied below, so the result keeps the same
        // line structure.
        out.append(line, std::min(size_t(stop - line), kShownLineBytes));
        if (stop == end)
            break;
        const char* after = stop + (stop == cr && stop + 1 < end && stop[1] == '\n' ? 2 : 1);
        out.append(stop, after);
        line = after;
    }
    return out;
}

void draw_edit_text(QPainter& painter, const QRect& rect, const QString& text, const QColor& fg,
                    const QColor& bg)
{
    const int fitting = rect.height() / kLineHeight;   // whole lines only
    if (fitting <= 0 || rect.width() <= 0)
        return;
    const QFontMetrics fm = painter.fontMetrics();
    painter.save();
    // draw_line() may paint its last run beyond the right edge; the clip cuts that off.
    painter.setClipRect(rect, Qt::IntersectClip);
    const QList<EditLine> lines = edit_lines(text, fitting);
    for (qsizetype n = 0; n < lines.size(); ++n)
        draw_line(painter, fm, rect, rect.top() + int(n) * kLineHeight, lines[n], fg, bg);
    painter.restore();
}

} // namespace zelta
