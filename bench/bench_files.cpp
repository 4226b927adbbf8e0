// Load and save of playlist files of 1,000 to 100,000 entries. The times
// should grow in line with the entries: see the BigO rows, fitted to N.
#include "files/inifile.h"
#include "files/playlistfile.h"

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// Texts of about 30 bytes, with the settings varied.
Playlist make_playlist(int n, int salt = 0)
{
    Playlist p;
    p.reserve(n);
    for (int i = 0; i < n; ++i) {
        TTextItem e;
        e.text = "Entry " + std::to_string(i + salt) + ": open daily 9-18, Praha";
        e.mode = (i + salt) % 7;
        e.speed = int8_t(i % 3);
        e.duration = int8_t((i + 1) % 3);
        e.blink = i % 2;
        p.append(std::move(e));
    }
    return p;
}

QString file_path(const char* kind, int64_t n)
{
    static QTemporaryDir dir;
    return dir.filePath(QStringLiteral("%1_%2.zvl").arg(QLatin1String(kind)).arg(n));
}

void finish(benchmark::State& state, const QString& path)
{
    const int64_t n = state.range(0);
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
}

// Open: the file read, indexed and turned into entries.
void BM_Load(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QString path = file_path("load", n);
    zelta::write_playlist_file(path, make_playlist(n));
    for (auto _ : state) {
        Playlist p;
        zelta::read_playlist_file(path, p);
        benchmark::DoNotOptimize(p);
    }
    finish(state, path);
}

// The same from bytes already in memory: parsing and entry extraction only.
void BM_LoadFromMemory(benchmark::State& state)
{
    const int n = int(state.range(0));
    zelta::IniFile ini;
    zelta::write_playlist(ini, make_playlist(n));
    const std::string bytes = ini.bytes();
    for (auto _ : state) {
        const Playlist p = zelta::read_playlist(zelta::IniFile(bytes));
        benchmark::DoNotOptimize(p);
    }
    state.SetComplexityN(n);
    state.SetItemsProcessed(state.iterations() * n);
}

// Save As to a new name: the writing form, temporary file, flush, rename.
void BM_SaveNew(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QString path = file_path("new", n);
    const Playlist p = make_playlist(n);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
        zelta::write_playlist_file(path, p);
    }
    finish(state, path);
}

// Save into an existing playlist file of the same size: every key updated in place.
void BM_SaveExisting(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QString path = file_path("existing", n);
    const Playlist before = make_playlist(n, 1);
    const Playlist after = make_playlist(n, 2);
    for (auto _ : state) {
        state.PauseTiming();
        zelta::write_playlist_file(path, before);
        state.ResumeTiming();
        zelta::write_playlist_file(path, after);
    }
    finish(state, path);
}

void sizes(benchmark::internal::Benchmark* b)
{
    b->RangeMultiplier(10)->Range(1'000, 100'000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
}

} // namespace

BENCHMARK(BM_Load)->Apply(sizes);
BENCHMARK(BM_LoadFromMemory)->Apply(sizes);
BENCHMARK(BM_SaveNew)->Apply(sizes);
BENCHMARK(BM_SaveExisting)->Apply(sizes);

BENCHMARK_MAIN();
