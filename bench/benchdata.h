#pragma once
// What the benchmark programs share: playlists of a given size, files in a
// temporary folder and the min statistic that the report reads.
#include "files/playlistfile.h"
#include "model/playlist.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <vector>

namespace bench {

// Texts of about 30 bytes, with the settings varied.
inline Playlist make_playlist(int n, int salt = 0)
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

inline std::size_t text_bytes(const Playlist& p)
{
    std::size_t n = 0;
    for (const TTextItem& e : p.entries())
        n += e.text.size();
    return n;
}

// A path in a folder that lives as long as the program.
inline QString temp_path(const QString& name)
{
    static QTemporaryDir dir;
    return dir.filePath(name);
}

// A playlist file of n entries, written once per program.
inline QString playlist_file(int n)
{
    const QString path = temp_path(QStringLiteral("playlist_%1.zvl").arg(n));
    static std::vector<int> written;
    if (std::find(written.begin(), written.end(), n) == written.end()) {
        zelta::write_playlist_file(QFile::encodeName(path), make_playlist(n));
        written.push_back(n);
    }
    return path;
}

// Gives back to the system what earlier runs freed, outside the timing:
// every run then works in memory it has not touched before, as the first
// open or save of a program does, at every size alike. (Otherwise small
// sizes would run in memory recycled from their last run, large ones in
// fresh memory: not the same work.) ZELTA_BENCH_RECYCLE=1 leaves it.
inline void fresh_memory(benchmark::State& state)
{
    static const bool recycle = std::getenv("ZELTA_BENCH_RECYCLE") != nullptr;
    if (recycle)
        return;
    state.PauseTiming();
    malloc_trim(0);
    state.ResumeTiming();
}

// Repetitions, with their fastest besides the mean and median: on a shared
// machine noise only ever adds time, so the report compares the minimums.
inline void repeated(benchmark::internal::Benchmark* b)
{
    b->ComputeStatistics("min", [](const std::vector<double>& v) {
        return *std::min_element(v.begin(), v.end());
    });
}

} // namespace bench
