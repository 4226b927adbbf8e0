/*
 * Sends a playlist record by record in the calling thread, and ends early by one of two routes. A
 * plain request is noticed between records and still lets the end byte out. An immediate stop, or
 * a request while the line is held, throws CutShort from the progress hook inside a write, which
 * becomes SendEnd::Cut. EComPort is not caught here and reaches the caller.
 */
#include "link/sender.h"

#include "link/stream.h"

#include <QScopeGuard>

namespace zelta {
namespace {

// Thrown through the port's write by the progress hook to end at once.
struct CutShort {};

std::atomic<int> g_held_after_ms{SendStop::kHeldMs};

} // namespace

void SendStop::setHeldAfter(int ms) noexcept { g_held_after_ms = ms; }
int SendStop::heldAfter() noexcept { return g_held_after_ms; }

SendResult send_playlist(ComPort& port, const Playlist& playlist, const SendProgress& progress,
                         const SendStop* stop)
{
    SendResult result;
    result.count = playlist.count();
    const std::function<void()> hook = port.progressHook();
    const auto put_back = qScopeGuard([&] { port.setProgressHook(hook); });
    // A network port still connecting (within the first write) has sent
    // nothing: any stop is at once.
    if (stop)
        port.setProgressHook([&port, hook, stop] {
            if (hook)
                hook();
            // With the default 1000 ms, a request during a write held for 400 ms lets the record
            // go on; at 1000 ms it cuts.
            if (stop->now()
                || (stop->requested() && (!port.Connected() || port.heldFor() >= std::chrono::milliseconds(SendStop::heldAfter())))) {
                port.discardOutput();
                throw CutShort{};
            }
        });
    try {
        port.Write(kPreamble.data(), int(kPreamble.size()));
        for (int i = 0; i < result.count; ++i) {
            if (stop && stop->requested()) {
                result.end = SendEnd::Stopped;
                break;
            }
            if (progress)
                progress(i, result.count);
            const TTextItem& item = playlist.item_at(i);
            const auto header = entry_header(item);
            port.Write(header.data(), int(header.size()));
            port.WriteStr(entry_text(item));
            port.Write(&kRecordEnd, 1);
            // Counted only after the CR is written, so a record cut midway is left out.
            result.sent = i + 1;
        }
        if (stop && stop->now())
            throw CutShort{};
        port.Write(&kStreamEnd, 1);
    } catch (const CutShort&) {
        result.end = SendEnd::Cut;
    }
    return result;
}

} // namespace zelta
