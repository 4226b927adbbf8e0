#pragma once
// For the start-up helpers: once the window has painted for the first
// time, prints the monotonic clock in nanoseconds and ends the process on
// the spot, so that shutting down is not counted.
#include "paintprobe.h"

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace bench {

inline void exit_after_first_paint(QWidget* window)
{
    new PaintProbe(window, [] {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        char line[32];
        const int n = std::snprintf(line, sizeof line, "%lld\n",
                                    now.tv_sec * 1'000'000'000LL + now.tv_nsec);
        (void)!write(STDOUT_FILENO, line, std::size_t(n));
        _exit(0);
    });
}

} // namespace bench
