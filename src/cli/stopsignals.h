#pragma once
// SIGINT and SIGTERM stop a send while a StopOnSignals lives: the first
// after the entry being written (at once when the line is held), the
// second at once. Every command that sends takes them this way.
#include "link/sender.h"

#include <csignal>

namespace zeltactl {

class StopOnSignals {
public:
    explicit StopOnSignals(zelta::SendStop& stop);
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;

    // The first signal that came, 0 for none.
    int caught() const;

private:
    struct sigaction old_int_ {};
    struct sigaction old_term_ {};
};

// "zeltactl: COMMAND: stopped by SIGINT: 2 of 5 entries sent[, without the
// end byte]" on stderr; who names the sign when several were sent to.
void print_stopped(const char* command, int signal, const zelta::SendResult& result, const char* who = nullptr);

} // namespace zeltactl
