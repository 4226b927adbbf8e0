#pragma once
// Text output of the rows, in the painter's current font with a fixed line
// pitch of row::kLineHeight. Both draw opaque: each piece of text first
// fills its own extent with the background colour.
#include <QColor>
#include <QPoint>
#include <QRect>
#include <QString>

class QPainter;

namespace zelta {

// One line with its top-left corner at `at`, as it stands. Returns its width.
int text_out(QPainter& painter, QPoint at, const QString& text, const QColor& fg, const QColor& bg);

// Text laid out the way an edit control shows it: from the top-left corner,
// never wrapped; a new line only at CR LF, CR or LF; clipped to `rect`, and a
// last line that fits only in part is left out. "&" is not drawn and
// underlines the character after it; "&&" draws one "&". Tabs and other
// control characters are not expanded: each shows as an empty box.
void draw_edit_text(QPainter& painter, const QRect& rect, const QString& text, const QColor& fg,
                    const QColor& bg);

} // namespace zelta
