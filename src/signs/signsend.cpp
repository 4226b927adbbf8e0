#include "signs/signsend.h"

#include "files/filelock.h"
#include "link/comport.h"
#include "link/portaddress.h"
#include "link/serialerrors.h"
#include "link/stream.h"
#include "model/errors.h"
#include "signs/urgent.h"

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

// A network port connects at its first write: a failure to connect then
// is still one where nothing reached the sign.
bool open_failed(const SignOutcome& outcome)
{
    if (!outcome.port_error)
        return false;
    const std::string& step = outcome.port_error->text();
    return step == "Unable to open com port"
           || step == QCoreApplication::translate("zelta::ComPort", "Unable to open com port").toStdString();
}

// One sign's send as it goes: the lock, the record before the first byte
// and at the end. Every sender goes through it.
class SignRun {
public:
    SignRun(const SignTarget& target, SendSource source)
        : t_(target), source_(source), port_(QFile::encodeName(target.sign.port)),
          network_(is_network_address(port_.toStdString())), digest_(stream_digest(encode_stream(*target.playlist)))
    {
    }

    // Takes the network sign's lock; false (with the end recorded) when
    // another sender holds it.
    bool acquire(SignSendEnd& end)
    {
        if (!network_)
            return true;
        FileLock lock = FileLock::try_lock(network_lock_file(port_), port_);
        if (lock.status() != FileLock::Status::Held) {
            // A lock that cannot be made (no shared folder) keeps no one
            // out; the send goes ahead as it did before there were locks.
            lock_ = std::move(lock);
            return true;
        }
        end.result = SendResultKind::Busy;
        end.error = words(QT_TRANSLATE_NOOP("zelta::SignSend", "%1 is held by another sender"), {port_.toStdString()});
        record([&](SignRecord& r) {
            r.result = SendResultKind::Busy;
            r.error = QString::fromStdString(end.error);
            r.result_at = QDateTime::currentDateTime();
        });
        end.record_problem = record_problem_;
        return false;
    }

    // The port is open: the record says "sending" before the first byte.
    void opened()
    {
        opened_ = true;
        opened_at_ = Clock::now();
        record([&](SignRecord& r) {
            before_ = r;
            r.state = SignState::Sending;
            r.source = source_;
            r.playlist = t_.path;
            r.entries = t_.playlist->count();
            r.sent = 0;
            r.digest = digest_;
            r.at = QDateTime::currentDateTime();
            r.reason.clear();
            r.result = SendResultKind::Sending;
            r.error.clear();
            r.result_at = r.at;
            // Any other send replaces what the sign shows, and so ends an
            // urgent message; the message's own send keeps its end, which
            // holds from the moment it was given, whether this send gets
            // through or not.
            if (source_ != SendSource::Urgent || t_.path != urgent_playlist_path(t_.sign.name, t_.sign.place))
                r.urgent_until = {};
        });
    }

    void entry(int index) { entry_ = index; }

    SignSendEnd finish(const SignOutcome& outcome)
    {
        SignSendEnd end;
        end.outcome = outcome;
        const QDateTime now = QDateTime::currentDateTime();
        const bool closed_at_once =
            network_ && outcome.port_error && outcome.port_error->code() == ECONNRESET && entry_ <= 0
            && (!opened_ || Clock::now() - opened_at_ < std::chrono::milliseconds(kBusyCloseMs));
        if (outcome.complete()) {
            end.result = SendResultKind::Sent;
            record([&](SignRecord& r) {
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
            record([&](SignRecord& r) {
                if (opened_)
                    r = before_;
                r.result = SendResultKind::Busy;
                r.error = QString::fromStdString(end.error);
                r.result_at = now;
            });
        } else if (!opened_ || open_failed(outcome)) {
            // Nothing reached the sign: it shows what it showed.
            end.result = SendResultKind::Failed;
            end.error = outcome.failure;
            record([&](SignRecord& r) {
                r.result = SendResultKind::Failed;
                r.error = QString::fromStdString(end.error);
                r.result_at = now;
            });
        } else {
            end.result = SendResultKind::Incomplete;
            end.error = outcome_words(outcome);
            const int whole = outcome.failed ? std::max(entry_, 0) : outcome.result.sent;
            record([&](SignRecord& r) {
                r.state = SignState::Incomplete;
                r.sent = whole;
                r.at = now;
                r.reason = QString::fromStdString(end.error);
                r.result = SendResultKind::Incomplete;
                r.error = r.reason;
                r.result_at = now;
            });
        }
        end.record_problem = record_problem_;
        // Only now: the next sender's "sending" comes after this end.
        lock_.unlock();
        return end;
    }

private:
    void record(const std::function<void(SignRecord&)>& change)
    {
        try {
            update_sign_record(t_.sign.name, t_.sign.place, change);
        } catch (const Exception& e) {
            record_problem_ = e.message();
        }
    }

    const SignTarget& t_;
    SendSource source_;
    QByteArray port_;
    bool network_;
    QByteArray digest_;
    FileLock lock_;
    SignRecord before_; // as the sign stood before this send marked it
    bool opened_ = false;
    Clock::time_point opened_at_;
    int entry_ = -1; // the entry being sent
    std::string record_problem_;
};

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
    std::vector<std::unique_ptr<SignRun>> runs;
    std::vector<int> going; // targets whose send goes ahead
    std::vector<QByteArray> ports;
    std::vector<const Playlist*> playlists;
    for (int i = 0; i < int(targets.size()); ++i) {
        runs.push_back(std::make_unique<SignRun>(targets[size_t(i)], source));
        SignSendEnd busy;
        if (!runs.back()->acquire(busy)) {
            done(i, busy);
            continue;
        }
        going.push_back(i);
        ports.push_back(QFile::encodeName(targets[size_t(i)].sign.port));
        playlists.push_back(targets[size_t(i)].playlist);
    }
    if (going.empty())
        return;
    send_to_signs(
        ports, playlists, stop,
        [&](int g, int index, int count) {
            runs[size_t(going[size_t(g)])]->entry(index);
            if (progress)
                progress(going[size_t(g)], index, count);
        },
        [&](int g, const SignOutcome& outcome) { done(going[size_t(g)], runs[size_t(going[size_t(g)])]->finish(outcome)); },
        [&](int g) { runs[size_t(going[size_t(g)])]->opened(); });
}

SignSendEnd send_to_sign_on(ComPort& port, const SignTarget& target, SendSource source, const SendStop* stop,
                            const std::function<void(int index, int count)>& progress)
{
    SignRun run(target, source);
    SignSendEnd busy;
    if (!run.acquire(busy))
        return busy;
    SignOutcome outcome;
    const auto started = Clock::now();
    try {
        if (port.Connected()) // otherwise the send fails at once, and says why
            run.opened();
        outcome.result = send_playlist(
            port, *target.playlist,
            [&](int index, int count) {
                run.entry(index);
                if (progress)
                    progress(index, count);
            },
            stop);
    } catch (const std::exception&) {
        fail_outcome(outcome);
    }
    outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    return run.finish(outcome);
}

} // namespace zelta
