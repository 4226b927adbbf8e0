#pragma once
// How far a send has come and how long it still takes: from the bytes
// still to go at the line's 120 characters a second, or at the rate
// measured so far when the display has held the line. Shared by the
// window's progress bar and zeltactl's progress line.
#include "model/playlist.h"

#include <QElapsedTimer>

#include <cstddef>
#include <vector>

namespace zelta {

class SendEstimate {
public:
    static constexpr double kLineBytesPerSecond = 120.0; // 1200 bit/s, 10 bits a character

    // Starts the clock.
    explicit SendEstimate(const Playlist& playlist);

    // Entry `index` starts going out now; count() for the end byte.
    void entry(int index);
    // Every entry has gone out.
    void finish() { entry(count_); }

    int count() const { return count_; }
    // Entries that have gone out whole.
    int done() const { return index_ < 0 ? 0 : index_; }
    // Whole seconds still to go, rounded up.
    int secondsLeft() const;

private:
    std::vector<size_t> starts_; // where each record starts in the stream
    size_t total_ = 0;
    int count_ = 0;
    int index_ = -1;
    QElapsedTimer clock_;
    QElapsedTimer entry_clock_;
};

} // namespace zelta
