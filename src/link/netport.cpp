#include "link/netport.h"

#include "model/errors.h"

#include <QCoreApplication>

#include <gensio/gensio.h>
#include <gensio/gensio_addr.h>
#include <gensio/gensio_err.h>
#include <gensio/gensio_os_funcs_public.h>
#include <gensio/gensio_unix.h>
#include <gensio/sergensio.h>

#include <algorithm>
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
    X(gensio_set_read_callback_enable) X(gensio_set_write_callback_enable) X(gensio_to_sergensio)       \
    X(sergensio_baud) X(sergensio_datasize) X(sergensio_parity) X(sergensio_stopbits)                    \
    X(sergensio_flowcontrol) X(sergensio_dtr) X(sergensio_rts) X(gensio_err_to_str)                      \
    X(gensio_unix_funcs_alloc) X(gensio_os_funcs_alloc_waiter) X(gensio_os_funcs_free_waiter)            \
    X(gensio_os_funcs_wait) X(gensio_os_funcs_wake) X(gensio_control)                                   \
    X(gensio_filter_alloc) X(gensio_addr_create) X(gensio_addr_cat) X(gensio_addr_free)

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
// libgensio waits 4 s (fixed) for a server to take up RFC 2217, then opens
// the connection without it: an open that took about that long heard
// nothing from the server.
constexpr int kTelnetWaitMs = 3500;
// How much longer the answers the library is still timing out are waited for.
constexpr int kLateAnswerMs = 8000;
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
            return {EACCES, words(QT_TRANSLATE_NOOP("zelta::NetPort", "This machine does not allow the connection (a firewall rule, or a broadcast address)"))};
        case EADDRNOTAVAIL:
        case EAFNOSUPPORT:
            return {os_error, words(QT_TRANSLATE_NOOP("zelta::NetPort", "This machine has no address of the kind needed to reach the device server (IPv4 or IPv6)"))};
        case EINVAL:
            return {EINVAL, words(QT_TRANSLATE_NOOP("zelta::NetPort", "This machine cannot connect to that address"))};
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

// The line settings asked of an RFC 2217 server, and how a refusal names them.
struct Setting {
    decltype(&::sergensio_baud) GensioCalls::*ask;
    unsigned int value;
    const char* name;
};
const Setting kSettings[] = {
    {&GensioCalls::sergensio_baud, 1200, QT_TRANSLATE_NOOP("zelta::NetPort", "1200 bit/s")},
    {&GensioCalls::sergensio_datasize, 7, QT_TRANSLATE_NOOP("zelta::NetPort", "7 data bits")},
    {&GensioCalls::sergensio_parity, SERGENSIO_PARITY_EVEN, QT_TRANSLATE_NOOP("zelta::NetPort", "even parity")},
    {&GensioCalls::sergensio_stopbits, 1, QT_TRANSLATE_NOOP("zelta::NetPort", "1 stop bit")},
    {&GensioCalls::sergensio_flowcontrol, SERGENSIO_FLOWCONTROL_XON_XOFF, QT_TRANSLATE_NOOP("zelta::NetPort", "XON/XOFF flow control")},
};
constexpr int kSettingCount = int(std::size(kSettings));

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

} // namespace

struct NetPort::Impl {
    NetworkAddress address;
    gensio_os_funcs* o = nullptr;
    gensio_waiter* waiter = nullptr;
    gensio* io = nullptr;
    bool tried = false;
    bool opened = false;
    bool open_done = false;
    int open_err = 0;
    bool close_done = false;
    int lost_err = 0; // the server closed the connection, or it broke
    struct Answer {
        Impl* d = nullptr;
        bool done = false;
        int err = 0;
        unsigned int value = 0;
    } answers[kSettingCount];
    bool writing = false;
    int sock = -1; // the connection's socket, when found: -1 otherwise
    Clock::time_point last_progress;
    Clock::time_point line_free_at;

    ~Impl() { release(); }

    void wake() { api().gensio_os_funcs_wake(o, waiter); }

    // The bytes our own kernel has not yet handed to the server, or -1
    // when that cannot be told.
    int unsent() const
    {
        int n = 0;
        return sock >= 0 && ::ioctl(sock, SIOCOUTQ, &n) == 0 ? n : -1;
    }

    // Runs the port's event loop for up to ms.
    void wait(int ms)
    {
        gensio_time timeout{ms / 1000, (ms % 1000) * 1000000};
        api().gensio_os_funcs_wait(o, waiter, 1, &timeout);
    }

    // Runs the event loop until done() or ms have passed; false on time-out.
    template <class Done>
    bool wait_until(Done&& done, int ms)
    {
        const auto end = Clock::now() + milliseconds(ms);
        while (!done()) {
            const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
            if (left <= 0)
                return false;
            wait(int(std::min<long long>(left, kTickMs)));
        }
        return true;
    }

    static int on_event(gensio*, void* user, int event, int err, unsigned char*, gensiods*, const char* const*)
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
                d->wake();
            }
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
        d->open_done = true;
        d->open_err = err;
        d->wake();
    }

    static void on_close(gensio*, void* user)
    {
        auto* d = static_cast<Impl*>(user);
        d->close_done = true;
        d->wake();
    }

    static void on_setting(sergensio*, int err, unsigned int value, void* user)
    {
        auto* a = static_cast<Answer*>(user);
        a->done = true;
        a->err = err;
        a->value = value;
        a->d->wake();
    }

    void release()
    {
        if (io) {
            if (opened) {
                close_done = false;
                if (api().gensio_close(io, on_close, this) == 0)
                    wait_until([this] { return close_done; }, 1000);
            }
            api().gensio_free(io);
            io = nullptr;
            opened = false;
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

    int make_connection(bool rfc2217);
};

// The connection to the address: the host looked up here and the library
// given its addresses, never a description to parse, where words such as
// "ipv4" would be taken as options. 0, or the library's error.
int NetPort::Impl::make_connection(bool rfc2217)
{
    Impl& d = *this;
    std::vector<Endpoint> endpoints;
    if (const int err = look_up_host(d.address, endpoints)) {
        const auto [code, advice] = lookup_failure(err, d.address.host);
        d.fail(kOpenFailed, code, advice);
    }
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
    if (!err && rfc2217) {
        static const char* const telnet_args[] = {"rfc2217", nullptr};
        gensio* telnet = nullptr;
        err = api().gensio_filter_alloc("telnet", d.io, telnet_args, d.o, Impl::on_event, &d, &telnet);
        if (err) {
            api().gensio_free(d.io);
            d.io = nullptr;
        } else {
            d.io = telnet;
        }
    }
    return err;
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

void NetPort::open()
{
    const NoSigpipe guard;
    Impl& d = *d_;
    d.tried = true;
    if (!gensio_calls())
        d.fail(kOpenFailed, ENOENT, words(QT_TRANSLATE_NOOP("zelta::NetPort", "Ports on the network need the library libgensio (Debian package libgensio4), which is not installed")));
    d.o = shared_os_funcs();
    if (!d.o || !(d.waiter = api().gensio_os_funcs_alloc_waiter(d.o)))
        d.fail(kOpenFailed, ENOMEM, std::strerror(ENOMEM));
    const bool rfc2217 = d.address.kind == NetworkAddress::Kind::Rfc2217;
    if (const int err = d.make_connection(rfc2217)) {
        const auto [code, advice] = connect_failure(err, d.address.host);
        d.fail(kOpenFailed, code, advice);
    }
    const auto started = Clock::now();
    errno = 0;
    if (const int err = api().gensio_open(d.io, Impl::on_open, &d)) {
        const int os_error = errno; // the failed connect()'s, when the library gave up on it at once
        const auto [code, advice] = connect_failure(err, d.address.host, os_error);
        d.fail(kOpenFailed, code, advice);
    }
    if (!d.wait_until([&d] { return d.open_done; }, kAnswerTimeoutMs)) {
        const auto [code, advice] = connect_failure(GE_TIMEDOUT, d.address.host);
        d.fail(kOpenFailed, code, advice);
    }
    if (d.open_err) {
        const auto [code, advice] = connect_failure(d.open_err, d.address.host);
        d.fail(kOpenFailed, code, advice);
    }
    d.opened = true;
    d.sock = find_socket(d.io);
    api().gensio_set_read_callback_enable(d.io, true);

    if (rfc2217) {
        sergensio* sio = api().gensio_to_sergensio(d.io);
        auto ask = [&d, sio](int i) {
            d.answers[i] = {&d, false, 0, 0};
            return sio && (api().*kSettings[i].ask)(sio, kSettings[i].value, Impl::on_setting, &d.answers[i]) == 0;
        };
        // A server that said nothing while the library waited still has
        // the rest of its time to take up RFC 2217; one that said no is
        // refused at once.
        bool asked = ask(0);
        if (!asked && Clock::now() - started >= milliseconds(kTelnetWaitMs)) {
            asked = d.wait_until([&] { return d.lost_err || ask(0); },
                                 int(std::chrono::duration_cast<milliseconds>(started + milliseconds(NetPort::kAnswerTimeoutMs) - Clock::now()).count()));
            if (!asked && !d.lost_err) {
                const auto [code, advice] = connect_failure(GE_TIMEDOUT, d.address.host);
                d.fail(kOpenFailed, code, advice);
            }
        }
        for (int i = 0; i < kSettingCount; ++i)
            if (!d.lost_err && (i == 0 ? !asked : !ask(i)))
                d.fail(kStateFailed, EINVAL, words(QT_TRANSLATE_NOOP("zelta::NetPort", "The device server refused %1"), {words(kSettings[i].name)}));
        const auto all_done = [&d] {
            return d.lost_err || std::all_of(std::begin(d.answers), std::end(d.answers), [](const Impl::Answer& a) { return a.done; });
        };
        const bool answered = d.wait_until(all_done, kAnswerTimeoutMs);
        // The library gives up on each request by itself at about the same
        // time; one still pending when the connection goes is never freed.
        if (!answered)
            d.wait_until(all_done, kLateAnswerMs);
        for (int i = 0; i < kSettingCount; ++i) {
            const Impl::Answer& a = d.answers[i];
            // The library gives up on an answer itself after about as long.
            const bool timed_out = a.done && (a.err == ETIMEDOUT || a.err == GE_TIMEDOUT);
            if (((!a.done && !answered) || timed_out) && !d.lost_err)
                d.fail(kStateFailed, ETIMEDOUT, words(QT_TRANSLATE_NOOP("zelta::NetPort", "The device server did not answer the request for %1 within %2 seconds: does its port speak RFC 2217?"), {words(kSettings[i].name), std::to_string(kAnswerTimeoutMs / 1000)}));
            if (a.done && (a.err || a.value != kSettings[i].value))
                d.fail(kStateFailed, EINVAL, words(QT_TRANSLATE_NOOP("zelta::NetPort", "The device server refused %1"), {words(kSettings[i].name)}));
        }
        if (d.lost_err)
            d.fail(kOpenFailed, ECONNRESET, words(QT_TRANSLATE_NOOP("zelta::NetPort", "The device server closed the connection")));
        // DTR raised, RTS low, as on a local port. A server that cannot set
        // them (a pseudo-terminal behind it) never answers: not waited for.
        api().sergensio_dtr(sio, SERGENSIO_DTR_ON, nullptr, nullptr);
        api().sergensio_rts(sio, SERGENSIO_RTS_OFF, nullptr, nullptr);
    }
    d.line_free_at = Clock::now();
}

void NetPort::write(const void* buffer, int count, int stall_ms, const std::function<void()>& tick)
{
    const NoSigpipe guard;
    Impl& d = *d_;
    auto lost = [&d] {
        d.fail(kWriteFailed, ECONNRESET, words(QT_TRANSLATE_NOOP("zelta::NetPort", "The device server closed the connection")));
    };
    if (d.lost_err)
        lost();
    d.writing = true;
    struct Done {
        bool& writing;
        ~Done() { writing = false; }
    } done_writing{d.writing};
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    const milliseconds stall{stall_ms};
    int done = 0;
    d.last_progress = Clock::now();
    auto last_tick = Clock::now();
    auto tick_now = [&] {
        if (tick && Clock::now() - last_tick >= milliseconds(kTickMs)) {
            last_tick = Clock::now();
            tick();
        }
    };
    while (done < count) {
        gensiods n = 0;
        if (const int err = api().gensio_write(d.io, &n, bytes + done, gensiods(count - done), nullptr)) {
            if (err == GE_REMCLOSE || err == GE_NOTREADY || d.lost_err)
                lost();
            d.fail(kWriteFailed, plain_failure(err).first, plain_failure(err).second);
        }
        if (n > 0) {
            done += int(n);
            d.last_progress = Clock::now();
            continue;
        }
        // The server takes nothing more: as a display holding the line.
        if (Clock::now() - d.last_progress >= stall)
            d.fail(kWriteFailed, ETIMEDOUT, {});
        api().gensio_set_write_callback_enable(d.io, true);
        d.wait(kTickMs);
        if (d.lost_err)
            lost();
        tick_now();
    }
    // The bytes leave the server's line at its speed, after those before.
    // Bytes still in our own kernel have not reached the server: the line
    // is busy, not held, only while they shrink or are no more than the
    // line still has to send.
    const auto line_time = std::chrono::microseconds(std::int64_t(count) * 1000000 / kCharsPerSecond);
    d.line_free_at = std::max(d.line_free_at, d.last_progress) + line_time;
    int queued = d.unsent();
    while (Clock::now() < d.line_free_at) {
        if (Clock::now() - d.last_progress >= stall)
            d.fail(kWriteFailed, ETIMEDOUT, {});
        const auto left = std::chrono::duration_cast<milliseconds>(d.line_free_at - Clock::now()).count();
        d.wait(int(std::clamp<long long>(left, 1, kTickMs)));
        const int now_queued = d.unsent();
        const auto owed = std::chrono::duration_cast<std::chrono::microseconds>(d.line_free_at - Clock::now()).count()
            * kCharsPerSecond / 1000000;
        if (now_queued < 0 || now_queued < queued || now_queued <= owed)
            d.last_progress = Clock::now();
        queued = now_queued;
        if (d.lost_err)
            lost();
        tick_now();
    }
    // Done only once the server has taken every byte.
    while (queued > 0) {
        if (Clock::now() - d.last_progress >= stall)
            d.fail(kWriteFailed, ETIMEDOUT, {});
        d.wait(kTickMs);
        const int now_queued = d.unsent();
        if (now_queued < queued)
            d.last_progress = Clock::now();
        queued = now_queued;
        if (d.lost_err)
            lost();
        tick_now();
    }
}

std::chrono::milliseconds NetPort::heldFor() const
{
    if (!d_->writing)
        return milliseconds(0);
    return std::chrono::duration_cast<milliseconds>(Clock::now() - d_->last_progress);
}

bool NetPort::lost() const { return d_->lost_err != 0; }

bool NetPort::isOpen() const { return d_->opened; }

bool NetPort::tried() const { return d_->tried; }

} // namespace zelta
