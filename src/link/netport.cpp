#include "link/netport.h"

#include "model/errors.h"

#include <QCoreApplication>

#include <gensio/gensio.h>
#include <gensio/gensio_addr.h>
#include <gensio/gensio_err.h>
#include <gensio/gensio_os_funcs_public.h>
#include <gensio/gensio_unix.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <csignal>
#include <ctime>
#include <linux/sockios.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>

namespace zelta {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// libgensio and what it brings along (SCTP, TCP wrappers, RPC, Kerberos)
// are loaded when a network port is first opened, not when the program
// starts: the window starts sooner without them, and a machine without
// the library still runs everything else.
#define ZELTA_GENSIO_CALLS(X)                                                                            \
    X(gensio_terminal_alloc) X(gensio_open) X(gensio_close) X(gensio_free) X(gensio_write)              \
    X(gensio_set_read_callback_enable) X(gensio_set_write_callback_enable)                              \
    X(gensio_unix_funcs_alloc) X(gensio_os_funcs_alloc_waiter) X(gensio_os_funcs_free_waiter)            \
    X(gensio_os_funcs_wait) X(gensio_os_funcs_wake) X(gensio_control)                                   \
    X(gensio_addr_create) X(gensio_addr_cat) X(gensio_addr_free)

struct GensioCalls {
#define ZELTA_GENSIO_MEMBER(name) decltype(&::name) name = nullptr;
    ZELTA_GENSIO_CALLS(ZELTA_GENSIO_MEMBER)
#undef ZELTA_GENSIO_MEMBER
};

// The library's calls, or nullptr when it cannot be loaded. Never unloaded.
const GensioCalls* gensio_calls()
{
    static const GensioCalls* const calls = []() -> const GensioCalls* {
        void* library = dlopen("libgensio.so.4", RTLD_NOW | RTLD_GLOBAL);
        if (!library)
            return nullptr;
        static GensioCalls c;
#define ZELTA_GENSIO_LOOKUP(name)                                                   \
        c.name = reinterpret_cast<decltype(c.name)>(dlsym(library, #name));        \
        if (!c.name)                                                               \
            return nullptr;
        ZELTA_GENSIO_CALLS(ZELTA_GENSIO_LOOKUP)
#undef ZELTA_GENSIO_LOOKUP
        return &c;
    }();
    return calls;
}

// Only once gensio_calls() has given the calls (open() checks it first).
const GensioCalls& api() { return *gensio_calls(); }

constexpr char kOpenFailed[] = QT_TRANSLATE_NOOP("zelta::ComPort", "Unable to open com port");
constexpr char kStateFailed[] = QT_TRANSLATE_NOOP("zelta::ComPort", "SetCommState function failed");
constexpr char kWriteFailed[] = QT_TRANSLATE_NOOP("zelta::ComPort", "WriteFile function failed");

constexpr int kTickMs = 40;
// The line's speed in characters a second: start, 7 data, parity, stop bit.
constexpr int kCharsPerSecond = 1200 / 10;

std::string words(const char* source, std::initializer_list<std::string_view> args = {})
{
    return message_text("zelta::NetPort", source, args);
}

// A write to a connection the server has closed raises SIGPIPE, which
// would end the program: held back while a port works, and taken away.
class NoSigpipe {
public:
    NoSigpipe()
    {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, &old_);
    }
    ~NoSigpipe()
    {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) && !sigismember(&old_, SIGPIPE)) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec none{0, 0};
            sigtimedwait(&pipe, nullptr, &none);
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    NoSigpipe(const NoSigpipe&) = delete;
    NoSigpipe& operator=(const NoSigpipe&) = delete;

private:
    sigset_t old_;
};

// Plain words for a failure the library reports; os_error is errno
// where the library gave up on a system call (its own words for that say
// only "see logs").
std::pair<int, std::string> plain_failure(int err, int os_error = 0)
{
    switch (err) {
    case GE_NOMEM:
        return {ENOMEM, std::strerror(ENOMEM)};
    case GE_REMCLOSE:
    case GE_NOTREADY:
        return {ECONNRESET, words(QT_TRANSLATE_NOOP("zelta::NetPort", "The device server closed the connection"))};
    case GE_COMMERR:
    case GE_IOERR:
        return {EIO, words(QT_TRANSLATE_NOOP("zelta::NetPort", "The connection to the device server broke"))};
    case GE_INVAL:
        return {EINVAL, words(QT_TRANSLATE_NOOP("zelta::NetPort", "This machine cannot connect to that address"))};
    case GE_PERM:
        return {EACCES, words(QT_TRANSLATE_NOOP("zelta::NetPort", "This machine does not allow the connection (a firewall rule, or a broadcast address)"))};
    case GE_OSERR:
        switch (os_error) {
        case ENETUNREACH:
            return {ENETUNREACH, words(QT_TRANSLATE_NOOP("zelta::NetPort", "The device server's network cannot be reached from this machine: is the network up, and the address right?"))};
        case EACCES:
        case EPERM:
            return plain_failure(GE_PERM);
        case EADDRNOTAVAIL:
        case EAFNOSUPPORT:
            return {os_error, words(QT_TRANSLATE_NOOP("zelta::NetPort", "This machine has no address of the kind needed to reach the device server (IPv4 or IPv6)"))};
        case EINVAL:
            return plain_failure(GE_INVAL);
        case 0:
            break;
        default:
            return {os_error, std::strerror(os_error)};
        }
        [[fallthrough]];
    default:
        return {EIO, words(QT_TRANSLATE_NOOP("zelta::NetPort", "The connection to the device server failed (network library error %1)"), {std::to_string(err)})};
    }
}

// The errno value and the plain words of a gensio failure to connect.
std::pair<int, std::string> connect_failure(int err, [[maybe_unused]] const std::string& host, int os_error = 0)
{
    switch (err) {
    case GE_CONNREFUSE:
        return {ECONNREFUSED, words(QT_TRANSLATE_NOOP("zelta::NetPort", "Connection refused: is the device server on and its port set up?"))};
    case GE_HOSTDOWN:
        return {EHOSTUNREACH, words(QT_TRANSLATE_NOOP("zelta::NetPort", "No route to host: is the device server on, and its address right?"))};
    case GE_TIMEDOUT:
        return {ETIMEDOUT, words(QT_TRANSLATE_NOOP("zelta::NetPort", "The device server did not answer within %1 seconds"), {std::to_string(NetPort::kAnswerTimeoutMs / 1000)})};
    default:
        return plain_failure(err, os_error);
    }
}

// The errno value and the plain words of a failed name lookup.
std::pair<int, std::string> lookup_failure(int err, const std::string& host)
{
    // "fe80::1%eth9": an address whose interface this machine does not have.
    if (const std::size_t percent = host.find('%'); percent != std::string::npos) {
        const std::string zone = host.substr(percent + 1);
        if (!zone.empty() && if_nametoindex(zone.c_str()) == 0
            && zone.find_first_not_of("0123456789") != std::string::npos)
            return {ENODEV, words(QT_TRANSLATE_NOOP("zelta::NetPort", "This machine has no network interface %1"), {zone})};
    }
    switch (err) {
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
        return {ENOENT, words(QT_TRANSLATE_NOOP("zelta::NetPort", "The name %1 is not known: check the device server's address"), {host})};
    case EAI_MEMORY:
        return {ENOMEM, std::strerror(ENOMEM)};
    case EAI_SYSTEM:
        if (errno != 0 && errno != ENOENT)
            return {errno, std::strerror(errno)};
        [[fallthrough]];
    default: // EAI_AGAIN, EAI_FAIL: no name server answered
        return {EHOSTUNREACH, words(QT_TRANSLATE_NOOP("zelta::NetPort", "The name %1 could not be looked up: is the network up?"), {host})};
    }
}

// The library keeps global state made with the first event loop it is
// given, so there is one for the whole program, made on first use and
// never freed. Threads wait on it side by side, each for its own port;
// without a wake-up signal a thread may notice its port's event only at
// the end of its wait, hence the short waits below.
gensio_os_funcs* shared_os_funcs()
{
    static gensio_os_funcs* const o = [] {
        gensio_os_funcs* made = nullptr;
        return api().gensio_unix_funcs_alloc(nullptr, 0, &made) == 0 ? made : nullptr;
    }();
    return o;
}

// The same address and port (IPv4 or IPv6).
bool same_endpoint(const sockaddr_storage& a, const sockaddr_storage& b)
{
    if (a.ss_family != b.ss_family)
        return false;
    if (a.ss_family == AF_INET) {
        const auto& x = reinterpret_cast<const sockaddr_in&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in&>(b);
        return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        const auto& x = reinterpret_cast<const sockaddr_in6&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in6&>(b);
        return x.sin6_port == y.sin6_port && std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
    }
    return false;
}

int local_port(const sockaddr_storage& a)
{
    if (a.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
    if (a.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
    return -1;
}

// The library does not hand out a TCP connection's descriptor; it does
// tell both ends, and those name exactly one socket of ours. -1 when it
// cannot be told.
int find_socket(gensio* io)
{
    sockaddr_storage remote{};
    gensiods len = sizeof remote;
    if (api().gensio_control(io, GENSIO_CONTROL_DEPTH_FIRST, GENSIO_CONTROL_GET, GENSIO_CONTROL_RADDR_BIN,
                             reinterpret_cast<char*>(&remote), &len) != 0 || len > sizeof remote)
        return -1;
    char port_text[16] = {};
    gensiods port_len = sizeof port_text - 1;
    if (api().gensio_control(io, GENSIO_CONTROL_DEPTH_FIRST, GENSIO_CONTROL_GET, GENSIO_CONTROL_LPORT, port_text,
                             &port_len) != 0 || port_len >= sizeof port_text)
        return -1;
    port_text[port_len] = '\0';
    char* end = nullptr;
    const long port = std::strtol(port_text, &end, 10);
    if (end == port_text || *end || port <= 0 || port > 65535)
        return -1;
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return -1;
    int found = -1;
    int matches = 0;
    while (const dirent* e = readdir(fds)) {
        char* after = nullptr;
        const long fd = std::strtol(e->d_name, &after, 10);
        if (after == e->d_name || *after || fd == dirfd(fds))
            continue;
        struct stat st;
        sockaddr_storage peer{}, local{};
        socklen_t peer_len = sizeof peer, local_len = sizeof local;
        if (fstat(int(fd), &st) != 0 || !S_ISSOCK(st.st_mode)
            || getpeername(int(fd), reinterpret_cast<sockaddr*>(&peer), &peer_len) != 0
            || getsockname(int(fd), reinterpret_cast<sockaddr*>(&local), &local_len) != 0)
            continue;
        if (same_endpoint(peer, remote) && local_port(local) == port) {
            found = int(fd);
            ++matches;
        }
    }
    closedir(fds);
    return matches == 1 ? found : -1;
}

// Telnet (RFC 854) and its COM-PORT option (RFC 2217), as far as a client
// that only writes needs them. Kept here rather than left to the library:
// under a flood of negotiations the library's own replies overflow its
// buffer and a command goes out cut short, so that the server takes the
// bytes after it for a command and telnet bytes for the line's data.
namespace tn {
constexpr unsigned char kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250, kSe = 240;
constexpr unsigned char kBinary = 0, kEcho = 1, kSuppressGoAhead = 3, kComPort = 44;
// COM-PORT commands from the client; the server answers each with 100 more.
constexpr unsigned char kSetBaudrate = 1, kSetDatasize = 2, kSetParity = 3, kSetStopsize = 4, kSetControl = 5;
constexpr unsigned char kAnswer = 100;
constexpr unsigned char kParityEven = 3, kControlXonXoff = 2, kControlDtrOn = 8, kControlRtsOff = 12;
} // namespace tn

// The line settings asked of an RFC 2217 server, and how a refusal names them.
struct Setting {
    unsigned char command;
    std::uint32_t value;
    const char* name;
};
const Setting kSettings[] = {
    {tn::kSetBaudrate, 1200, QT_TRANSLATE_NOOP("zelta::NetPort", "1200 bit/s")},
    {tn::kSetDatasize, 7, QT_TRANSLATE_NOOP("zelta::NetPort", "7 data bits")},
    {tn::kSetParity, tn::kParityEven, QT_TRANSLATE_NOOP("zelta::NetPort", "even parity")},
    {tn::kSetStopsize, 1, QT_TRANSLATE_NOOP("zelta::NetPort", "1 stop bit")},
    {tn::kSetControl, tn::kControlXonXoff, QT_TRANSLATE_NOOP("zelta::NetPort", "XON/XOFF flow control")},
};
constexpr int kSettingCount = int(std::size(kSettings));

// Negotiations in a row, with no data between them, that no device server
// sends: past them the server is not one.
constexpr int kMaxNegotiations = 10000;
// Our replies waiting to go out past this are a server that negotiates
// faster than it takes our bytes.
constexpr std::size_t kMaxQueued = 64 * 1024;
// The most of the caller's bytes turned into telnet at a time.
constexpr std::size_t kFeedBytes = 4096;
// How often a connection over RFC 2217 asks the server something.
constexpr int kAskEveryMs = 5000;
// A subnegotiation longer than any COM-PORT answer is kept no further.
constexpr std::size_t kMaxSubnegotiation = 64;

std::atomic<int> g_answer_timeout_ms{NetPort::kReplyTimeoutMs};

std::string flood_words()
{
    static_assert(kMaxNegotiations == 10000, "the words say how many");
    return words(QT_TRANSLATE_NOOP("zelta::NetPort", "The device server sent 10,000 telnet negotiations without data: is it a device server?"));
}

} // namespace

struct NetPort::Impl {
    NetworkAddress address;
    gensio_os_funcs* o = nullptr;
    gensio_waiter* waiter = nullptr;
    gensio* io = nullptr;
    bool rfc2217 = false;
    bool tried = false;
    bool opened = false; // the connection stands
    bool ready = false;  // and the line settings were taken
    std::atomic<bool> open_done{false};
    std::atomic<int> open_err{0};
    std::atomic<bool> close_done{false};
    std::atomic<int> lost_err{0}; // the server closed the connection, or it broke
    std::atomic<bool> flooded{false};
    std::atomic<bool> writing{false};
    int sock = -1; // the connection's socket, when found: -1 otherwise
    std::atomic<std::int64_t> last_progress_ns{0};
    Clock::time_point line_free_at;

    // What the event callbacks share with the thread that owns the port:
    // they may run on another port's thread, which waits on the same loop.
    std::mutex mutex;
    std::string out;             // bytes to go, whole commands and escaped data
    std::uint64_t queued_total = 0;  // every byte ever put into out
    std::uint64_t written_total = 0; // every byte the socket took
    // The telnet reader.
    enum class In { Data, Iac, Option, Sub, SubIac } in = In::Data;
    unsigned char verb = 0;
    std::string sub;
    int negotiations = 0;
    bool they_will[256] = {};
    bool we_will[256] = {};
    bool com_port_agreed = false;
    bool com_port_refused = false;
    struct Answer {
        bool done = false;
        std::uint32_t value = 0;
    } answers[kSettingCount];
    bool settings_asked = false;
    bool settings_checked = false;
    int control_answers_due = 0;
    // The one question asked to keep the connection watched: where it
    // ends in the stream, and when the socket took it.
    bool question_open = false;
    std::uint64_t question_end = 0;
    std::optional<Clock::time_point> question_written;
    Clock::time_point last_asked;
    std::uint64_t confirmed = 0; // the stream up to here has reached the server's program

    ~Impl() { release(); }

    void wake() { api().gensio_os_funcs_wake(o, waiter); }

    void progressed() { last_progress_ns = Clock::now().time_since_epoch().count(); }
    Clock::time_point last_progress() const { return Clock::time_point(Clock::duration(last_progress_ns.load())); }

    // The bytes our own kernel has not yet handed to the server, or -1
    // when that cannot be told.
    int unsent() const
    {
        int n = 0;
        return sock >= 0 && ::ioctl(sock, SIOCOUTQ, &n) == 0 ? n : -1;
    }

    // Runs the port's event loop for up to ms. Every event wakes it (a
    // server that floods us back would otherwise keep the library's wait
    // going well past its time).
    void wait(int ms)
    {
        gensio_time timeout{ms / 1000, (ms % 1000) * 1000000};
        api().gensio_os_funcs_wait(o, waiter, 1, &timeout);
    }

    // Runs the event loop until done() or ms have passed, calling tick
    // between waits; false on time-out.
    template <class Done>
    bool wait_until(Done&& done, int ms, const std::function<void()>& tick = {})
    {
        const auto end = Clock::now() + milliseconds(ms);
        while (!done()) {
            const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
            if (left <= 0)
                return false;
            wait(int(std::min<long long>(left, kTickMs)));
            if (tick)
                tick();
        }
        return true;
    }

    // Appends a whole command; false when our replies pile up unsent.
    bool queue(const unsigned char* bytes, std::size_t n)
    {
        out.append(reinterpret_cast<const char*>(bytes), n);
        queued_total += n;
        return out.size() <= kMaxQueued + kFeedBytes * 2;
    }
    void queue_option(unsigned char verb_out, unsigned char option)
    {
        const unsigned char c[3] = {tn::kIac, verb_out, option};
        if (!queue(c, 3))
            flooded = true;
    }
    void queue_com_port(unsigned char command, std::uint32_t value, int width)
    {
        unsigned char c[16];
        std::size_t n = 0;
        c[n++] = tn::kIac;
        c[n++] = tn::kSb;
        c[n++] = tn::kComPort;
        c[n++] = command;
        for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
            c[n++] = static_cast<unsigned char>(value >> shift);
            if (c[n - 1] == tn::kIac)
                c[n++] = tn::kIac;
        }
        c[n++] = tn::kIac;
        c[n++] = tn::kSe;
        queue(c, n);
    }

    // A question the server must answer: the line's speed (0 asks for
    // the current value).
    void ask_locked()
    {
        queue_com_port(tn::kSetBaudrate, 0, 4);
        question_open = true;
        question_end = queued_total;
        question_written.reset();
        last_asked = Clock::now();
    }

    void negotiated()
    {
        if (++negotiations >= kMaxNegotiations)
            flooded = true;
    }

    // The server's WILL/WONT/DO/DONT: agreed to only for what a client of
    // a serial port needs, answered only when it changes something
    // (RFC 1143), so that two ends never answer each other for ever.
    void on_option(unsigned char v, unsigned char option)
    {
        negotiated();
        const bool theirs_ok = option == tn::kBinary || option == tn::kSuppressGoAhead || option == tn::kEcho;
        const bool ours_ok = option == tn::kBinary || option == tn::kSuppressGoAhead || option == tn::kComPort;
        switch (v) {
        case tn::kWill:
            if (!they_will[option]) {
                they_will[option] = theirs_ok;
                queue_option(theirs_ok ? tn::kDo : tn::kDont, option);
            }
            break;
        case tn::kWont:
            if (they_will[option]) {
                they_will[option] = false;
                queue_option(tn::kDont, option);
            }
            break;
        case tn::kDo:
            if (option == tn::kComPort)
                com_port_agreed = true;
            if (!we_will[option]) {
                we_will[option] = ours_ok;
                queue_option(ours_ok ? tn::kWill : tn::kWont, option);
            }
            break;
        case tn::kDont:
            if (option == tn::kComPort && !com_port_agreed)
                com_port_refused = true;
            if (we_will[option]) {
                we_will[option] = false;
                queue_option(tn::kWont, option);
            }
            break;
        }
    }

    void on_subnegotiation()
    {
        if (sub.size() < 2 || static_cast<unsigned char>(sub[0]) != tn::kComPort) {
            negotiated();
            return;
        }
        const unsigned char code = static_cast<unsigned char>(sub[1]);
        std::uint32_t value = 0;
        for (std::size_t i = 2; i < sub.size() && i < 6; ++i)
            value = (value << 8) | static_cast<unsigned char>(sub[i]);
        if (code == tn::kAnswer + tn::kSetBaudrate && settings_checked && question_open) {
            question_open = false;
            confirmed = question_end;
            progressed();
            return;
        }
        if (code == tn::kAnswer + tn::kSetControl && settings_checked && control_answers_due > 0) {
            --control_answers_due;
            return;
        }
        for (int i = 0; i < kSettingCount; ++i) {
            if (settings_asked && !settings_checked && code == tn::kAnswer + kSettings[i].command && !answers[i].done) {
                answers[i] = {true, value};
                return;
            }
        }
        negotiated(); // nothing we asked for
    }

    // What the server sends: its data dropped, its telnet taken in.
    void read_telnet(const unsigned char* p, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned char c = p[i];
            switch (in) {
            case In::Data:
                if (c == tn::kIac)
                    in = In::Iac;
                else
                    negotiations = 0;
                break;
            case In::Iac:
                if (c == tn::kIac) { // an escaped 255: data
                    negotiations = 0;
                    in = In::Data;
                } else if (c >= tn::kWill && c <= tn::kDont) {
                    verb = c;
                    in = In::Option;
                } else if (c == tn::kSb) {
                    sub.clear();
                    in = In::Sub;
                } else { // a command of its own (NOP, GA, ...)
                    negotiated();
                    in = In::Data;
                }
                break;
            case In::Option:
                on_option(verb, c);
                in = In::Data;
                break;
            case In::Sub:
                if (c == tn::kIac)
                    in = In::SubIac;
                else if (sub.size() < kMaxSubnegotiation)
                    sub += char(c);
                break;
            case In::SubIac:
                if (c == tn::kSe) {
                    on_subnegotiation();
                    in = In::Data;
                } else {
                    if (c == tn::kIac && sub.size() < kMaxSubnegotiation)
                        sub += char(c);
                    in = In::Sub;
                }
                break;
            }
        }
    }

    static int on_event(gensio*, void* user, int event, int err, unsigned char* buf, gensiods* buflen, const char* const*)
    {
        auto* d = static_cast<Impl*>(user);
        switch (event) {
        case GENSIO_EVENT_READ:
            // What the server sends back (XON/XOFF passed through a raw
            // port) is not ours to read: taken whole and dropped.
            if (err) {
                d->lost_err = err;
                api().gensio_set_read_callback_enable(d->io, false);
                api().gensio_set_write_callback_enable(d->io, false);
            } else if (d->rfc2217 && buf && buflen) {
                const std::lock_guard lock(d->mutex);
                d->read_telnet(buf, *buflen);
            }
            d->wake();
            return 0;
        case GENSIO_EVENT_WRITE_READY:
            api().gensio_set_write_callback_enable(d->io, false);
            d->wake();
            return 0;
        default:
            return GE_NOTSUP;
        }
    }

    static void on_open(gensio*, int err, void* user)
    {
        auto* d = static_cast<Impl*>(user);
        d->open_err = err;
        d->open_done = true;
        d->wake();
    }

    static void on_close(gensio*, void* user)
    {
        auto* d = static_cast<Impl*>(user);
        d->close_done = true;
        d->wake();
    }

    // Hands what waits in out to the socket; the bytes it took.
    std::size_t pump()
    {
        char chunk[16384];
        std::size_t n_chunk;
        {
            const std::lock_guard lock(mutex);
            n_chunk = std::min(out.size(), sizeof chunk);
            std::memcpy(chunk, out.data(), n_chunk);
        }
        if (n_chunk == 0)
            return 0;
        gensiods n = 0;
        if (const int err = api().gensio_write(io, &n, chunk, gensiods(n_chunk), nullptr)) {
            if (err == GE_REMCLOSE || err == GE_NOTREADY || lost_err)
                lost(kWriteFailed);
            const auto [code, advice] = plain_failure(err);
            fail(kWriteFailed, code, advice);
        }
        const std::lock_guard lock(mutex);
        out.erase(0, std::size_t(n));
        written_total += n;
        if (question_open && !question_written && written_total >= question_end)
            question_written = Clock::now();
        return std::size_t(n);
    }

    // Asks again when the time has come, or when `confirm` is still ahead
    // of what the server has answered for; fails when an answer is overdue.
    void keep_watch(std::uint64_t confirm, const char* step)
    {
        if (!rfc2217 || !opened)
            return;
        bool overdue = false;
        {
            const std::lock_guard lock(mutex);
            const auto now = Clock::now();
            // Only while the server's kernel still takes what we send: one
            // that takes nothing is a held line, and has the stall time.
            if (question_open)
                overdue = question_written && now - *question_written >= milliseconds(g_answer_timeout_ms.load())
                    && out.empty();
            else if (now - last_asked >= milliseconds(kAskEveryMs) || confirmed < confirm)
                ask_locked();
        }
        if (overdue && unsent() <= 0)
            fail(step, ETIMEDOUT,
                 words(QT_TRANSLATE_NOOP("zelta::NetPort", "The device server stopped answering (no reply for %1 seconds)"),
                       {std::to_string((g_answer_timeout_ms.load() + 999) / 1000)}));
    }

    // Fails when the connection went or the server is not a device server.
    void check_events(const char* step)
    {
        if (flooded)
            fail(step, EPROTO, flood_words());
        if (lost_err)
            lost(step);
    }

    [[noreturn]] void lost(const char* step)
    {
        fail(step, ECONNRESET, words(QT_TRANSLATE_NOOP("zelta::NetPort", "The device server closed the connection")));
    }

    void release()
    {
        if (io) {
            if (opened) {
                close_done = false;
                if (api().gensio_close(io, on_close, this) == 0)
                    wait_until([this] { return close_done.load(); }, 1000);
            }
            api().gensio_free(io);
            io = nullptr;
            opened = false;
            ready = false;
            sock = -1;
        }
        if (waiter) {
            api().gensio_os_funcs_free_waiter(o, waiter);
            waiter = nullptr;
        }
    }

    [[noreturn]] void fail(const char* step, int code, const std::string& advice)
    {
        release();
        throw EComPort(step, code, advice);
    }

    [[noreturn]] void fail_connect(int err)
    {
        const auto [code, advice] = connect_failure(err, address.host);
        fail(kOpenFailed, code, advice);
    }

    [[noreturn]] void fail_refused(int i)
    {
        fail(kStateFailed, EINVAL, words(QT_TRANSLATE_NOOP("zelta::NetPort", "The device server refused %1"), {words(kSettings[i].name)}));
    }

    std::vector<Endpoint> look_up(const std::function<void()>& tick);
    int make_connection(const std::vector<Endpoint>& endpoints);
    void negotiate(const std::function<void()>& tick);
};

// The plain TCP connection to the host's addresses, tried in their order.
// The library is given addresses, never a description to parse, where
// words such as "ipv4" would be taken as options. 0, or the library's error.
int NetPort::Impl::make_connection(const std::vector<Endpoint>& endpoints)
{
    Impl& d = *this;
    gensio_addr* all = nullptr;
    int err = 0;
    for (const Endpoint& e : endpoints) {
        gensio_addr* one = nullptr;
        if (e.address.ss_family == AF_INET)
            err = api().gensio_addr_create(d.o, GENSIO_NETTYPE_IPV4, &reinterpret_cast<const sockaddr_in&>(e.address).sin_addr,
                                           sizeof(in_addr), unsigned(d.address.port), &one);
        else // the whole sockaddr_in6, so that the interface of a link-local address is kept
            err = api().gensio_addr_create(d.o, GENSIO_NETTYPE_IPV6, &e.address, sizeof(sockaddr_in6), unsigned(d.address.port), &one);
        if (err)
            break;
        if (!all) {
            all = one;
            continue;
        }
        gensio_addr* both = api().gensio_addr_cat(all, one);
        api().gensio_addr_free(all);
        api().gensio_addr_free(one);
        all = both;
        if (!all) {
            err = GE_NOMEM;
            break;
        }
    }
    if (!err) {
        static const char* const no_args[] = {nullptr};
        err = api().gensio_terminal_alloc("tcp", all, no_args, d.o, Impl::on_event, &d, &d.io);
    }
    if (all)
        api().gensio_addr_free(all);
    return err;
}

// The host's addresses. The system's name lookup cannot be interrupted:
// it runs on a thread of its own, so that a send stopped meanwhile ends at
// once and leaves it to finish alone.
std::vector<Endpoint> NetPort::Impl::look_up(const std::function<void()>& tick)
{
    struct Lookup {
        std::mutex mutex;
        std::condition_variable done_cv;
        bool done = false;
        int err = 0;
        std::vector<Endpoint> endpoints;
    };
    auto lookup = std::make_shared<Lookup>();
    try {
        std::thread([lookup, address = address] {
            std::vector<Endpoint> endpoints;
            const int err = look_up_host(address, endpoints);
            const std::lock_guard lock(lookup->mutex);
            lookup->err = err;
            lookup->endpoints = std::move(endpoints);
            lookup->done = true;
            lookup->done_cv.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        fail(kOpenFailed, EAGAIN, std::strerror(EAGAIN));
    }
    std::unique_lock lock(lookup->mutex);
    while (!lookup->done) {
        lookup->done_cv.wait_for(lock, milliseconds(kTickMs));
        if (lookup->done || !tick)
            continue;
        lock.unlock();
        tick();
        lock.lock();
    }
    if (lookup->err) {
        const auto [code, advice] = lookup_failure(lookup->err, address.host);
        fail(kOpenFailed, code, advice);
    }
    return std::move(lookup->endpoints);
}

// Takes up the COM-PORT option and asks for the display's line settings,
// each answer checked; each step has kAnswerTimeoutMs of its own.
void NetPort::Impl::negotiate(const std::function<void()>& tick)
{
    auto pumped = [&] {
        pump();
        check_events(kOpenFailed);
        if (tick)
            tick();
    };
    {
        const std::lock_guard lock(mutex);
        we_will[tn::kComPort] = true;
        queue_option(tn::kWill, tn::kComPort);
    }
    const auto agreed = [this] {
        const std::lock_guard lock(mutex);
        return com_port_agreed || com_port_refused;
    };
    if (!wait_until(agreed, kAnswerTimeoutMs, pumped))
        fail_connect(GE_TIMEDOUT);
    bool refused;
    {
        const std::lock_guard lock(mutex);
        refused = com_port_refused;
        if (!refused) {
            for (const Setting& s : kSettings)
                queue_com_port(s.command, s.value, s.command == tn::kSetBaudrate ? 4 : 1);
            settings_asked = true;
        }
    }
    if (refused)
        fail_refused(0);
    const auto answered = [this] {
        const std::lock_guard lock(mutex);
        return std::all_of(std::begin(answers), std::end(answers), [](const Answer& a) { return a.done; });
    };
    wait_until(answered, kAnswerTimeoutMs, [&] {
        pump();
        check_events(kStateFailed);
        if (tick)
            tick();
    });
    Answer got[kSettingCount];
    {
        const std::lock_guard lock(mutex);
        std::copy(std::begin(answers), std::end(answers), got);
    }
    for (int i = 0; i < kSettingCount; ++i) {
        if (!got[i].done)
            fail(kStateFailed, ETIMEDOUT,
                 words(QT_TRANSLATE_NOOP("zelta::NetPort", "The device server did not answer the request for %1 within %2 seconds: does its port speak RFC 2217?"),
                       {words(kSettings[i].name), std::to_string(kAnswerTimeoutMs / 1000)}));
        if (got[i].value != kSettings[i].value)
            fail_refused(i);
    }
    const std::lock_guard lock(mutex);
    settings_checked = true;
    // DTR raised, RTS low, as on a local port. A server that cannot set
    // them (a pseudo-terminal behind it) may never answer: not waited for.
    queue_com_port(tn::kSetControl, tn::kControlDtrOn, 1);
    queue_com_port(tn::kSetControl, tn::kControlRtsOff, 1);
    control_answers_due = 2;
    last_asked = Clock::now();
}

NetPort::NetPort(NetworkAddress address) : d_(std::make_unique<Impl>())
{
    d_->address = std::move(address);
}

NetPort::~NetPort()
{
    const NoSigpipe guard;
    d_.reset();
}

void NetPort::setReplyTimeout(int ms) { g_answer_timeout_ms = ms; }
int NetPort::replyTimeout() { return g_answer_timeout_ms; }

void NetPort::open(const std::function<void()>& tick)
{
    const NoSigpipe guard;
    Impl& d = *d_;
    d.tried = true;
    if (!gensio_calls())
        d.fail(kOpenFailed, ENOENT, words(QT_TRANSLATE_NOOP("zelta::NetPort", "Ports on the network need the library libgensio (Debian package libgensio4), which is not installed")));
    d.o = shared_os_funcs();
    if (!d.o || !(d.waiter = api().gensio_os_funcs_alloc_waiter(d.o)))
        d.fail(kOpenFailed, ENOMEM, std::strerror(ENOMEM));
    d.rfc2217 = d.address.kind == NetworkAddress::Kind::Rfc2217;
    // Telnet is spoken here, over the plain connection.
    if (const int err = d.make_connection(d.look_up(tick)))
        d.fail_connect(err);
    errno = 0;
    if (const int err = api().gensio_open(d.io, Impl::on_open, &d)) {
        const int os_error = errno; // the failed connect()'s, when the library gave up on it at once
        const auto [code, advice] = connect_failure(err, d.address.host, os_error);
        d.fail(kOpenFailed, code, advice);
    }
    if (!d.wait_until([&d] { return d.open_done.load(); }, kAnswerTimeoutMs, tick)) {
        d.fail_connect(GE_TIMEDOUT);
    }
    if (d.open_err)
        d.fail_connect(d.open_err);
    d.opened = true;
    d.sock = find_socket(d.io);
    api().gensio_set_read_callback_enable(d.io, true);
    if (d.rfc2217)
        d.negotiate(tick);
    d.ready = true;
    d.line_free_at = Clock::now();
}

void NetPort::write(const void* buffer, int count, int stall_ms, const std::function<void()>& tick)
{
    const NoSigpipe guard;
    Impl& d = *d_;
    d.check_events(kWriteFailed);
    d.writing = true;
    struct Done {
        std::atomic<bool>& writing;
        ~Done() { writing = false; }
    } done_writing{d.writing};
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    const milliseconds stall{stall_ms};
    d.progressed();
    auto last_tick = Clock::now();
    auto tick_now = [&] {
        if (tick && Clock::now() - last_tick >= milliseconds(kTickMs)) {
            last_tick = Clock::now();
            tick();
        }
    };
    auto held = [&] {
        if (Clock::now() - d.last_progress() >= stall)
            d.fail(kWriteFailed, ETIMEDOUT, {});
    };
    // The caller's bytes go into the stream a piece at a time (255
    // doubled over telnet), behind whatever commands wait there.
    int fed = 0;
    std::uint64_t data_end = 0;
    auto feed = [&] {
        const std::lock_guard lock(d.mutex);
        if (d.out.size() >= kFeedBytes || fed == count)
            return;
        const int n = std::min(count - fed, int(kFeedBytes));
        const std::size_t before = d.out.size();
        for (int i = 0; i < n; ++i) {
            d.out += char(bytes[fed + i]);
            if (d.rfc2217 && bytes[fed + i] == tn::kIac)
                d.out += char(tn::kIac);
        }
        d.queued_total += d.out.size() - before;
        fed += n;
        data_end = d.queued_total;
    };
    auto all_out = [&] {
        const std::lock_guard lock(d.mutex);
        return d.out.empty();
    };
    for (;;) {
        feed();
        if (d.pump() > 0) {
            d.progressed();
            d.check_events(kWriteFailed);
            tick_now();
            continue;
        }
        if (fed == count && all_out())
            break;
        // The server takes nothing more: as a display holding the line.
        held();
        d.keep_watch(0, kWriteFailed);
        api().gensio_set_write_callback_enable(d.io, true);
        d.wait(kTickMs);
        d.check_events(kWriteFailed);
        tick_now();
    }
    // The bytes leave the server's line at its speed, after those before.
    // Bytes still in our own kernel have not reached the server: the line
    // is busy, not held, only while they shrink or are no more than the
    // line still has to send.
    const auto line_time = std::chrono::microseconds(std::int64_t(count) * 1000000 / kCharsPerSecond);
    d.line_free_at = std::max(d.line_free_at, d.last_progress()) + line_time;
    int queued = d.unsent();
    // Over RFC 2217, done only once the server has answered a question
    // asked after the last byte: its program, not only its kernel, has them.
    auto confirmed = [&] {
        if (!d.rfc2217)
            return true;
        const std::lock_guard lock(d.mutex);
        return d.confirmed >= data_end;
    };
    for (;;) {
        const bool line_free = Clock::now() >= d.line_free_at;
        if (line_free && queued <= 0 && confirmed())
            break;
        held();
        d.keep_watch(data_end, kWriteFailed);
        d.pump();
        const auto left = std::chrono::duration_cast<milliseconds>(d.line_free_at - Clock::now()).count();
        d.wait(line_free ? kTickMs : int(std::clamp<long long>(left, 1, kTickMs)));
        const int now_queued = d.unsent();
        const auto owed = std::chrono::duration_cast<std::chrono::microseconds>(d.line_free_at - Clock::now()).count()
            * kCharsPerSecond / 1000000;
        if (now_queued < queued || (!line_free && (now_queued < 0 || now_queued <= owed)))
            d.progressed();
        queued = now_queued;
        d.check_events(kWriteFailed);
        tick_now();
    }
}

std::chrono::milliseconds NetPort::heldFor() const
{
    if (!d_->writing)
        return milliseconds(0);
    return std::chrono::duration_cast<milliseconds>(Clock::now() - d_->last_progress());
}

bool NetPort::lost() const { return d_->lost_err != 0; }

bool NetPort::isOpen() const { return d_->ready; }

bool NetPort::tried() const { return d_->tried; }

} // namespace zelta
