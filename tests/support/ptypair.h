#pragma once
// A pseudo-terminal pair for serial tests: the program under test opens
// slavePath() as its port, the test reads and writes the master side.
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

class PtyPair {
public:
    PtyPair()
    {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
            closeMaster();
            return;
        }
        if (const char* name = ptsname(master_))
            slave_path_ = QString::fromLocal8Bit(name);
        termios t;
        if (tcgetattr(master_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(master_, TCSANOW, &t);
        }
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    ~PtyPair()
    {
        closeMaster();
        if (spy_ >= 0)
            ::close(spy_);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool ok() const { return master_ >= 0 && !slave_path_.isEmpty(); }
    QString slavePath() const { return slave_path_; }
    int master() const { return master_; }

    // A descriptor of the slave side owned by the test, opened at once (so
    // before the program locks the port): for tcgetattr and for reading
    // what reaches the slave's input. Also keeps the slave side alive.
    int spy()
    {
        if (spy_ < 0)
            spy_ = ::open(slave_path_.toLocal8Bit().constData(),
                          O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        return spy_;
    }

    // Waits until output on the slave side is stopped (XOFF) or running.
    bool waitOutputStopped(bool stopped, int timeout_ms = 2000)
    {
        QElapsedTimer timer;
        timer.start();
        do {
            pollfd p{spy(), POLLOUT, 0};
            const bool writable = ::poll(&p, 1, 0) > 0 && (p.revents & POLLOUT);
            if (writable != stopped)
                return true;
            ::usleep(1000);
        } while (timer.elapsed() < timeout_ms);
        return false;
    }

    // Waits until n bytes from write() wait in the slave side's input.
    bool waitInputQueued(int n, int timeout_ms = 2000)
    {
        QElapsedTimer timer;
        timer.start();
        do {
            int queued = 0;
            if (::ioctl(spy(), TIOCINQ, &queued) == 0 && queued >= n)
                return true;
            ::usleep(1000);
        } while (timer.elapsed() < timeout_ms);
        return false;
    }

    // Waits until n bytes from the program wait here, reading none of them
    // (so a writer held by the full line stays held).
    bool waitOutputQueued(int n, int timeout_ms = 2000)
    {
        QElapsedTimer timer;
        timer.start();
        do {
            int queued = 0;
            if (master_ >= 0 && ::ioctl(master_, TIOCINQ, &queued) == 0 && queued >= n)
                return true;
            ::usleep(1000);
        } while (timer.elapsed() < timeout_ms);
        return false;
    }

    // Bytes from the program. With want > 0: until that many have come, or
    // timeout_ms (default 2 s) has passed. With want 0: what comes within
    // timeout_ms (default: what is there now).
    QByteArray read(int want = 0, int timeout_ms = -1)
    {
        if (timeout_ms < 0)
            timeout_ms = want > 0 ? 2000 : 0;
        QByteArray got;
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            char buffer[4096];
            const ssize_t n = master_ >= 0 ? ::read(master_, buffer, sizeof buffer) : -1;
            if (n > 0) {
                got.append(buffer, n);
                continue;
            }
            if ((want > 0 && got.size() >= want) || timer.elapsed() >= timeout_ms)
                return got;
            pollfd p{master_, POLLIN, 0};
            ::poll(&p, 1, 10);
        }
    }

    // Bytes to the program, as a display would send them.
    bool write(const QByteArray& bytes)
    {
        return master_ >= 0 && ::write(master_, bytes.constData(), size_t(bytes.size())) == bytes.size();
    }

    void closeMaster()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    int spy_ = -1;
    QString slave_path_;
};
