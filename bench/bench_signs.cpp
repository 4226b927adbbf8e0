// One playlist to several signs at once: 8 signs against one. Each sign is
// a pseudo-terminal whose far end takes bytes at a fixed rate, as a display
// does; a pseudo-terminal by itself takes everything at once, and holding
// it with XOFF lets a whole burst through before the hold arrives. So the
// far end reads at 100 times the line's speed (12,000 bytes a second), and
// the playlist is long enough to fill the pseudo-terminal's own buffer
// first and then take about 2.5 s more. Sent at the same time, 8 signs
// should take about the time of one.
#include "benchdata.h"

#include "link/multisend.h"
#include "link/stream.h"

#include "../tests/support/ptypair.h"

#include <QFile>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A display on the far end of a pseudo-terminal.
class PacedDisplay {
public:
    PacedDisplay() : reader_([this] { run(); }) {}
    ~PacedDisplay()
    {
        quit_ = true;
        reader_.join();
    }
    QString port() const { return pty_.slavePath(); }
    bool ok() const { return pty_.ok(); }
    // Starts the far end's clock afresh for a send.
    void restart() { restart_ = true; }
    // Takes whatever a previous send left.
    void drain()
    {
        quit_ = true;
        reader_.join();
        pty_.read(0, 50);
        quit_ = false;
        reader_ = std::thread([this] { run(); });
    }

private:
    static constexpr double kBytesPerSecond = 12000;

    void run()
    {
        auto start = Clock::now();
        long long received = 0;
        while (!quit_) {
            if (restart_.exchange(false)) {
                start = Clock::now();
                received = 0;
            }
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            const long long allowed = (long long)(seconds * kBytesPerSecond) - received;
            if (allowed > 0) {
                char buffer[4096];
                const ssize_t n = ::read(pty_.master(), buffer, size_t(std::min<long long>(allowed, sizeof buffer)));
                if (n > 0)
                    received += n;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    PtyPair pty_;
    std::atomic<bool> quit_{false};
    std::atomic<bool> restart_{false};
    std::thread reader_;
};

void BM_SendToSigns(benchmark::State& state)
{
    const int signs = int(state.range(0));
    // About 50 kB: the pseudo-terminal's buffer (about 20 kB), then 2.5 s at the far end's rate.
    const Playlist playlist = bench::make_playlist(1650);
    std::vector<std::unique_ptr<PacedDisplay>> displays;
    std::vector<QByteArray> ports;
    for (int i = 0; i < signs; ++i) {
        displays.push_back(std::make_unique<PacedDisplay>());
        if (!displays.back()->ok()) {
            state.SkipWithError("no pseudo-terminal");
            return;
        }
        ports.push_back(QFile::encodeName(displays.back()->port()));
    }
    int complete = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (auto& d : displays)
            d->drain();
        state.ResumeTiming();
        for (auto& d : displays)
            d->restart();
        complete = 0;
        zelta::SendStop stop;
        zelta::send_to_signs(ports, playlist, stop, {}, [&](int, const zelta::SignOutcome& o) { complete += o.complete(); });
    }
    if (complete != signs)
        state.SkipWithError("a sign did not get the whole playlist");
    state.counters["signs"] = signs;
    state.counters["line_bytes"] = double(zelta::encode_stream(playlist).size());
}
BENCHMARK(BM_SendToSigns)->Apply(bench::repeated)->Arg(1)->Arg(8)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
