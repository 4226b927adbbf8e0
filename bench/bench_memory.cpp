// Memory: a 1,000,000-entry file opened in the window. The peak resident
// memory that the opening adds (the window's own share measured before),
// per entry and beyond the bytes of the texts themselves. The same for
// Open, New and Undo, the steps that the undo history holds whole playlists
// for.
#include "benchdata.h"
#include "benchwindow.h"

#include "app/undo.h"

#include <fstream>
#include <functional>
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

// The file of kEntries entries, written by a child process: what writing
// allocates and frees would leave this process's memory other than a
// program's that just started.
QString memory_file(benchmark::State& state)
{
    const QString path = bench::temp_path(QStringLiteral("memory.zvl"));
    const pid_t writer = fork();
    if (writer == 0) {
        zelta::write_playlist_file(QFile::encodeName(path), bench::make_playlist(kEntries));
        _exit(0);
    }
    int status = 0;
    if (writer < 0 || waitpid(writer, &status, 0) != writer || status != 0)
        state.SkipWithError("could not write the playlist file");
    return path;
}

void BM_OpenMemory(benchmark::State& state)
{
    const QString path = memory_file(state);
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

// File > Open, File > New and Edit > Undo: New hands the entries to its
// step and Undo hands them back, so the peak is the opening's. Then two
// more rounds of the same: each Open holds the playlist before it in its
// step while it reads, and the budget drops that step at the next New.
void BM_UndoMemory(benchmark::State& state)
{
    const QString path = memory_file(state);
    auto form = bench::make_window();
    if (!bench::wait_for_paint(form.get(), [&] { form->show(); }))
        state.SkipWithError("the window did not paint");
    const auto round = [&] {
        for (const auto& command : {std::function<void()>([&] { form->load_from_file(QFile::encodeName(path)); }),
                                    std::function<void()>([&] { form->New1Click(); }),
                                    std::function<void()>([&] { form->Undo1Click(); })})
            if (!bench::wait_for_paint(form.get(), command))
                state.SkipWithError("the window did not paint");
    };

    double before = 0, peak = 0, after = 0, rounds_peak = 0, rounds_after = 0, history = 0;
    for (auto _ : state) {
        malloc_trim(0);
        if (!reset_peak())
            state.SkipWithError("cannot reset the peak (/proc/self/clear_refs)");
        before = status_bytes("VmRSS");
        round();
        peak = status_bytes("VmHWM");
        after = status_bytes("VmRSS");
        round();
        round();
        malloc_trim(0);
        rounds_peak = status_bytes("VmHWM");
        rounds_after = status_bytes("VmRSS");
        history = double(form->history->bytes());
    }
    const double texts = double(bench::text_bytes(form->items));
    state.counters["entries"] = form->items.count();
    state.counters["text_bytes_per_entry"] = texts / kEntries;
    state.counters["peak_bytes_per_entry"] = (peak - before - texts) / kEntries;
    state.counters["kept_bytes_per_entry"] = (after - before - texts) / kEntries;
    state.counters["rounds_peak_bytes_per_entry"] = (rounds_peak - before - texts) / kEntries;
    state.counters["rounds_kept_bytes_per_entry"] = (rounds_after - before - texts) / kEntries;
    state.counters["history_bytes"] = history;
    state.counters["budget_MiB"] = double(zelta::UndoHistory::kByteBudget) / (1 << 20);
}

} // namespace

// One opening into a window that has never held a playlist.
BENCHMARK(BM_OpenMemory)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UndoMemory)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return bench::run_window_benchmarks(argc, argv); }
