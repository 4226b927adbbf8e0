#pragma once
// A port on a serial device server: the same bytes as on a local port,
// over TCP, through libgensio. With RFC 2217 (telnet, spoken here) the
// server is asked for the display's line settings (1200 bit/s, 7E1,
// XON/XOFF) and each answer is checked; a raw TCP port must be set up so
// on the server. Whatever the server sends is read and dropped as it
// comes; a server that floods telnet negotiations is refused.
//
// The server buffers what it takes, and tells nothing of its line, so a
// write returns once the server has taken the bytes (our socket's send
// queue is empty, where the socket can be found) and the time the line
// needs for them at 1200 bit/s has passed: progress follows the line as it
// does on a local port. A server that takes no bytes for the stall time is
// a held line. Over RFC 2217 the server is asked its line speed at
// least every 5 s and after each write, which ends only once that is
// answered (its program, not only its kernel, has taken the bytes); no
// answer for the reply time fails the write. Failures throw zelta::EComPort with the plain reason as its
// advice. Use from one thread at a time; several ports may work at once,
// each on a thread of its own.
#include "link/portaddress.h"

#include <chrono>
#include <functional>
#include <memory>

namespace zelta {

class NetPort {
public:
    // How long the server has to accept the connection, to take up RFC
    // 2217, and to answer the settings.
    static constexpr int kAnswerTimeoutMs = 5000;
    // How long an RFC 2217 server may leave a question unanswered while
    // a send goes on.
    static constexpr int kReplyTimeoutMs = 15000;
    // The same for every port; tests set it shorter.
    static void setReplyTimeout(int ms);
    static int replyTimeout();

    explicit NetPort(NetworkAddress address);
    ~NetPort(); // closes the connection
    NetPort(const NetPort&) = delete;
    NetPort& operator=(const NetPort&) = delete;

    // Looks the host up, connects and asks for the line settings. tick is
    // called about every 40 ms meanwhile and may throw to end it at once.
    void open(const std::function<void()>& tick = {});

    // Writes count bytes as ComPort::Write does. tick is called about
    // every 40 ms while the write waits and may throw to end it.
    void write(const void* buffer, int count, int stall_ms, const std::function<void()>& tick);

    std::chrono::milliseconds heldFor() const;
    // Whether the server closed the connection.
    bool lost() const;
    // Open with its line settings taken, and not closed by a failure
    // (every failure closes).
    bool isOpen() const;
    // Whether open() was called.
    bool tried() const;

    struct Impl;

private:
    std::unique_ptr<Impl> d_;
};

} // namespace zelta
