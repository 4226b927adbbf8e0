#pragma once
// Qt aborts the process when its platform cannot start, most often because
// there is no display to connect to. While one of these lives (around the
// making of the application object), such an end becomes one line on
// standard error saying what to do, and exit status 1. Qt's other messages
// of that moment are held back and passed on when the platform has started.
namespace zelta {

class DisplayGuard {
public:
    DisplayGuard();
    ~DisplayGuard();
    DisplayGuard(const DisplayGuard&) = delete;
    DisplayGuard& operator=(const DisplayGuard&) = delete;
};

// The line printed when no display can be opened: names DISPLAY when it is
// not set, the display that failed otherwise.
const char* no_display_message();

} // namespace zelta
