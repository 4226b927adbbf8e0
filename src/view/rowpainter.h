#pragma once
// Painting one playlist row: the raised row, the mode icon in its sunken
// frame, the setting labels the mode uses, the text in its etched frame and,
// when the display will not show the row as typed, the warning mark (the
// error mark when its text breaks the programme).
#include "view/edges.h"
#include "view/modestrip.h"
#include "view/warningmark.h"

#include <QColor>
#include <QFont>

class QPainter;
class QRect;
class QWidget;
struct TTextItem;

namespace zelta {

// The list's font: "MS Sans Serif" 11 pixels, or a sans-serif stand-in.
QFont list_font();

// Everything a row takes from the list besides its entry.
struct RowStyle {
    QFont font;
    QColor window, window_text;          // an unselected row
    QColor highlight, highlighted_text;  // the selected row
    EdgeColors edges;
    ModeStrip strip;
    WarningMark mark = WarningMark::standard(); // rows with a finding of the display check
    WarningMark error_mark = WarningMark::error(); // rows whose text breaks the programme

    // The list's font and palette, and the embedded icon strip.
    static RowStyle from(const QWidget& list);
};

// Paints `item` into the row rectangle `row` (list client coordinates; the
// row spans the list's width). Reads the entry afresh and keeps nothing.
void paint_row(QPainter& painter, const QRect& row, const TTextItem& item, bool selected,
               const RowStyle& style);

} // namespace zelta
