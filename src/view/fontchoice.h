#pragma once
// Fonts named by a list of families in order of preference. Asking the font
// system for a family that is not installed makes it search for a stand-in
// each time, so the first installed family of the list is found once per
// list, from the families the font database already knows.
#include <QFont>
#include <QString>
#include <QStringList>

#include <thread>

namespace zelta {

// The first of `preferred` that is installed (as the database spells it),
// or an empty string when none is.
QString first_installed_family(const QStringList& preferred);

// A font of the first installed family of `preferred`, or of whatever the
// font system gives for `hint` when none is installed.
QFont font_of(const QStringList& preferred, QFont::StyleHint hint, int pixel_size);

// Reads the system's font configuration (fontconfig: its files and its cache
// of the installed fonts, a good part of a start) on a thread of its own
// while Qt starts. The first font looked up here waits for it instead of
// reading it again. One, made at the start of main and kept to its end.
class FontConfigPreload {
public:
    FontConfigPreload();
    ~FontConfigPreload();
    FontConfigPreload(const FontConfigPreload&) = delete;
    FontConfigPreload& operator=(const FontConfigPreload&) = delete;

    // Waits for a preload under way; returns at once when there is none.
    static void wait();

private:
    std::thread thread_;
};

} // namespace zelta
