// Start-up: the time from starting a program to its first painted window,
// zelta-control's start-up against a stock Qt window with the same widgets
// (the fair anchor) and an empty Qt window, each started afresh (offscreen)
// for every measurement.
#include "benchdata.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <vector>
#include <algorithm>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

int64_t now_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1'000'000'000LL + t.tv_nsec;
}

// The helper programs are built next to this one.
std::string helper(const char* name)
{
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / name).string();
}

// Starts the helper and returns the seconds until it reported its first
// paint; a negative value when it failed.
double start_once(const std::string& program)
{
    int out[2];
    if (pipe(out) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    const int64_t started = now_ns();
    pid_t pid;
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string line;
    char buf[64];
    for (ssize_t n; !failed && (n = read(out[0], buf, sizeof buf)) != 0;) {
        if (n > 0)
            line.append(buf, std::size_t(n));
        else if (errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    if (!failed)
        waitpid(pid, &status, 0);
    if (failed || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || line.empty())
        return -1;
    return double(std::strtoll(line.c_str(), nullptr, 10) - started) / 1e9;
}

void startup(benchmark::State& state, const char* name)
{
    const std::string program = helper(name);
    for (auto _ : state) {
        const double seconds = start_once(program);
        if (seconds < 0) {
            state.SkipWithError(("could not run " + program).c_str());
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_StartupEmptyWindow(benchmark::State& state) { startup(state, "startup_empty"); }
void BM_StartupStockWindow(benchmark::State& state) { startup(state, "startup_stock"); }
void BM_StartupZelta(benchmark::State& state) { startup(state, "startup_zelta"); }

// zelta-control against the stock window with the same widgets, started in
// pairs one right after the other (which goes first alternates), so that
// both of a pair see the same machine; the counter is the median of the
// pairs' ratios. The time is zelta-control's median.
void BM_StartupAgainstStock(benchmark::State& state)
{
    const std::string zelta = helper("startup_zelta");
    const std::string stock = helper("startup_stock");
    constexpr int kPairs = 61; // one start in ten is a fifth off on a shared machine
    for (auto _ : state) {
        std::vector<double> ratios, zelta_times;
        for (int i = 0; i < kPairs; ++i) {
            double z, s;
            if (i % 2 == 0) {
                z = start_once(zelta);
                s = start_once(stock);
            } else {
                s = start_once(stock);
                z = start_once(zelta);
            }
            if (z < 0 || s < 0) {
                state.SkipWithError("could not run the start-up helpers");
                return;
            }
            ratios.push_back(z / s);
            zelta_times.push_back(z);
        }
        auto median = [](std::vector<double> v) {
            std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
            return v[v.size() / 2];
        };
        state.SetIterationTime(median(zelta_times));
        state.counters["median_ratio"] = median(ratios);
        state.counters["pairs"] = kPairs;
    }
}

void options(benchmark::internal::Benchmark* b)
{
    bench::repeated(b);
    b->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_StartupEmptyWindow)->Apply(options);
BENCHMARK(BM_StartupStockWindow)->Apply(options);
BENCHMARK(BM_StartupZelta)->Apply(options);
BENCHMARK(BM_StartupAgainstStock)->Apply(bench::repeated)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
