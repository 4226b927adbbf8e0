#pragma once
// Fonts named by a list of families in order of preference. Asking the font
// system for a family that is not installed makes it search for a stand-in
// each time, so the first installed family of the list is found once per
// list, from the families the font database already knows.
#include <QFont>
#include <QString>
#include <QStringList>

namespace zelta {

// The first of `preferred` that is installed (as the database spells it),
// or an empty string when none is.
QString first_installed_family(const QStringList& preferred);

// A font of the first installed family of `preferred`, or of whatever the
// font system gives for `hint` when none is installed.
QFont font_of(const QStringList& preferred, QFont::StyleHint hint, int pixel_size);

} // namespace zelta
