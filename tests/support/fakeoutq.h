#pragma once
// A serial driver's output queue, for a pseudo-terminal that has none: its
// TIOCOUTQ always answers 0, so the wait for the last bytes to leave the
// port cannot be watched on it. While a FakeOutputQueue lives, TIOCOUTQ on
// its device answers what the test's function says; every other ioctl
// reaches the system. Include in one test program only: it replaces the C
// library's ioctl for the whole program.
#include <QString>

#include <cstdarg>
#include <dlfcn.h>
#include <functional>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <utility>

class FakeOutputQueue {
public:
    FakeOutputQueue(const QString& device, std::function<int()> queued)
    {
        struct stat st;
        if (::stat(device.toLocal8Bit().constData(), &st) == 0 && S_ISCHR(st.st_mode)) {
            device_ = st.st_rdev;
            queued_ = std::move(queued);
            active() = this;
        }
    }
    ~FakeOutputQueue()
    {
        if (active() == this)
            active() = nullptr;
    }
    FakeOutputQueue(const FakeOutputQueue&) = delete;
    FakeOutputQueue& operator=(const FakeOutputQueue&) = delete;

    bool ok() const { return active() == this; }
    // How often the port asked.
    int asked() const { return asked_; }

    // The count for fd, when fd is the faked device.
    static bool answer(int fd, int* count)
    {
        FakeOutputQueue* q = active();
        struct stat st;
        if (!q || fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != q->device_)
            return false;
        ++q->asked_;
        *count = q->queued_();
        return true;
    }

private:
    static FakeOutputQueue*& active()
    {
        static FakeOutputQueue* q = nullptr;
        return q;
    }
    dev_t device_ = 0;
    std::function<int()> queued_;
    int asked_ = 0;
};

extern "C" int ioctl(int fd, unsigned long request, ...) __THROW
{
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    if (request == TIOCOUTQ && FakeOutputQueue::answer(fd, static_cast<int*>(arg)))
        return 0;
    using Ioctl = int (*)(int, unsigned long, ...);
    static const auto system_ioctl = reinterpret_cast<Ioctl>(dlsym(RTLD_NEXT, "ioctl"));
    return system_ioctl(fd, request, arg);
}
