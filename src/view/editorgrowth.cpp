#include "view/editorgrowth.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace zelta {

// The lines are counted with a layout of their own: the editor's own
// layout fills in blocks lazily, as they are painted.
int editor_content_height(const QPlainTextEdit& editor, int width, int enough)
{
    const QTextDocument* doc = editor.document();
    const qreal margin = doc->documentMargin();
    const QMargins frame = editor.contentsMargins();
    // The vertical scroll bar is always there.
    const qreal text_width = width - frame.left() - frame.right() - editor.verticalScrollBar()->sizeHint().width()
                             - 2 * margin;
    QTextOption option = doc->defaultTextOption();
    option.setWrapMode(editor.wordWrapMode());
    // The editor scrolls unless its viewport holds the lines below the
    // top margin with one more margin and a pixel to spare.
    const auto total = [&](qreal lines) { return int(std::ceil(lines + 3 * margin)) + 1 + frame.top() + frame.bottom(); };
    qreal height = 0;
    for (QTextBlock block = doc->begin(); block.isValid() && total(height) <= enough; block = block.next()) {
        QTextLayout layout(block.text(), editor.font());
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid() && total(height) <= enough; line = layout.createLine()) {
            line.setLineWidth(std::max<qreal>(1, text_width));
            height += line.height();
        }
        layout.endLayout();
    }
    return total(height);
}

QRect grown_editor_rect(const QRect& text_area, int content_height, int bottom)
{
    const int room = std::max(text_area.height(), bottom - text_area.top());
    QRect r = text_area;
    r.setHeight(std::clamp(content_height, text_area.height(), room));
    return r;
}

} // namespace zelta
