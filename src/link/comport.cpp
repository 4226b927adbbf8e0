#include "link/comport.h"

#include "link/netport.h"
#include "link/portaddress.h"
#include "link/serialerrors.h"
#include "model/errors.h"

#include <QCoreApplication>
#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr char kOpenFailed[] = QT_TRANSLATE_NOOP("zelta::ComPort", "Unable to open com port");
constexpr char kSetupFailed[] = QT_TRANSLATE_NOOP("zelta::ComPort", "SetupComm function failed");
constexpr char kStateFailed[] = QT_TRANSLATE_NOOP("zelta::ComPort", "SetCommState function failed");
constexpr char kTimeoutsFailed[] = QT_TRANSLATE_NOOP("zelta::ComPort", "SetCommTimeouts failed");
constexpr char kWriteFailed[] = QT_TRANSLATE_NOOP("zelta::ComPort", "WriteFile function failed");

constexpr cc_t kXon = 0x11;
constexpr cc_t kXoff = 0x13;

// How long one wait lasts before the stall time and the progress hook are
// looked at again: for room in the output queue (poll wakes up as soon as
// there is), and for the queue to empty (a byte takes 8.3 ms at 1200 bit/s,
// and each write's return waits for this).
constexpr int kRoomWaitMs = 10;
constexpr int kDrainWaitMs = 2;
constexpr milliseconds kHookInterval{40};

// The line's speed in characters a second: start, 7 data, parity, stop bit.
constexpr int kCharsPerSecond = 1200 / 10;
// A UART that does not tell its FIFO's size, such as a USB adapter's chip
// (256 bytes in an FT232R, 512 in the FT-X family), is taken to hold this.
constexpr int kUnknownFifoBytes = 512;
// On top of the FIFO's own time: a USB adapter reports its state every
// 16 ms, and the system may keep us waiting a little.
constexpr int kFifoSlackMs = 100;

int g_stall_timeout_ms = ComPort::kStallTimeoutMs;
ComPort::UartIoctl g_uart_ioctl;

int uart_ioctl(int fd, unsigned long request, void* arg)
{
    return g_uart_ioctl ? g_uart_ioctl(fd, request, arg) : ::ioctl(fd, request, arg);
}

// Unix98 pseudo-terminal slaves, and the old BSD ones.
bool is_pseudo_terminal(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned m = major(st.st_rdev);
    return (m >= 136 && m <= 143) || m == 3;
}

// The advice shown beneath "Unable to open com port" when access is refused:
// it names the group that owns this device.
std::string access_advice(const std::string& path)
{
    return zelta::serial_error_advice(kOpenFailed, EACCES, path);
}

void sleep_ms(int ms)
{
    const timespec t{0, ms * 1000000L};
    nanosleep(&t, nullptr);
}

} // namespace

ComPort::ComPort() = default;

ComPort::~ComPort()
{
    Close();
}

bool ComPort::Connected() const
{
    return fd_ >= 0 || (net_ && (net_->isOpen() || !net_->tried()) && !net_closing_);
}

QString ComPort::devicePath(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return name;
    return QStringLiteral("/dev/") + name;
}

void ComPort::setStallTimeout(int ms)
{
    g_stall_timeout_ms = ms;
}

int ComPort::stallTimeout()
{
    return g_stall_timeout_ms;
}

void ComPort::setUartIoctl(UartIoctl query)
{
    g_uart_ioctl = std::move(query);
}

void ComPort::setConnected(bool connected)
{
    if (connected == Connected())
        return;
    if (connected)
        Open();
    else
        Close();
}

void ComPort::setPort(const QString& name)
{
    if (name == port_ && port_bytes_.isEmpty())
        return;
    port_ = name;
    port_bytes_.clear();
    if (Connected()) {
        Close();
        Open();
    }
}

void ComPort::setPortBytes(const QByteArray& name)
{
    if (name == port_bytes_)
        return;
    port_ = QFile::decodeName(name);
    port_bytes_ = name;
    if (Connected()) {
        Close();
        Open();
    }
}

void ComPort::Open()
{
    if (Connected())
        return;
    const QByteArray name = port_bytes_.isEmpty() ? QFile::encodeName(port_) : port_bytes_;
    if (zelta::is_network_address(name.toStdString())) {
        open_network(name);
        return;
    }
    const std::string path = (name.isEmpty() || name.contains('/') ? name : "/dev/" + name).toStdString();
    // Non-blocking: a port without carrier must not hold open() or writes.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        throw zelta::EComPort(kOpenFailed, error,
                              error == EACCES ? access_advice(path) : std::string());
    }
    // The lock keeps out every program that asks for it, also one running
    // as root, which TIOCEXCL alone lets through. Take it before TIOCEXCL,
    // so that a refused second opener leaves the holder's flag alone.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno == EWOULDBLOCK ? EBUSY : errno;
        ::close(fd);
        throw zelta::EComPort(kOpenFailed, error);
    }
    if (ioctl(fd, TIOCEXCL) != 0) { // also tells a file that is no terminal
        const int error = errno;
        ::close(fd);
        throw zelta::EComPort(kOpenFailed, error);
    }
    fd_ = fd;
    try {
        configure();
    } catch (...) {
        release();
        throw;
    }
}

void ComPort::open_network(const QByteArray& name)
{
    std::string problem;
    const auto address = zelta::parse_network_address(name.toStdString(), &problem);
    if (!address)
        throw zelta::EComPort(kOpenFailed, EINVAL, problem);
    net_ = std::make_unique<zelta::NetPort>(*address);
}

void ComPort::connectNow()
{
    connect_network({});
}

void ComPort::connect_network(const std::function<void()>& tick)
{
    if (net_ && !net_->tried()) {
        try {
            net_->open(tick);
        } catch (...) {
            net_.reset();
            throw;
        }
    }
}

void ComPort::lineSettings(termios& t)
{
    // Parity checked, XON/XOFF both ways and only XON restarts output; no
    // translation of any kind in or out.
    t.c_iflag = INPCK | IXON | IXOFF;
    t.c_oflag = 0;
    t.c_lflag = 0;
    // 7 data bits, even parity, 1 stop bit, no modem control of the line;
    // DTR drops again when the port is closed.
    t.c_cflag = CS7 | PARENB | CREAD | CLOCAL | HUPCL;
    cfsetispeed(&t, B1200);
    cfsetospeed(&t, B1200);
    t.c_cc[VSTART] = kXon;
    t.c_cc[VSTOP] = kXoff;
    // Reads return at once with what is waiting.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

void ComPort::configure()
{
    // Buffers: start from empty queues both ways.
    if (tcflush(fd_, TCIOFLUSH) != 0)
        throw zelta::EComPort(kSetupFailed, errno);

    // Line settings, all in one step.
    termios want;
    if (tcgetattr(fd_, &want) != 0)
        throw zelta::EComPort(kStateFailed, errno);
    lineSettings(want);
    // tcsetattr succeeds when any part was applied, and the C library
    // reports EINVAL when a driver dropped some bits (a pseudo-terminal
    // always does): what counts is the read-back below.
    if (tcsetattr(fd_, TCSANOW, &want) != 0 && errno != EINVAL)
        throw zelta::EComPort(kStateFailed, errno);

    // A pseudo-terminal has no line and keeps 8 bits without parity; for
    // it those bits are not asked for.
    termios got;
    if (tcgetattr(fd_, &got) != 0)
        throw zelta::EComPort(kStateFailed, errno);
    tcflag_t cflags = CSIZE | CSTOPB | PARENB | PARODD | CRTSCTS | CLOCAL | CREAD;
    if (is_pseudo_terminal(fd_))
        cflags &= ~tcflag_t(CSIZE | PARENB | PARODD);
    const bool line_kept = got.c_iflag == want.c_iflag && got.c_oflag == want.c_oflag
        && got.c_lflag == want.c_lflag && (got.c_cflag & cflags) == (want.c_cflag & cflags)
        && cfgetispeed(&got) == B1200 && cfgetospeed(&got) == B1200
        && got.c_cc[VSTART] == kXon && got.c_cc[VSTOP] == kXoff;
    if (!line_kept)
        throw zelta::EComPort(kStateFailed, EINVAL);

    // DTR raised, RTS low. A device without modem lines is no error.
    const int dtr = TIOCM_DTR;
    const int rts = TIOCM_RTS;
    if (ioctl(fd_, TIOCMBIS, &dtr) != 0 || ioctl(fd_, TIOCMBIC, &rts) != 0)
        if (errno != ENOTTY && errno != EINVAL)
            throw zelta::EComPort(kStateFailed, errno);

    if (got.c_cc[VMIN] != 0 || got.c_cc[VTIME] != 0)
        throw zelta::EComPort(kTimeoutsFailed, EINVAL);

    serial_struct info{};
    const int fifo = uart_ioctl(fd_, TIOCGSERIAL, &info) == 0 && info.xmit_fifo_size > 0
        ? std::min(info.xmit_fifo_size, 1 << 16)
        : kUnknownFifoBytes;
    // The FIFO and the shift register behind it.
    fifo_wait_ms_ = (fifo + 1) * 1000 / kCharsPerSecond + kFifoSlackMs;
    ask_line_status_ = true;
}

void ComPort::Close()
{
    if (net_) {
        // The write under way still uses it: it ends, then lets it go.
        if (writing_)
            net_closing_ = true;
        else
            net_.reset();
        return;
    }
    if (!Connected())
        return;
    // Received bytes go. Outside a write nothing waits to go out: a write
    // returns once its bytes have left or, failing, drops them. Flushing
    // output anyway would cut the tail off where the driver cannot count
    // its queue, and bytes a pseudo-terminal's reader has not read yet.
    tcflush(fd_, writing_ ? TCIOFLUSH : TCIFLUSH);
    release();
}

void ComPort::release(bool gone)
{
    if (gone) {
        // Output that can never leave must not hold close(): the tty layer
        // waits for it up to the port's closing wait, 30 s, and a USB
        // adapter's node stays until then. Changing the closing wait needs
        // privileges; where refused, the flush alone has to do.
        tcflush(fd_, TCIOFLUSH);
        serial_struct info{};
        if (::ioctl(fd_, TIOCGSERIAL, &info) == 0 && info.closing_wait != ASYNC_CLOSING_WAIT_NONE) {
            info.closing_wait = ASYNC_CLOSING_WAIT_NONE;
            ::ioctl(fd_, TIOCSSERIAL, &info);
        }
    }
    ioctl(fd_, TIOCNXCL);
    flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

void ComPort::discard_input()
{
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        return;
    }
}

void ComPort::wait_a_little(short events, int ms)
{
    pollfd p{fd_, short(events | POLLIN), 0};
    const int ready = ::poll(&p, 1, ms);
    if (ready > 0 && (p.revents & POLLIN))
        discard_input();
    else if (ready > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))
        sleep_ms(ms); // the next write tells what happened
    if (progress_hook_ && Clock::now() - last_hook_ >= kHookInterval) {
        last_hook_ = Clock::now();
        progress_hook_();
        if (!Connected())
            throw zelta::EComPort(kWriteFailed, EBADF);
    }
}

void ComPort::write_failed(int error)
{
    if (error == EIO || error == ENXIO || error == ENODEV) {
        release(true); // the device is gone; only opening it again can help
        // A pulled adapter fails with any of these, depending on when the
        // kernel notices; one cause, one code to look up.
        error = EIO;
    } else {
        // Nothing more of this write may reach the display later.
        tcflush(fd_, TCOFLUSH);
    }
    throw zelta::EComPort(kWriteFailed, error);
}

int ComPort::Write(const void* buffer, int count)
{
    if (!Connected())
        throw zelta::EComPort(kWriteFailed, EBADF);
    if (count < 0)
        throw zelta::EComPort(kWriteFailed, EINVAL);
    if (count == 0)
        return 0;

    writing_ = true;
    const auto done_writing = qScopeGuard([this] { writing_ = false; });
    if (net_) {
        // The progress hook runs while the name is looked up and the
        // server connected, so that a send can be stopped meanwhile.
        connect_network([this] {
            if (progress_hook_)
                progress_hook_();
        });
        const auto let_go = qScopeGuard([this] {
            if (net_closing_ || !net_->isOpen()) {
                net_.reset();
                net_closing_ = false;
            }
        });
        net_->write(buffer, count, g_stall_timeout_ms, [this] {
            if (!progress_hook_)
                return;
            progress_hook_();
            if (!Connected())
                throw zelta::EComPort(kWriteFailed, EBADF);
        });
        return count;
    }
    const milliseconds stall{g_stall_timeout_ms};
    const auto* bytes = static_cast<const char*>(buffer);
    int done = 0;
    auto& last_progress = last_progress_; // heldFor() reads it from the hook
    last_progress = Clock::now();
    discard_input();
    while (done < count) {
        const ssize_t n = ::write(fd_, bytes + done, size_t(count - done));
        if (n > 0) {
            done += int(n);
            last_progress = Clock::now();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            write_failed(errno);
        // Held: the output queue is full, or the display sent XOFF.
        if (Clock::now() - last_progress >= stall)
            write_failed(ETIMEDOUT);
        wait_a_little(POLLOUT, kRoomWaitMs);
    }

    // Return only once the bytes have left the port. tcdrain() would wait
    // without a time limit and without taking received bytes away.
    int queued = output_queued();
    last_progress = Clock::now();
    while (queued > 0) {
        if (Clock::now() - last_progress >= stall)
            write_failed(ETIMEDOUT);
        wait_a_little(0, kDrainWaitMs);
        const int now_queued = output_queued();
        if (now_queued < queued)
            last_progress = Clock::now();
        queued = now_queued;
    }
    wait_for_fifo();
    return count;
}

std::chrono::milliseconds ComPort::heldFor() const
{
    if (!writing_)
        return milliseconds(0);
    if (net_)
        return net_->heldFor();
    return std::chrono::duration_cast<milliseconds>(Clock::now() - last_progress_);
}

void ComPort::discardOutput()
{
    // What a device server has taken cannot be called back.
    if (Connected() && fd_ >= 0)
        tcflush(fd_, TCOFLUSH);
}

bool ComPort::lineLost() const
{
    if (net_)
        return net_->tried() && (net_->lost() || !net_->isOpen());
    if (!Connected())
        return false;
    pollfd p{fd_, 0, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

int ComPort::WriteStr(const std::string& text)
{
    return Write(text.data(), int(text.size()));
}

int ComPort::output_queued()
{
    int queued = 0;
    if (ioctl(fd_, TIOCOUTQ, &queued) != 0) {
        if (errno != ENOTTY && errno != EINVAL)
            write_failed(errno);
        queued = 0;
    }
    return queued;
}

void ComPort::wait_for_fifo()
{
    // A UART's own FIFO is not in the queue's count; its line status tells.
    // A driver may answer without ever reporting the transmitter empty
    // (QEMU's FTDI adapter does), so wait no longer than the FIFO could
    // need, and after that stop asking this port.
    if (!ask_line_status_)
        return;
    const auto limit = Clock::now() + milliseconds(fifo_wait_ms_);
    for (;;) {
        unsigned int status = 0;
        if (uart_ioctl(fd_, TIOCSERGETLSR, &status) != 0 || (status & TIOCSER_TEMT))
            return;
        if (Clock::now() >= limit) {
            ask_line_status_ = false;
            return;
        }
        wait_a_little(0, kDrainWaitMs);
    }
}
