/*
 * Sends playlists to signs in parallel and puts each sign's end into words. A worker per port
 * opens it, sends its playlist and closes it, filling a SignOutcome of its own; an exception
 * becomes part of that outcome, so the other signs carry on. The workers share the stop flag and
 * one mutex that keeps progress and done calls apart. outcome_words() later turns a finished
 * outcome into one line.
 */
#include "link/multisend.h"

#include "link/serialerrors.h"
#include "model/errors.h"

#include <QCoreApplication>

#include <mutex>
#include <thread>

namespace zelta {

void fail_outcome(SignOutcome& outcome)
{
    outcome.failed = true;
    // Rethrows the exception being handled, so that its type picks the handler; called with none
    // in flight, this would end the program. Handlers are tried from the top, so std::exception
    // has to stay last.
    try {
        throw;
    } catch (const EComPort& e) {
        outcome.failure = serial_error_advice(e);
        outcome.port_error = e;
    } catch (const Exception& e) {
        outcome.failure = e.message();
    } catch (const std::exception& e) {
        outcome.failure = e.what();
    }
}

void send_to_signs(const std::vector<QByteArray>& ports, const Playlist& playlist, const SendStop& stop,
                   const std::function<void(int sign, int index, int count)>& sign_progress,
                   const std::function<void(int sign, const SignOutcome& outcome)>& sign_done)
{
    // Every sign gets a pointer to the same playlist, which must stay unchanged until the call
    // returns.
    send_to_signs(ports, std::vector<const Playlist*>(ports.size(), &playlist), stop, sign_progress, sign_done);
}

void send_to_signs(const std::vector<QByteArray>& ports, const std::vector<const Playlist*>& playlists,
                   const SendStop& stop, const std::function<void(int sign, int index, int count)>& sign_progress,
                   const std::function<void(int sign, const SignOutcome& outcome)>& sign_done,
                   const std::function<void(int sign)>& sign_opened)
{
    // playlists needs an entry for every port: both are indexed by the sign's number.
    std::mutex calls;
    const auto send_one = [&](int sign) {
        SignOutcome outcome;
        const auto started = std::chrono::steady_clock::now();
        try {
            ComPort port;
            port.setPortBytes(ports[size_t(sign)]);
            port.Open();
            // Called without the mutex, so several signs may be in here at once.
            if (sign_opened)
                sign_opened(sign);
            outcome.result = send_playlist(
                port, *playlists[size_t(sign)],
                [&](int index, int count) {
                    if (sign_progress) {
                        const std::lock_guard lock(calls);
                        sign_progress(sign, index, count);
                    }
                },
                &stop);
            // Inside the try, so that an exception while closing also marks the sign failed,
            // although result is already filled in.
            port.Close();
        } catch (const std::exception&) {
            fail_outcome(outcome);
        }
        // Covers opening and closing too, but not the wait for another sign's callback.
        outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        if (sign_done) {
            const std::lock_guard lock(calls);
            sign_done(sign, outcome);
        }
    };
    // One sign goes on the caller's thread: a caller that sends to many
    // signs from threads of its own (the bridge) would otherwise start and
    // end a thread for every send, and threads made at once queue for the
    // process's memory map.
    if (ports.size() == 1) {
        send_one(0);
        return;
    }
    std::vector<std::thread> workers;
    workers.reserve(ports.size());
    for (int sign = 0; sign < int(ports.size()); ++sign)
        workers.emplace_back(send_one, sign);
    // The workers hold references to this call's locals and arguments, so all must end before it
    // returns.
    for (std::thread& w : workers)
        w.join();
}

namespace {

// "4 s" under a minute, "1:05 min" from a minute on.
std::string duration_words(std::chrono::milliseconds took)
{
    // Rounded to the nearest second before the unit is chosen: 59,499 ms gives "59 s", 59,500 ms
    // gives "1:00 min".
    const long long seconds = (took.count() + 500) / 1000;
    if (seconds < 60)
        return message_text("zelta::MultiSend", QT_TRANSLATE_NOOP("zelta::MultiSend", "%1 s"), {std::to_string(seconds)});
    return message_text("zelta::MultiSend", QT_TRANSLATE_NOOP("zelta::MultiSend", "%1:%2 min"),
                        {std::to_string(seconds / 60), (seconds % 60 < 10 ? "0" : "") + std::to_string(seconds % 60)});
}

} // namespace

std::string outcome_words(const SignOutcome& outcome)
{
    // Checked first, since a failed send may still carry a result that reads Complete.
    if (outcome.failed)
        return outcome.failure;
    const SendResult& r = outcome.result;
    const std::string sent = std::to_string(r.sent);
    if (r.end != SendEnd::Complete) {
        if (r.count == 1)
            return message_text("zelta::MultiSend", r.end == SendEnd::Cut
                                    ? QT_TRANSLATE_NOOP("zelta::MultiSend", "stopped after %1 of 1 entry, without the end byte")
                                    : QT_TRANSLATE_NOOP("zelta::MultiSend", "stopped after %1 of 1 entry"),
                                {sent});
        // %n takes the playlist's count and %1 the entries sent: 3 and 9 give "stopped after 3 of
        // 9 entries".
        return counted_text("zelta::MultiSend", r.end == SendEnd::Cut
                                ? QT_TRANSLATE_N_NOOP("zelta::MultiSend", "stopped after %1 of %n entries, without the end byte")
                                : QT_TRANSLATE_N_NOOP("zelta::MultiSend", "stopped after %1 of %n entries"),
                            r.count, {sent});
    }
    const std::string time = duration_words(outcome.took);
    if (r.count == 1)
        return message_text("zelta::MultiSend", QT_TRANSLATE_NOOP("zelta::MultiSend", "sent 1 entry in %1"), {time});
    return counted_text("zelta::MultiSend", QT_TRANSLATE_N_NOOP("zelta::MultiSend", "sent %n entries in %1"), r.count, {time});
}

} // namespace zelta
