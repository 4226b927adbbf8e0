#pragma once
// Text output of the rows, in the painter's current font with a fixed line
// pitch of row::kLineHeight. Both draw opaque: each piece of text first
// fills its own extent with the background colour.
#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <string>
#include <string_view>

class QPainter;

namespace zelta {

// One line with its top-left corner at `at`, as it stands. Returns its width.
int text_out(QPainter& painter, QPoint at, const QString& text, const QColor& fg, const QColor& bg);

// One line of text as an edit control shows it.
struct EditLine {
    QString chars;            // what is shown, ampersands resolved
    QList<qsizetype> marked;  // indexes in `chars` to underline, ascending
};
// The first max_lines lines of text: a new line only at CR LF, CR or LF;
// "&" is not shown and marks the character after it; "&&" shows one "&".
// An empty text is one empty line.
QList<EditLine> edit_lines(const QString& text, int max_lines);

// Text laid out the way an edit control shows it (edit_lines): from the top-left corner,
// never wrapped; clipped to `rect`, and a last line that fits only in part
// is left out. The character after a "&" is underlined. Tabs and other
// control characters are not expanded: each shows as an empty box.
void draw_edit_text(QPainter& painter, const QRect& rect, const QString& text, const QColor& fg,
                    const QColor& bg);

// The part of a text's bytes that draw_edit_text can show in max_lines
// lines: each line cut after kShownLineBytes bytes (far wider than any
// row), the lines after max_lines left out. A text of megabytes costs
// about what a short one does.
inline constexpr size_t kShownLineBytes = 1024;
std::string shown_part(std::string_view bytes, int max_lines);

} // namespace zelta
