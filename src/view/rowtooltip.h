#pragma once
// Tooltips over the playlist's rows: what the display receives of the
// row's entry and what it would not show as the row does. The text is
// worked out afresh from the entry each time, so it follows every change.
#include <QKeySequence>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

#include <functional>

class QFont;
class VirtualListBox;
struct TTextItem;

namespace zelta {

enum class RowTarget;

// The received text, then one line per finding, then Fit Text to Display
// (under its key) when it would change the text:
//   The display shows: "Dnes zavxeno [0x16] C"
//   Only 16 of 27 characters are shown in this mode: "Dnes zavřeno – C".
//   "ř" arrives as "x"; "–" arrives as control byte 0x16.
//   Edit > Fit Text to Display (Ctrl+T) makes it "Dnes zavreno - Closed today".
QString row_tooltip_text(const TTextItem& item, const QKeySequence& fit_key);

// The tooltip's first line, rows counted from 1: "Row 4 of 9."
QString row_heading(int index, int count);

// What a click on a part of the row does, said before the display's text
// when the pointer rests on that part: "Speed: slow. Click or press S for
// the next speed". Empty for the text and the row's margins.
QString row_part_hint(const TTextItem& item, RowTarget target);

// Plain lines as rich text in `font` (tooltips otherwise take their own).
QString tooltip_in_font(const QString& text, const QFont& font);

// Watches the list's viewport: a tooltip event over row i shows text(i) in
// the list's font, and a tooltip shown that way is brought up to date
// whenever the list repaints (the entry under it changed). Painting is not
// touched. Owned by the list.
class RowToolTips : public QObject {
public:
    // `hint(index, pos, area)`, when given, comes right after the first
    // line of text(index) (the row's heading): what the part of the row
    // under pos (viewport coordinates) does, with that part's rectangle in
    // area.
    RowToolTips(VirtualListBox* list, std::function<QString(int index)> text,
                std::function<QString(int index, QPoint pos, QRect& area)> hint = {});

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows the tooltip of the row at pos (viewport coordinates) or hides it.
    void show_at(QPoint pos, QPoint global_pos);
    void refresh();
    QString tip_at(int index, QPoint pos, QRect* area = nullptr) const;

    VirtualListBox* list_;
    // Compared with, never called through: events reach the filter while
    // the list is half destroyed (its viewport goes first).
    const QObject* viewport_;
    std::function<QString(int)> text_;
    std::function<QString(int, QPoint, QRect&)> hint_;
    QString shown_; // what the tooltip holds when it is ours
    QPoint pos_, global_pos_; // where it was asked for
    bool refresh_due_ = false;
};

} // namespace zelta
