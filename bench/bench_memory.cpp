// Memory: a 1,000,000-entry file opened in the window. The peak resident
// memory that the opening adds (the window's own share measured before),
// per entry and beyond the bytes of the texts themselves.
#include "benchdata.h"
#include "benchwindow.h"

#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kEntries = 1'000'000;

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
double status_bytes(const char* field)
{
    std::ifstream status("/proc/self/status");
    const std::string key = std::string(field) + ":";
    for (std::string word; status >> word;) {
        if (word == key) {
            double kib = 0;
            status >> kib;
            return kib * 1024;
        }
    }
    return 0;
}

// Lets VmHWM start again from what is resident now.
bool reset_peak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

void BM_OpenMemory(benchmark::State& state)
{
    const QString path = bench::temp_path(QStringLiteral("memory.zvl"));
    // Written by a child process: what writing allocates and frees would
    // leave this process's memory other than a program's that just started.
    const pid_t writer = fork();
    if (writer == 0) {
        zelta::write_playlist_file(QFile::encodeName(path), bench::make_playlist(kEntries));
        _exit(0);
    }
    int status = 0;
    if (writer < 0 || waitpid(writer, &status, 0) != writer || status != 0)
        state.SkipWithError("could not write the playlist file");
    auto form = bench::make_window();
    if (!bench::wait_for_paint(form.get(), [&] { form->show(); }))
        state.SkipWithError("the window did not paint");

    double before = 0, peak = 0, after = 0;
    for (auto _ : state) {
        // What earlier steps freed goes back to the system first.
        malloc_trim(0);
        if (!reset_peak())
            state.SkipWithError("cannot reset the peak (/proc/self/clear_refs)");
        before = status_bytes("VmRSS");
        if (!bench::wait_for_paint(form.get(), [&] { form->load_from_file(QFile::encodeName(path)); }))
            state.SkipWithError("the window did not paint");
        peak = status_bytes("VmHWM");
        after = status_bytes("VmRSS");
    }
    const double texts = double(bench::text_bytes(form->items));
    state.counters["entries"] = form->items.count();
    state.counters["text_bytes_per_entry"] = texts / kEntries;
    state.counters["peak_bytes_per_entry"] = (peak - before - texts) / kEntries;
    state.counters["kept_bytes_per_entry"] = (after - before - texts) / kEntries;
}

} // namespace

// One opening into a window that has never held a playlist.
BENCHMARK(BM_OpenMemory)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::run_window_benchmarks(argc, argv); }
