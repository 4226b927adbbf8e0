#pragma once
// What a rule's playlist would come to on the sign, as the rule sends it:
// refused (a text that breaks the programme, on a rule that refuses) or
// garbled (letters the seven-bit line turns into others, on a rule that
// does not fit its texts). Read from the playlist as it is now, so that a
// playlist changed after its rule was made is warned about too.
#include "signs/schedule.h"

#include <QString>
#include <QStringList>

namespace zelta {

// One line for each row concerned, naming the rule (counted from 1), the
// playlist, the row (counted from 1) and the letters; translated. A
// playlist that cannot be read gives nothing here (apply says why).
QStringList rule_warnings(const ScheduleRule& rule, int number);

// Whether the rule refuses texts that would break the programme (neither
// fit nor as is).
inline bool rule_refuses(const ScheduleRule& rule) { return !rule.fit && !rule.as_is; }

} // namespace zelta
