#include "signs/signsend.h"

#include "files/filelock.h"
#include "link/portaddress.h"
#include "link/stream.h"
#include "model/errors.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace zelta {
namespace {

using Clock = std::chrono::steady_clock;

// What a port names, so that two spellings of one port compare equal: a
// network address as host:port (the kind does not matter, the server's
// port is the same), a device by its real path.
QByteArray port_key(const QByteArray& port)
{
    const std::string name = port.toStdString();
    if (is_network_address(name)) {
        const auto address = parse_network_address(name);
        if (!address)
            return port;
        return "net:" + QByteArray::fromStdString(address->host).toLower() + ':' + QByteArray::number(address->port);
    }
    const QByteArray path = port.contains('/') ? port : "/dev/" + port;
    const QString real = QFileInfo(QFile::decodeName(path)).canonicalFilePath();
    return real.isEmpty() ? path : QFile::encodeName(real);
}

std::string words(const char* source, std::initializer_list<std::string_view> args = {})
{
    return message_text("zelta::SignSend", source, args);
}

// One sign's send as it goes.
struct Running {
    SignRecord before; // as the sign stood before this send marked it
    bool opened = false;
    Clock::time_point opened_at;
    int entry = -1; // the entry being sent
    std::string record_problem;
};

void record(const SignTarget& t, Running& run, const std::function<void(SignRecord&)>& change)
{
    try {
        update_sign_record(t.sign.name, t.sign.place, change);
    } catch (const Exception& e) {
        run.record_problem = e.message();
    }
}

} // namespace

QByteArray network_lock_file(const QByteArray& address)
{
    QByteArray dir = qgetenv("ZELTA_LOCK_DIR");
    if (!dir.startsWith('/'))
        dir = "/run/lock";
    return dir + "/zelta-control-" + QCryptographicHash::hash(port_key(address), QCryptographicHash::Sha256).toHex().left(32)
           + ".lock";
}

const Sign* sign_of_port(const SignBook& book, const QByteArray& port)
{
    for (const Sign& s : book.signs)
        if (QFile::encodeName(s.port) == port)
            return &s;
    const QByteArray key = port_key(port);
    for (const Sign& s : book.signs)
        if (port_key(QFile::encodeName(s.port)) == key)
            return &s;
    return nullptr;
}

void send_to_named_signs(const std::vector<SignTarget>& targets, SendSource source, const SendStop& stop,
                         const std::function<void(int target, int index, int count)>& progress,
                         const std::function<void(int target, const SignSendEnd& end)>& done)
{
    std::mutex calls;
    std::vector<Running> runs(targets.size());
    std::vector<FileLock> locks(targets.size());
    std::vector<int> going; // targets whose send goes ahead
    std::vector<QByteArray> ports;
    std::vector<const Playlist*> playlists;
    std::vector<QByteArray> digests(targets.size());

    for (int i = 0; i < int(targets.size()); ++i) {
        const SignTarget& t = targets[size_t(i)];
        const QByteArray port = QFile::encodeName(t.sign.port);
        digests[size_t(i)] = stream_digest(encode_stream(*t.playlist));
        if (is_network_address(port.toStdString())) {
            FileLock lock = FileLock::try_lock(network_lock_file(port), port);
            if (lock.status() == FileLock::Status::Held) {
                SignSendEnd end;
                end.result = SendResultKind::Busy;
                end.error = words(QT_TRANSLATE_NOOP("zelta::SignSend", "%1 is held by another sender"), {port.toStdString()});
                record(t, runs[size_t(i)], [&](SignRecord& r) {
                    r.result = SendResultKind::Busy;
                    r.error = QString::fromStdString(end.error);
                    r.result_at = QDateTime::currentDateTime();
                });
                end.record_problem = runs[size_t(i)].record_problem;
                done(i, end);
                continue;
            }
            // A lock that cannot be made (no shared folder) keeps no one
            // out; the send goes ahead as it did before there were locks.
            locks[size_t(i)] = std::move(lock);
        }
        going.push_back(i);
        ports.push_back(port);
        playlists.push_back(t.playlist);
    }
    if (going.empty())
        return;

    const auto opened = [&](int g) {
        const int i = going[size_t(g)];
        const SignTarget& t = targets[size_t(i)];
        Running& run = runs[size_t(i)];
        run.opened = true;
        run.opened_at = Clock::now();
        record(t, run, [&](SignRecord& r) {
            run.before = r;
            r.state = SignState::Sending;
            r.source = source;
            r.playlist = t.path;
            r.entries = t.playlist->count();
            r.sent = 0;
            r.digest = digests[size_t(i)];
            r.at = QDateTime::currentDateTime();
            r.reason.clear();
            r.result = SendResultKind::Sending;
            r.error.clear();
            r.result_at = r.at;
            r.urgent_until = {};
        });
    };
    const auto on_progress = [&](int g, int index, int count) {
        const int i = going[size_t(g)];
        runs[size_t(i)].entry = index;
        if (progress)
            progress(i, index, count);
    };
    const auto on_done = [&](int g, const SignOutcome& outcome) {
        const int i = going[size_t(g)];
        const SignTarget& t = targets[size_t(i)];
        Running& run = runs[size_t(i)];
        locks[size_t(i)].unlock();
        SignSendEnd end;
        end.outcome = outcome;
        const QDateTime now = QDateTime::currentDateTime();
        const bool network = is_network_address(ports[size_t(g)].toStdString());
        const bool closed_at_once =
            network && outcome.port_error && outcome.port_error->code() == ECONNRESET && run.entry <= 0
            && (!run.opened || Clock::now() - run.opened_at < std::chrono::milliseconds(kBusyCloseMs));
        if (outcome.complete()) {
            end.result = SendResultKind::Sent;
            record(t, run, [&](SignRecord& r) {
                r.state = SignState::Shows;
                r.sent = r.entries;
                r.at = now;
                r.result = SendResultKind::Sent;
                r.result_at = now;
            });
        } else if ((outcome.port_error && outcome.port_error->code() == EBUSY) || closed_at_once) {
            // Another sender has the sign: what it shows is that sender's.
            end.result = SendResultKind::Busy;
            end.error = outcome.failure;
            record(t, run, [&](SignRecord& r) {
                if (run.opened)
                    r = run.before;
                r.result = SendResultKind::Busy;
                r.error = QString::fromStdString(end.error);
                r.result_at = now;
            });
        } else if (!run.opened) {
            // Nothing reached the sign: it shows what it showed.
            end.result = SendResultKind::Failed;
            end.error = outcome.failure;
            record(t, run, [&](SignRecord& r) {
                r.result = SendResultKind::Failed;
                r.error = QString::fromStdString(end.error);
                r.result_at = now;
            });
        } else {
            end.result = SendResultKind::Incomplete;
            end.error = outcome_words(outcome);
            const int whole = outcome.failed ? std::max(run.entry, 0) : outcome.result.sent;
            record(t, run, [&](SignRecord& r) {
                r.state = SignState::Incomplete;
                r.sent = whole;
                r.at = now;
                r.reason = QString::fromStdString(end.error);
                r.result = SendResultKind::Incomplete;
                r.error = r.reason;
                r.result_at = now;
            });
        }
        end.record_problem = run.record_problem;
        const std::lock_guard lock(calls);
        done(i, end);
    };
    send_to_signs(ports, playlists, stop, on_progress, on_done, opened);
}

} // namespace zelta
