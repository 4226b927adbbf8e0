/*
 * Accepts loopback connections and pairs each with a new connection to the target port, copying
 * bytes both ways on one background thread. start() opens the listener and launches that thread;
 * cut() raises a flag, joins the thread and closes the listener, while the thread itself closes
 * the pairs. After a start() that succeeded, call cut() before the next start(), since assigning
 * over a running std::thread terminates the program.
 */
#pragma once
// A TCP relay on 127.0.0.1 to another port there, on a thread of its own:
// a line between two programs that a test can cut (the connections
// dropped, new ones refused) and mend again on the same port.
#include "ser2net.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

class TcpProxy {
public:
    explicit TcpProxy(int to_port) : to_port_(to_port) {}
    ~TcpProxy() { cut(); }
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    // Listens (on a free port the first time, on the same one after cut()).
    bool start()
    {
        // While port_ is 0 each try asks for another port; once a bind has succeeded, all five
        // tries go to that same port.
        for (int attempt = 0; attempt < 5 && listener_ < 0; ++attempt) {
            const int port = port_ ? port_ : Ser2Net::free_port();
            const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // SO_REUSEADDR lets the same port be bound again while connections from before the cut
            // linger in TIME_WAIT.
            const int on = 1;
            ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            sockaddr_in a = address(port);
            if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(s, 8) == 0) {
                listener_ = s;
                port_ = port;
            } else {
                ::close(s);
            }
        }
        if (listener_ < 0)
            return false;
        // Must be cleared before the thread starts, or relay() would return at once after an
        // earlier cut().
        stopping_ = false;
        thread_ = std::thread([this] { relay(); });
        return true;
    }

    // Drops every connection and stops listening.
    void cut()
    {
        if (!thread_.joinable())
            return;
        stopping_ = true;
        // Joined before the listener is closed, so the thread never polls or accepts on a closed
        // descriptor.
        thread_.join();
        ::close(listener_);
        listener_ = -1;
    }

    int port() const { return port_; }

private:
    static sockaddr_in address(int port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(port));
        return a;
    }

    // Pairs of descriptors (client, server), relayed both ways until one
    // side ends or the line is cut.
    void relay()
    {
        std::vector<std::pair<int, int>> pairs;
        while (!stopping_) {
            // Slot 0 is the listener and pair i has slots 1 + 2i and 2 + 2i, so pair 1 is at 3 and
            // 4.
            std::vector<pollfd> fds{{listener_, POLLIN, 0}};
            for (const auto& [c, s] : pairs) {
                fds.push_back({c, POLLIN, 0});
                fds.push_back({s, POLLIN, 0});
            }
            // The 50 ms timeout lets an idle relay notice stopping_.
            if (::poll(fds.data(), fds.size(), 50) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const int c = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in a = address(to_port_);
                if (c >= 0 && s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                    pairs.emplace_back(c, s);
                } else {
                    if (c >= 0)
                        ::close(c);
                    if (s >= 0)
                        ::close(s);
                }
                continue; // the descriptors polled no longer match the pairs
            }
            std::vector<std::pair<int, int>> kept;
            for (size_t i = 0; i < pairs.size(); ++i) {
                const auto [c, s] = pairs[i];
                bool open = true;
                for (const auto& [from, to, revents] :
                     {std::tuple{c, s, fds[1 + 2 * i].revents}, std::tuple{s, c, fds[2 + 2 * i].revents}}) {
                    // Hang-ups and errors are read as well: the read then gives any remaining
                    // bytes, or 0 or -1, which ends the pair.
                    if (!open || !(revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    char buffer[16384];
                    const ssize_t n = ::read(from, buffer, sizeof buffer);
                    open = n > 0 && write_all(to, buffer, size_t(n));
                }
                if (open) {
                    kept.emplace_back(c, s);
                } else {
                    ::close(c);
                    ::close(s);
                }
            }
            pairs = kept;
        }
        // pairs is local to this thread, so it needs no lock.
        for (const auto& [c, s] : pairs) {
            ::close(c);
            ::close(s);
        }
    }

    static bool write_all(int fd, const char* data, size_t size)
    {
        // A write may take only part of the data, so the rest is sent in further rounds.
        while (size > 0) {
            const ssize_t n = ::write(fd, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }

    int to_port_;
    // 0 until the first successful bind, then kept across cuts.
    int port_ = 0;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
