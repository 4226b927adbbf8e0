#pragma once
// The setting labels of a row: which ones the entry's mode shows and their
// texts. Painting and hit-testing both format them here, so that a label's
// hit area is exactly the text painted.
#include <QString>

struct TTextItem;

namespace zelta {

inline bool shows_speed(int mode) { return mode > 0; }
inline bool shows_duration(int mode) { return mode >= 2 && mode <= 4; }
inline bool shows_blink(int mode) { return mode == 2; }

QString speed_text(const TTextItem& item);     // "spd:medium"
QString duration_text(const TTextItem& item);  // "dur:long"
QString blink_text(const TTextItem& item);     // "blink:no"

// The values alone, as the labels show them: "medium", "long", "no".
QString speed_value(const TTextItem& item);
QString duration_value(const TTextItem& item);
QString blink_value(const TTextItem& item);

} // namespace zelta
