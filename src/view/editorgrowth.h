#pragma once
// While a row's text is edited, the editor grows downwards over the rows
// below it to show every wrapped line of the text, up to the list's
// bottom; past that it scrolls. Only the editor's rectangle changes: the
// rows keep their geometry and painting, and the editor is back to its
// row's text area when it next opens on a short text.
#include <QRect>

class QPlainTextEdit;

namespace zelta {

// The height that shows every wrapped line of the editor's text when it
// is `width` wide, frame and margins included. Counting stops once the
// height passes `enough`: the lines below scroll, and a text of megabytes
// costs no more than a screenful.
int editor_content_height(const QPlainTextEdit& editor, int width, int enough);

// The editor's rectangle over the text area of its row: as tall as
// `content_height` asks, never shorter than the area, and not past
// `bottom` (the list's inner height) unless the area itself is.
QRect grown_editor_rect(const QRect& text_area, int content_height, int bottom);

} // namespace zelta
