#pragma once
// The serial port that carries the display link: the display's fixed line
// settings (1200 bit/s, 7 data bits, even parity checked, 1 stop bit,
// XON/XOFF both ways, DTR raised, RTS low), opened with exclusive access,
// written to and never read from. Failures throw zelta::EComPort with the
// system's error number as the code. Use from one thread only.
//
// A name "rfc2217://HOST:PORT" or "tcp://HOST:PORT" is a port on a serial
// device server (link/netport.h): the same bytes, the same stall time and
// progress hook; any failure there closes the connection. Open() only
// checks such an address: the name is looked up and the connection made
// by the first write (or connectNow()), on the thread that writes, so that
// a window's thread is never held by the network.
#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

struct termios;
namespace zelta {
class NetPort;
}

class ComPort {
public:
    // The port used until another is chosen: the second serial port.
    static constexpr const char* kDefaultPort = "ttyS1";
    // A write fails when the line makes no progress for this long.
    static constexpr int kStallTimeoutMs = 30000;

    ComPort();
    ~ComPort(); // closes the port
    ComPort(const ComPort&) = delete;
    ComPort& operator=(const ComPort&) = delete;

    // Does nothing when open. Otherwise opens the device named by Port()
    // with every line setting; on failure the port stays closed and
    // EComPort is thrown: "Unable to open com port" (absent, in use,
    // access refused, not a terminal), "SetupComm function failed",
    // "SetCommState function failed" or "SetCommTimeouts failed".
    void Open();
    // Does nothing when closed. Discards received bytes, and the rest of
    // a write under way (when the progress hook closes the port).
    void Close();

    bool Connected() const;
    // Makes the connection of a network port now (see above); nothing for
    // a local port. Throws as Open() does.
    void connectNow();
    // true opens, false closes; the current value does nothing.
    void setConnected(bool connected);

    // A name without "/" means /dev/<name>; one with "/" is a path.
    QString Port() const { return port_; }
    // The same name (case-sensitive) does nothing. Another name is kept;
    // an open port is then closed and opened again under it.
    void setPort(const QString& name);
    // The same for a name given as exact bytes (a command line's), which
    // reach the system as they are; Port() shows them decoded.
    void setPortBytes(const QByteArray& name);
    // The device path that Port() stands for.
    static QString devicePath(const QString& name);

    // Sends count bytes and returns count once they have left the port:
    // the system's queue, then the UART's FIFO, which is waited for no
    // longer than it could need at the line's speed (a driver that never
    // reports it empty is not asked again until the port is opened anew).
    // Bytes received meanwhile are discarded. Throws "WriteFile function
    // failed" when the port is closed, the write fails, or the line makes
    // no progress for the stall time (code ETIMEDOUT); whatever is still
    // queued is then dropped. The port stays open, except when the device
    // has gone away (EIO, ENXIO or ENODEV, all reported as EIO): then it is
    // closed, since only opening it again can bring it back.
    int Write(const void* buffer, int count);
    // The same for the bytes of a text; an empty text sends nothing.
    int WriteStr(const std::string& text);

    // Called about every 50 ms while a write waits for the line. It may
    // throw to end the write (what is queued stays queued), and must not
    // use this port other than through heldFor() and discardOutput().
    void setProgressHook(std::function<void()> hook) { progress_hook_ = std::move(hook); }
    const std::function<void()>& progressHook() const { return progress_hook_; }

    // How long the write under way has made no progress (no byte taken,
    // the queue not shorter); zero outside a write.
    std::chrono::milliseconds heldFor() const;
    // Drops the bytes waiting to go out; nothing of them reaches the line.
    void discardOutput();
    // Whether the open port's device has gone away (the adapter unplugged:
    // the system hung the line up). Not during a write.
    bool lineLost() const;

    // Puts the display's line settings into t (raw, 1200 bit/s, 7E1,
    // XON/XOFF both ways, reads that return at once), keeping c_line.
    static void lineSettings(termios& t);

    // The stall time for every port; tests set it shorter.
    static void setStallTimeout(int ms);
    static int stallTimeout();

    // How a UART's own state is asked: ioctl() for TIOCSERGETLSR and
    // TIOCGSERIAL. Tests put a driver of their choice there; an empty
    // function brings back the system's.
    using UartIoctl = std::function<int(int fd, unsigned long request, void* arg)>;
    static void setUartIoctl(UartIoctl query);

private:
    void configure();
    void release(bool gone = false);
    void discard_input();
    int output_queued();
    void wait_for_fifo();
    void wait_a_little(short events, int ms);
    [[noreturn]] void write_failed(int error);

    void open_network(const QByteArray& name);
    void connect_network(const std::function<void()>& tick);

    QString port_ = QString::fromLatin1(kDefaultPort);
    std::unique_ptr<zelta::NetPort> net_;
    bool net_closing_ = false; // closed by the progress hook during a write
    QByteArray port_bytes_; // the exact name when given as bytes
    int fd_ = -1;
    bool writing_ = false;
    // Whether the line status is still asked after a write, and for how
    // long at most: what the UART's FIFO needs to empty at the line's speed.
    bool ask_line_status_ = true;
    int fifo_wait_ms_ = 0;
    std::function<void()> progress_hook_;
    std::chrono::steady_clock::time_point last_hook_;
    std::chrono::steady_clock::time_point last_progress_;
};
