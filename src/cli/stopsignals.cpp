/*
 * Turns SIGINT and SIGTERM into requests on a single SendStop, shared with the handler through
 * globals, so only one StopOnSignals may live at a time.
 */
#include "cli/stopsignals.h"

#include <cstdio>

namespace zeltactl {
namespace {

zelta::SendStop* g_stop = nullptr;
volatile sig_atomic_t g_caught = 0;

void on_signal(int signal)
{
    // The first signal stays recorded: SIGINT followed by SIGTERM leaves caught() at SIGINT.
    if (g_caught == 0) {
        g_caught = signal;
        g_stop->request();
    } else {
        g_stop->requestNow();
    }
}

} // namespace

StopOnSignals::StopOnSignals(zelta::SendStop& stop)
{
    // Set before the handlers are installed, since on_signal uses the pointer unchecked.
    g_stop = &stop;
    g_caught = 0;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &old_int_);
    sigaction(SIGTERM, &action, &old_term_);
}

StopOnSignals::~StopOnSignals()
{
    // The old handlers return before g_stop is cleared, for the same reason.
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGTERM, &old_term_, nullptr);
    g_stop = nullptr;
}

int StopOnSignals::caught() const
{
    return g_caught;
}

void print_stopped(const char* command, int signal, const zelta::SendResult& result, const char* who)
{
    std::fprintf(stderr, "zeltactl: %s: stopped by %s: %s%s%d of %d %s sent%s\n", command,
                 signal == SIGTERM ? "SIGTERM" : "SIGINT", who ? who : "", who ? ": " : "", result.sent, result.count,
                 result.count == 1 ? "entry" : "entries",
                 result.end == zelta::SendEnd::Cut ? ", without the end byte" : "");
}

} // namespace zeltactl
