#include "link/sendestimate.h"

#include "link/stream.h"

#include <algorithm>

namespace zelta {

SendEstimate::SendEstimate(const Playlist& playlist)
{
    size_t at = kPreamble.size();
    starts_.reserve(size_t(playlist.count()));
    for (const TTextItem& t : playlist.entries()) {
        starts_.push_back(at);
        at += record_size(t);
    }
    total_ = at + 1;
    count_ = playlist.count();
    clock_.start();
}

void SendEstimate::entry(int index)
{
    index_ = std::clamp(index, 0, count_);
    entry_clock_.start();
}

int SendEstimate::secondsLeft() const
{
    const bool finished = index_ >= count_;
    if (finished)
        return 0;
    // Bytes out so far: those before the current entry, plus what the line
    // can have carried of it since it started.
    const size_t start = index_ < 0 ? 0 : starts_[size_t(index_)];
    const double seconds = clock_.elapsed() / 1000.0;
    double rate = kLineBytesPerSecond;
    if (seconds > 2.0 && start > 0) // held by the display: measure instead
        rate = std::min(rate, double(start) / seconds);
    double out = double(start);
    if (index_ >= 0 && entry_clock_.isValid()) {
        const size_t end = size_t(index_) + 1 < starts_.size() ? starts_[size_t(index_) + 1] : total_;
        out = std::min(double(end), out + rate * double(entry_clock_.elapsed()) / 1000.0);
    }
    return int((double(total_) - out) / rate + 0.999);
}

} // namespace zelta
