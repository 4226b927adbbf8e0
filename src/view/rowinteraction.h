#pragma once
// What a left press on a row hits, and the step each setting takes.
#include <QPoint>
#include <QRect>
#include <QString>

class QFontMetrics;
struct TTextItem;

namespace zelta {

enum class RowTarget { None, Icon, Speed, Duration, Blink };

// True when `p` lies on `text` drawn with its top-left corner at (x, y):
// the text's advance wide and one line (row::kLineHeight) high.
bool label_hit(const QFontMetrics& fm, int x, int y, QPoint p, const QString& text);

// The part of row `row` showing `item` under `p`: the icon frame (border
// included), else the speed, duration or blink label if the mode shows it.
// `fm` is for the font the row was painted with.
RowTarget row_target(const TTextItem& item, const QRect& row, QPoint p, const QFontMetrics& fm);

// Where that part lies: the area that row_target() answers `target` for.
QRect target_rect(const TTextItem& item, const QRect& row, RowTarget target, const QFontMetrics& fm);

// Whether a row of `mode` shows the label of `target` (the icon: always).
bool mode_shows(int mode, RowTarget target);

// One click on a label: speed +1 (modes 2 to 4 skip medium), back to 0 past
// 2; duration +1, back to 0 past 2; blink toggles. A value outside its range
// takes the same steps. Icon and None change nothing.
void advance_setting(TTextItem& item, RowTarget target);

// Mode menu position 0..13: the first column holds the modes 0..6 plain, the
// second the same modes inverse.
constexpr int kMenuPositions = 14;
constexpr int mode_for_position(int i) { return i <= 6 ? i : i - 7; }
constexpr bool inverse_for_position(int i) { return i > 6; }

} // namespace zelta
