// The MQTT bridge as a shop runs it: the real `zeltactl mqtt` in a process
// of its own, a real mosquitto on 127.0.0.1 (a password file and an ACL),
// and each sign a pseudo-terminal whose far end one thread of this program
// reads as fast as bytes come, noting when a send's first byte arrives.
// This program publishes over libmosquitto and takes the bridge's retained
// text topic of a sign, which follows each send's end, as the sign's send
// being over.
//
// Times are from just before the publish to the first byte at the port;
// the rest of the stream (the line's own time) is left out.
#include "benchdata.h"

#include "link/fit.h"
#include "link/stream.h"
#include "model/codepage.h"
#include "signs/mqttbridge.h"
#include "signs/signs.h"

#include "../tests/support/mosquitto.h"
#include "../tests/support/ptypair.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

void write_file(const QString& path, const QByteArray& bytes, mode_t mode = 0600)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    f.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
}

// A child process, its output (both channels) into a file; -1 when it
// could not be started.
pid_t spawn(const std::vector<std::string>& argv, const QString& log)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray log_path = QFile::encodeName(log);
    posix_spawn_file_actions_addopen(&actions, 1, log_path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void end_process(pid_t& pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(10ms);
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    pid = -1;
}

// The resident memory of a process, in KiB.
double resident_kib(pid_t pid)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble();
    return 0;
}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t at = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[at];
}

double ms_between(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// A sign: a pseudo-terminal, its far end read by the site's reader.
struct SignPort {
    PtyPair pty;
    QString name;
    std::string id;
    std::mutex m;
    bool armed = false;
    Clock::time_point first;
    QByteArray got; // since armed
    std::atomic<long long> total{0}; // every byte read
};

// One shop: a broker, the signs, the bridge and a client of our own.
class Site {
public:
    Site(int signs, bool broker_nodelay) : broker_nodelay_(broker_nodelay)
    {
        if (!dir_.isValid()) {
            fail("no temporary folder");
            return;
        }
        for (const auto& [var, sub] : {std::pair{"XDG_CONFIG_HOME", "config"}, std::pair{"XDG_STATE_HOME", "state"},
                                       std::pair{"ZELTA_SYSTEM_CONFIG_DIR", "machine"},
                                       std::pair{"ZELTA_SYSTEM_STATE_DIR", "machine-state"},
                                       std::pair{"ZELTA_LOCK_DIR", "locks"}}) {
            QDir().mkpath(path(sub));
            qputenv(var, QFile::encodeName(path(sub)));
        }
        if (!start_broker())
            return;
        for (int i = 0; i < signs; ++i) {
            auto s = std::make_unique<SignPort>();
            // The spy keeps the slave side open between sends.
            if (!s->pty.ok() || s->pty.spy() < 0) {
                fail("no pseudo-terminal");
                return;
            }
            s->name = QStringLiteral("Sign %1").arg(i, 2, 10, QLatin1Char('0'));
            s->id = QStringLiteral("sign-%1").arg(i, 2, 10, QLatin1Char('0')).toStdString();
            signs_.push_back(std::move(s));
        }
        try {
            zelta::SignsFile::edit(zelta::SignPlace::User, [&](zelta::SignsFile& f) {
                for (const auto& s : signs_)
                    f.add(s->name, s->pty.slavePath());
            });
        } catch (const zelta::Exception& e) {
            fail("signs: " + e.message());
            return;
        }
        reader_ = std::thread([this] { read_signs(); });
        if (!start_client() || !start_bridge())
            return;
    }

    ~Site()
    {
        end_process(bridge_);
        if (mosq_) {
            mosquitto_disconnect(mosq_);
            mosquitto_loop_stop(mosq_, false);
            mosquitto_destroy(mosq_);
        }
        quit_ = true;
        if (reader_.joinable())
            reader_.join();
        broker_.stop();
    }

    const std::string& error() const { return error_; }
    pid_t bridge() const { return bridge_; }
    int signs() const { return int(signs_.size()); }
    SignPort& sign(int i) { return *signs_[size_t(i)]; }

    // What a sign shows of a text, as the bridge fits it: the text topic's
    // payload and the bytes on the line.
    static std::pair<QByteArray, QByteArray> expected(const QByteArray& text)
    {
        std::string why;
        Playlist p = zelta::playlist_of_text(text, why);
        zelta::fit_playlist(p);
        return {zelta::decode_text(p.item_at(0).text).toUtf8(), QByteArray::fromStdString(zelta::encode_stream(p))};
    }

    void arm(int i)
    {
        SignPort& s = sign(i);
        std::lock_guard g(s.m);
        s.armed = true;
        s.got.clear();
    }

    // Publishes a text (QoS 1) to a sign's id or "all"; the time just before.
    Clock::time_point publish(const std::string& id, const QByteArray& text)
    {
        const std::string topic = "zelta/" + id + "/text/set";
        const auto t0 = Clock::now();
        if (mosquitto_publish(mosq_, nullptr, topic.c_str(), int(text.size()), text.constData(), 1, false)
            != MOSQ_ERR_SUCCESS)
            fail("cannot publish");
        return t0;
    }

    // Waits until the bridge's text topic of each of the signs reads text.
    bool wait_texts(const std::vector<int>& signs, const QByteArray& text, std::chrono::milliseconds limit = 20s)
    {
        std::unique_lock g(m_);
        const bool ok = cv_.wait_for(g, limit, [&] {
            return std::all_of(signs.begin(), signs.end(), [&](int i) { return texts_[sign(i).id] == text; });
        });
        if (!ok)
            fail("the bridge did not report the send of \"" + text.toStdString() + "\"");
        return ok;
    }

    // The time of the sign's first byte since it was armed, once the whole
    // stream is there (it is by the time the bridge reports the send).
    std::optional<Clock::time_point> received(int i, const QByteArray& bytes)
    {
        SignPort& s = sign(i);
        const auto until = Clock::now() + 2s;
        for (;;) {
            {
                std::lock_guard g(s.m);
                if (s.got.size() >= bytes.size()) {
                    s.armed = false;
                    if (s.got != bytes) {
                        fail(s.name.toStdString() + " did not get the bytes of its playlist");
                        return std::nullopt;
                    }
                    return s.first;
                }
            }
            if (Clock::now() > until) {
                fail(s.name.toStdString() + " did not get its whole playlist");
                return std::nullopt;
            }
            std::this_thread::sleep_for(1ms);
        }
    }

    // Pipelined sends, one waiting on each sign at a time: on_done(sign)
    // is called as each sign's send is reported, under no lock.
    void expect(int i, const QByteArray& text)
    {
        std::lock_guard g(m_);
        awaited_[sign(i).id] = {i, text};
    }
    // Waits for any awaited send to be reported; the signs that were.
    std::vector<int> wait_any(std::chrono::milliseconds limit = 20s)
    {
        std::unique_lock g(m_);
        if (!cv_.wait_for(g, limit, [&] { return !done_.empty(); })) {
            fail("the bridge reported no send for a while");
            return {};
        }
        std::vector<int> out(done_.begin(), done_.end());
        done_.clear();
        return out;
    }

    // Waits until the sign's far end has read this many bytes in all: the
    // next send's opening of the port would flush what it has not read yet.
    bool wait_total(int i, long long bytes)
    {
        SignPort& s = sign(i);
        const auto until = Clock::now() + 5s;
        while (s.total < bytes && Clock::now() < until)
            std::this_thread::sleep_for(100us);
        if (s.total != bytes) {
            fail(s.name.toStdString() + " got " + std::to_string(s.total) + " bytes, not the " + std::to_string(bytes)
                 + " of its playlists");
            return false;
        }
        return true;
    }

    void fail(const std::string& why)
    {
        std::lock_guard g(err_m_);
        if (error_.empty()) {
            error_ = why;
            QFile log(path("bridge.log"));
            if (log.open(QIODevice::ReadOnly)) {
                const QByteArray tail = log.readAll().right(2000);
                std::fprintf(stderr, "%s\nthe bridge's log ends:\n%s\n", why.c_str(), tail.constData());
            }
        }
    }

private:
    QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }

    bool start_broker()
    {
        const QByteArray acl = "user zelta\ntopic readwrite zelta/#\ntopic readwrite homeassistant/#\n"
                               "user shop\ntopic readwrite zelta/#\n";
        if (broker_.start({{"zelta", "bridge-pass"}, {"shop", "shop-pass"}}, acl,
                          broker_nodelay_ ? "set_tcp_nodelay true\n" : QByteArray()))
            return true;
        fail("mosquitto did not start");
        return false;
    }

    bool start_client()
    {
        mosquitto_lib_init();
        mosq_ = mosquitto_new(nullptr, true, this);
        if (!mosq_) {
            fail("no MQTT client");
            return false;
        }
        mosquitto_username_pw_set(mosq_, "shop", "shop-pass");
        // As Home Assistant's client does: small packets go at once.
        mosquitto_int_option(mosq_, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_connect_callback_set(mosq_, [](mosquitto* m, void*, int rc) {
            if (rc == 0) {
                mosquitto_subscribe(m, nullptr, "zelta/+/text", 1);
                mosquitto_subscribe(m, nullptr, "zelta/bridge/available", 1);
            }
        });
        mosquitto_message_callback_set(mosq_, [](mosquitto*, void* obj, const mosquitto_message* msg) {
            static_cast<Site*>(obj)->on_message(msg);
        });
        if (mosquitto_connect(mosq_, "127.0.0.1", broker_.port(), 30) != MOSQ_ERR_SUCCESS
            || mosquitto_loop_start(mosq_) != MOSQ_ERR_SUCCESS) {
            fail("cannot connect to the broker");
            return false;
        }
        return true;
    }

    bool start_bridge()
    {
        write_file(path("bridge-pass"), "bridge-pass\n");
        bridge_ = spawn({ZELTACTL_PATH, "mqtt", "--broker", broker_.url().toStdString(), "--user",
                         "zelta", "--password-file", path("bridge-pass").toStdString()},
                        path("bridge.log"));
        // Up once it is online and has published every sign's text.
        std::unique_lock g(m_);
        if (!cv_.wait_for(g, 20s, [&] { return online_ && texts_.size() >= signs_.size(); })) {
            g.unlock();
            fail("the bridge did not come online");
            return false;
        }
        return true;
    }

    void on_message(const mosquitto_message* msg)
    {
        const std::string topic = msg->topic;
        const QByteArray payload(static_cast<const char*>(msg->payload), msg->payloadlen);
        {
            std::lock_guard g(m_);
            if (topic == "zelta/bridge/available") {
                online_ = payload == "online";
            } else if (topic.size() > 11 && topic.compare(topic.size() - 5, 5, "/text") == 0) {
                const std::string id = topic.substr(6, topic.size() - 11);
                texts_[id] = payload;
                const auto it = awaited_.find(id);
                if (it != awaited_.end() && it->second.second == payload) {
                    done_.push_back(it->second.first);
                    awaited_.erase(it);
                }
            }
        }
        cv_.notify_all();
    }

    void read_signs()
    {
        std::vector<pollfd> fds;
        for (const auto& s : signs_)
            fds.push_back({s->pty.master(), POLLIN, 0});
        char buffer[4096];
        while (!quit_) {
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            const auto now = Clock::now();
            for (size_t i = 0; i < fds.size(); ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                SignPort& s = *signs_[i];
                for (;;) {
                    const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
                    if (n <= 0)
                        break;
                    s.total += n;
                    std::lock_guard g(s.m);
                    if (!s.armed)
                        continue;
                    if (s.got.isEmpty())
                        s.first = now;
                    s.got.append(buffer, n);
                }
            }
        }
    }

    QTemporaryDir dir_;
    bool broker_nodelay_;
    Mosquitto broker_{dir_.path()};
    pid_t bridge_ = -1;
    mosquitto* mosq_ = nullptr;
    std::vector<std::unique_ptr<SignPort>> signs_;
    std::thread reader_;
    std::atomic<bool> quit_{false};

    std::mutex m_;
    std::condition_variable cv_;
    bool online_ = false;
    std::map<std::string, QByteArray> texts_; // by id: the bridge's text topic
    std::map<std::string, std::pair<int, QByteArray>> awaited_;
    std::deque<int> done_;

    std::mutex err_m_;
    std::string error_;
};

// Sites live from a benchmark's first repetition to the end of the program.
std::map<std::string, std::unique_ptr<Site>>& sites()
{
    static std::map<std::string, std::unique_ptr<Site>> all;
    return all;
}

Site* site(benchmark::State& state, const std::string& name, int signs, bool broker_nodelay = true)
{
    auto& s = sites()[name];
    if (!s)
        s = std::make_unique<Site>(signs, broker_nodelay);
    if (!s->error().empty()) {
        state.SkipWithError(s->error().c_str());
        return nullptr;
    }
    return s.get();
}

int g_message = 0; // makes every text new, so every send shows in the text topic

QByteArray next_text()
{
    // A Czech word the bridge fits, and a second entry.
    return "Vyprodáno " + QByteArray::number(++g_message) + "\nZítra v 8\n";
}

// One sign: a text published, one at a time, to its first byte at the port.
void BM_MqttTextToFirstByte(benchmark::State& state)
{
    const bool nodelay = state.range(1);
    Site* s = site(state, nodelay ? "one" : "one, broker with Nagle", 1, nodelay);
    if (!s)
        return;
    const int messages = int(state.range(0));
    std::vector<double> ms;
    for (auto _ : state) {
        ms.clear();
        for (int n = 0; n < messages; ++n) {
            const QByteArray text = next_text();
            const auto [shown, bytes] = Site::expected(text);
            s->arm(0);
            const auto t0 = s->publish(s->sign(0).id, text);
            if (!s->wait_texts({0}, shown))
                break;
            const auto first = s->received(0, bytes);
            if (!first)
                break;
            ms.push_back(ms_between(t0, *first));
        }
        if (!s->error().empty()) {
            state.SkipWithError(s->error().c_str());
            return;
        }
    }
    state.counters["messages"] = double(ms.size());
    state.counters["median_ms"] = percentile(ms, 0.5);
    state.counters["p99_ms"] = percentile(ms, 0.99);
    state.counters["max_ms"] = percentile(ms, 1);
}
BENCHMARK(BM_MqttTextToFirstByte)
    ->Apply(bench::repeated)
    ->ArgNames({"", "broker_nodelay"})
    ->Args({1000, 1})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
// Debian's mosquitto as it comes: about 50 s a run, so once.
BENCHMARK(BM_MqttTextToFirstByte)
    ->ArgNames({"", "broker_nodelay"})
    ->Args({1000, 0})
    ->Repetitions(1)
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// 64 signs: a text to one of them against the same to "all", in turns.
void BM_MqttToAll(benchmark::State& state)
{
    const int signs = int(state.range(0));
    Site* s = site(state, "all", signs);
    if (!s)
        return;
    const int rounds = int(state.range(1));
    std::vector<int> every(static_cast<size_t>(signs));
    for (int i = 0; i < signs; ++i)
        every[size_t(i)] = i;
    std::vector<double> one, last, first;
    for (auto _ : state) {
        one.clear();
        last.clear();
        first.clear();
        for (int n = 0; n < rounds && s->error().empty(); ++n) {
            {
                const int i = n % signs;
                const QByteArray text = next_text();
                const auto [shown, bytes] = Site::expected(text);
                s->arm(i);
                const auto t0 = s->publish(s->sign(i).id, text);
                if (!s->wait_texts({i}, shown))
                    break;
                const auto at = s->received(i, bytes);
                if (!at)
                    break;
                one.push_back(ms_between(t0, *at));
            }
            const QByteArray text = next_text();
            const auto [shown, bytes] = Site::expected(text);
            for (int i : every)
                s->arm(i);
            const auto t0 = s->publish("all", text);
            if (!s->wait_texts(every, shown))
                break;
            std::vector<double> got;
            for (int i : every)
                if (const auto at = s->received(i, bytes))
                    got.push_back(ms_between(t0, *at));
            if (got.size() != every.size())
                break;
            last.push_back(*std::max_element(got.begin(), got.end()));
            first.push_back(*std::min_element(got.begin(), got.end()));
        }
        if (!s->error().empty()) {
            state.SkipWithError(s->error().c_str());
            return;
        }
    }
    state.counters["signs"] = signs;
    state.counters["rounds"] = double(last.size());
    state.counters["one_median_ms"] = percentile(one, 0.5);
    state.counters["all_first_median_ms"] = percentile(first, 0.5);
    state.counters["all_last_median_ms"] = percentile(last, 0.5);
    state.counters["all_last_p90_ms"] = percentile(last, 0.9);
    state.counters["last_against_one"] = percentile(last, 0.5) / percentile(one, 0.5);
}
BENCHMARK(BM_MqttToAll)->Apply(bench::repeated)->Args({64, 100})->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The bridge's resident memory over many messages: texts to 64 signs, one
// waiting on each sign at a time, after a first round that settles what a
// bridge sets up once (the fitting's tables, a thread a sign).
void BM_MqttMemory(benchmark::State& state)
{
    const int signs = 64;
    Site* s = site(state, "memory", signs);
    if (!s)
        return;
    const int messages = int(state.range(0));
    const int warm_up = 1000;
    double before = 0, warm = 0, after = 0;
    std::vector<double> along;
    long long sent = 0;
    for (auto _ : state) {
        before = resident_kib(s->bridge());
        std::vector<long long> bytes(static_cast<size_t>(signs));
        for (int i = 0; i < signs; ++i)
            bytes[size_t(i)] = s->sign(i).total;
        int published = 0;
        int reported = 0;
        const auto send = [&](int i) {
            if (!s->wait_total(i, bytes[size_t(i)]))
                return;
            const QByteArray text = next_text();
            const auto [shown, stream] = Site::expected(text);
            bytes[size_t(i)] += stream.size();
            s->expect(i, shown);
            s->publish(s->sign(i).id, text);
            ++published;
        };
        const int total = warm_up + messages;
        for (int i = 0; i < signs; ++i)
            send(i);
        while (reported < total && s->error().empty()) {
            for (int i : s->wait_any()) {
                ++reported;
                if (reported == warm_up)
                    warm = resident_kib(s->bridge());
                // Along the way: growth that keeps on is memory kept per message.
                if (reported > warm_up && (reported - warm_up) % (messages / 4) == 0)
                    along.push_back(resident_kib(s->bridge()));
                if (published < total)
                    send(i);
            }
        }
        after = resident_kib(s->bridge());
        sent = reported;
        for (int i = 0; i < signs && s->error().empty(); ++i)
            s->wait_total(i, bytes[size_t(i)]);
        if (!s->error().empty()) {
            state.SkipWithError(s->error().c_str());
            return;
        }
    }
    state.counters["messages"] = double(sent - warm_up);
    state.counters["rss_start_kib"] = before;
    state.counters["rss_after_first_kib"] = warm;
    state.counters["rss_end_kib"] = after;
    state.counters["growth_kib"] = after - warm;
    for (size_t q = 0; q + 1 < along.size(); ++q)
        state.counters["rss_at_" + std::to_string((q + 1) * 25) + "pct_kib"] = along[q];
}
BENCHMARK(BM_MqttMemory)->Arg(100000)->Iterations(1)->Repetitions(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    sites().clear();
    benchmark::Shutdown();
    return 0;
}
