// Playlist files: load and save of 1,000 to 1,000,000 entries, load of a
// file whose last line is one long value (16 to 256 MB), and inih's
// bare parse of the same 100,000-entry file as the measure of what reading
// such a file costs at all.
#include "benchdata.h"

#include "files/draftstore.h"
#include "files/playlistfile.h"

#include <QFile>
#include <QFileInfo>

#include <ini.h>

namespace {

void finish(benchmark::State& state, const QString& path)
{
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["file_MB"] = double(QFileInfo(path).size()) / 1e6;
}

// Open: the file read and turned into entries.
void BM_Load(benchmark::State& state)
{
    const QString path = bench::playlist_file(int(state.range(0)));
    for (auto _ : state) {
        Playlist p;
        bench::fresh_memory(state);
        zelta::read_playlist_file(QFile::encodeName(path), p);
        benchmark::DoNotOptimize(p);
        // Freeing the entries is not part of the load.
        state.PauseTiming();
        p = Playlist();
        state.ResumeTiming();
    }
    finish(state, path);
}

// Open of a file whose last line is one long value without a line break:
// the time per MB stays the same at every size when reading is linear.
void BM_LoadLongLine(benchmark::State& state)
{
    const qint64 mb = state.range(0);
    const QString path = bench::temp_path(QStringLiteral("long_line_%1.zvl").arg(mb));
    if (!QFileInfo::exists(path)) {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write("[info]\r\nicount=1\r\n[TxItem(0x0)]\r\nText=") < 0) {
            state.SkipWithError("cannot write the file");
            return;
        }
        const QByteArray piece(1 << 20, 'a');
        for (qint64 i = 0; i < mb; ++i)
            f.write(piece);
    }
    const QByteArray name = QFile::encodeName(path);
    for (auto _ : state) {
        Playlist p;
        zelta::read_playlist_file(name, p);
        benchmark::DoNotOptimize(p);
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
    // Seconds per MB of file: the same figure at 16, 64 and 256 MB.
    state.counters["s_per_MB"] = benchmark::Counter(double(mb), benchmark::Counter::kIsIterationInvariantRate
                                                                     | benchmark::Counter::kInvert);
}

// inih reads the file line by line and hands each key to a callback that
// keeps nothing: the least that any reader of the file has to do.
int count_key(void* keys, const char*, const char*, const char*)
{
    ++*static_cast<long*>(keys);
    return 1;
}

void BM_InihParse(benchmark::State& state)
{
    const QString path = bench::playlist_file(int(state.range(0)));
    const QByteArray name = QFile::encodeName(path);
    long keys = 0;
    for (auto _ : state) {
        if (ini_parse(name.constData(), count_key, &keys) != 0)
            state.SkipWithError("inih could not parse the file");
        benchmark::DoNotOptimize(keys);
    }
    finish(state, path);
}

// Save As to a new name: the writing form, temporary file, flush, rename.
void BM_SaveNew(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QString path = bench::temp_path(QStringLiteral("new_%1.zvl").arg(n));
    const Playlist p = bench::make_playlist(n);
    for (auto _ : state) {
        state.PauseTiming();
        QFile::remove(path);
        state.ResumeTiming();
        bench::fresh_memory(state);
        zelta::write_playlist_file(QFile::encodeName(path), p);
    }
    finish(state, path);
}

// Save into a playlist file of the same size: every key updated in place.
// Two playlists take turns, so each save changes every text.
void BM_SaveExisting(benchmark::State& state)
{
    const int n = int(state.range(0));
    const QString path = bench::temp_path(QStringLiteral("existing_%1.zvl").arg(n));
    const Playlist playlists[2] = {bench::make_playlist(n, 1), bench::make_playlist(n, 2)};
    zelta::write_playlist_file(QFile::encodeName(path), playlists[1]);
    int turn = 0;
    for (auto _ : state) {
        bench::fresh_memory(state);
        zelta::write_playlist_file(QFile::encodeName(path), playlists[turn]);
        turn ^= 1;
    }
    finish(state, path);
}

void sizes(benchmark::internal::Benchmark* b)
{
    bench::repeated(b);
    b->RangeMultiplier(10)->Range(1'000, 1'000'000)->Unit(benchmark::kMillisecond);
}

} // namespace

// What Open and Save add for drafts: the playlist's fingerprint, worked
// out on the GUI thread once the file is read or written.
void BM_Fingerprint(benchmark::State& state)
{
    const Playlist playlist = bench::make_playlist(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(zelta::playlist_fingerprint(playlist));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_Fingerprint)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Apply(sizes);
BENCHMARK(BM_LoadLongLine)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->Apply(bench::repeated);
BENCHMARK(BM_InihParse)->Arg(100'000)->Unit(benchmark::kMillisecond)->Apply(bench::repeated);
BENCHMARK(BM_SaveNew)->Apply(sizes);
BENCHMARK(BM_SaveExisting)->Apply(sizes);

BENCHMARK_MAIN();
