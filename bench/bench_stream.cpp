// The display stream: encoding 100,000 entries against copies of the same
// number of bytes, the limit that no encoder can beat; checking what the
// display receives of the same entries, which should cost about what
// encoding them does; and fitting their texts to the display, beside
// checking them, also when every text is Czech.
#include "benchdata.h"

#include "link/check.h"
#include "link/fit.h"
#include "link/stream.h"

#include <cstring>

namespace {

constexpr int kEntries = 100'000;

const Playlist& playlist()
{
    static const Playlist p = bench::make_playlist(kEntries);
    return p;
}

// Evicts the caches: the stream is built once, right after the playlist
// was last touched by something else.
void evict_caches()
{
    static std::vector<char> junk(64 << 20);
    for (std::size_t i = 0; i < junk.size(); i += 64)
        junk[i] = char(junk[i] + 1);
    benchmark::ClobberMemory();
}

void finish(benchmark::State& state, std::size_t bytes)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["stream_MB"] = double(bytes) / 1e6;
}

void BM_Encode(benchmark::State& state)
{
    const bool cold = state.range(0);
    std::size_t bytes = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            evict_caches();
            state.ResumeTiming();
        }
        const std::string stream = zelta::encode_stream(playlist());
        bytes = stream.size();
        benchmark::DoNotOptimize(stream.data());
    }
    finish(state, bytes);
}

// The findings of every entry (four in seven of these are cut).
void BM_Check(benchmark::State& state)
{
    const bool cold = state.range(0);
    std::size_t found = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            evict_caches();
            state.ResumeTiming();
        }
        const std::vector<zelta::Finding> findings = zelta::check_playlist(playlist());
        found = findings.size();
        benchmark::DoNotOptimize(findings.data());
    }
    state.counters["findings"] = double(found);
}

// The same entries with every text in Czech: each one to transliterate.
const Playlist& czech_playlist()
{
    static const Playlist p = [] {
        Playlist c = bench::make_playlist(kEntries);
        for (int i = 0; i < c.count(); ++i)
            c.item_at(i).text = "Polo\x9Eka " + std::to_string(i) + ": otev\xF8" "eno denn\xEC 9\x96" "18, \x8Aumava";
        return c;
    }();
    return p;
}

// Fitting every entry's text: a fresh copy of the playlist each time, made
// outside the timing.
void BM_Fit(benchmark::State& state)
{
    const Playlist& source = state.range(0) ? czech_playlist() : playlist();
    std::size_t changed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Playlist p = source;
        state.ResumeTiming();
        changed = zelta::fit_playlist(p).size();
        benchmark::DoNotOptimize(p.entries().data());
        state.PauseTiming();
        p = Playlist(); // freed outside the timing too
        state.ResumeTiming();
    }
    // A counter that is 0 in every run has no coefficient of variation
    // (0/0), which would leave a NaN in the JSON output: none then.
    if (changed)
        state.counters["changed"] = double(changed);
}

void BM_CheckCzech(benchmark::State& state)
{
    std::size_t found = 0;
    for (auto _ : state) {
        const std::vector<zelta::Finding> findings = zelta::check_playlist(czech_playlist());
        found = findings.size();
        benchmark::DoNotOptimize(findings.data());
    }
    state.counters["findings"] = double(found);
}

// A new string copied from one block of the stream's size: the stream's
// bytes already in one place, as no playlist holds them.
void BM_PlainCopy(benchmark::State& state)
{
    const bool cold = state.range(0);
    const std::string source = zelta::encode_stream(playlist());
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            evict_caches();
            state.ResumeTiming();
        }
        const std::string copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
    finish(state, source.size());
}

// The same bytes laid out as the playlist lays out its texts: each record
// in a string of its own, the strings side by side. Copied one after the
// other into a new string: what any encoder that visits the entries does
// at the least.
void BM_GatherCopy(benchmark::State& state)
{
    const bool cold = state.range(0);
    std::vector<std::string> records;
    std::size_t size = zelta::kPreamble.size() + 1;
    for (const TTextItem& e : playlist().entries()) {
        Playlist one;
        one.append(e);
        const std::string stream = zelta::encode_stream(one);
        records.push_back(stream.substr(zelta::kPreamble.size(), zelta::record_size(e)));
        size += records.back().size();
    }
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            evict_caches();
            state.ResumeTiming();
        }
        std::string copy(size, '\0');
        char* out = copy.data() + zelta::kPreamble.size();
        for (const std::string& r : records) {
            std::memcpy(out, r.data(), r.size());
            out += r.size();
        }
        benchmark::DoNotOptimize(copy.data());
    }
    finish(state, size);
}

void warm(benchmark::internal::Benchmark* b)
{
    bench::repeated(b);
    b->ArgName("cold")->Arg(0)->Unit(benchmark::kMicrosecond);
}

// Evicting takes far longer than what it precedes: a fixed number of runs.
void cold(benchmark::internal::Benchmark* b)
{
    bench::repeated(b);
    b->ArgName("cold")->Arg(1)->Iterations(50)->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_Encode)->Apply(warm);
BENCHMARK(BM_Encode)->Apply(cold);
BENCHMARK(BM_Check)->Apply(warm);
BENCHMARK(BM_Check)->Apply(cold);
BENCHMARK(BM_Fit)->Apply(bench::repeated)->ArgName("czech")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CheckCzech)->Apply(bench::repeated)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCopy)->Apply(warm);
BENCHMARK(BM_PlainCopy)->Apply(cold);
BENCHMARK(BM_GatherCopy)->Apply(warm);
BENCHMARK(BM_GatherCopy)->Apply(cold);

BENCHMARK_MAIN();
