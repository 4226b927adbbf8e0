#pragma once
// Send: the playlist's byte stream written to the port part by part, so
// that a progress bar can follow the entries and a send can be stopped.
// Shared by the window's Send button and zeltactl send.
#include "link/comport.h"
#include "model/playlist.h"

#include <atomic>
#include <functional>

namespace zelta {

// Called just before entry `index` of `count` is written (after the
// preamble): the moment to move a progress bar to index.
using SendProgress = std::function<void(int index, int count)>;

// Ends a send early; asked from any thread or a signal handler.
// request(): after the record being written, with the end byte, so that the
// display gets a complete, shorter programme; but at once when the display
// holds the line (XOFF): what is queued is discarded and nothing more goes
// out. requestNow(): at once in any case.
class SendStop {
public:
    // A write that has made no progress for this long counts as held: far
    // more than a character's 8.3 ms, and than a USB adapter's burst.
    static constexpr int kHeldMs = 1000;
    // The same for every send; tests set it longer or shorter.
    static void setHeldAfter(int ms) noexcept;
    static int heldAfter() noexcept;

    void request() noexcept { raise(1); }
    void requestNow() noexcept { raise(2); }
    bool requested() const noexcept { return level_.load() > 0; }
    bool now() const noexcept { return level_.load() > 1; }

private:
    void raise(int level) noexcept
    {
        int was = level_.load();
        while (was < level && !level_.compare_exchange_weak(was, level)) {
        }
    }
    std::atomic<int> level_{0};
    static_assert(std::atomic<int>::is_always_lock_free); // usable from a signal handler
};

enum class SendEnd {
    Complete, // every record and the end byte
    Stopped,  // the first records and the end byte
    Cut,      // ended at once: no end byte, the last record perhaps in part
};

struct SendResult {
    int sent = 0;  // records that went out whole
    int count = 0; // entries in the playlist
    SendEnd end = SendEnd::Complete;
};

// Writes the preamble (one Write), then for each entry its header (one
// Write), its text (one WriteStr, nothing when empty) and CR (one Write),
// then the end byte (one Write). An empty playlist sends the preamble and
// the end byte. A failed write throws EComPort at once: nothing further
// is written. The playlist is not changed. With `stop`, the port's progress
// hook is wrapped for the send (and put back afterwards).
SendResult send_playlist(ComPort& port, const Playlist& playlist, const SendProgress& progress = {},
                         const SendStop* stop = nullptr);

} // namespace zelta
