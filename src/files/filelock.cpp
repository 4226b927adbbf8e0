#include "files/filelock.h"

#include "model/errors.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace zelta {
namespace {

std::string held_message(const QByteArray& shown)
{
    return message_text("zelta::FileLock", QT_TRANSLATE_NOOP("zelta::FileLock", "%1 is locked by another program"),
                        {shown.toStdString()});
}

std::string failed_message(const QByteArray& shown, const std::string& reason)
{
    return message_text("zelta::FileLock", QT_TRANSLATE_NOOP("zelta::FileLock", "Unable to lock %1: %2"),
                        {shown.toStdString(), reason});
}

// Makes the folders on the way to path, as mkdir -p does. Returns 0 or the
// errno value of the first folder that could not be made.
int make_folders(const QByteArray& path)
{
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1)) {
        const QByteArray folder = path.left(slash);
        if (::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST)
            return errno;
    }
    return 0;
}

// Opens the lock file, making it (and its folders) when missing. A lock
// file that this user may only read still takes a lock. Returns the
// descriptor, or -1 with errno set.
int open_lock_file(const QByteArray& file)
{
    // O_NONBLOCK: a FIFO put where the lock file belongs must not hold the
    // open; O_NOFOLLOW: the lock is on this name, not where a link points.
    constexpr int kFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW;
    // One that is there is opened without O_CREAT: a create, even of a file
    // that exists, locks its folder, which holds the locks of many signs.
    int fd = ::open(file.constData(), O_RDWR | kFlags);
    if (fd < 0 && errno == ENOENT)
        fd = ::open(file.constData(), O_RDWR | O_CREAT | kFlags, 0666);
    if (fd < 0 && errno == ENOENT) {
        if (const int code = make_folders(file)) {
            errno = code;
            return -1;
        }
        fd = ::open(file.constData(), O_RDWR | O_CREAT | kFlags, 0666);
    }
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = ::open(file.constData(), O_RDONLY | kFlags);
    if (fd < 0)
        return -1;
    struct stat st;
    const int code = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : S_ISREG(st.st_mode) ? 0 : EINVAL;
    if (code) {
        ::close(fd);
        errno = code;
        return -1;
    }
    return fd;
}

} // namespace

FileLock::FileLock(FileLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), status_(std::exchange(other.status_, Status::None)),
      error_(std::move(other.error_)), code_(std::exchange(other.code_, 0))
{
}

FileLock& FileLock::operator=(FileLock&& other) noexcept
{
    if (this != &other) {
        unlock();
        fd_ = std::exchange(other.fd_, -1);
        status_ = std::exchange(other.status_, Status::None);
        error_ = std::move(other.error_);
        code_ = std::exchange(other.code_, 0);
    }
    return *this;
}

FileLock::~FileLock()
{
    unlock();
}

void FileLock::unlock()
{
    if (fd_ >= 0)
        ::close(fd_); // closing the only descriptor of the open file lets go of its lock
    fd_ = -1;
    if (status_ == Status::Locked)
        status_ = Status::None;
}

FileLock FileLock::try_lock(const QByteArray& lock_file, const QByteArray& shown)
{
    return lock(lock_file, std::chrono::milliseconds(0), shown);
}

FileLock FileLock::lock(const QByteArray& lock_file, std::chrono::milliseconds wait, const QByteArray& shown,
                        const std::function<bool()>& stop)
{
    FileLock out;
    const QByteArray& name = shown.isEmpty() ? lock_file : shown;
    const auto fail = [&](int code) {
        out.status_ = Status::Failed;
        out.code_ = code;
        // EINVAL comes only from a lock file that is no regular file.
        out.error_ = failed_message(
            name, code == EINVAL ? message_text("zelta::FileLock", QT_TRANSLATE_NOOP("zelta::FileLock", "its lock file is not a regular file"))
                                 : system_reason(code));
        return std::move(out);
    };
    if (lock_file.isEmpty() || lock_file.contains('\0'))
        return fail(ENOENT);
    // Each lock opens the file anew: flock belongs to the open file, so two
    // threads of one program exclude each other as two programs do.
    const int fd = open_lock_file(lock_file);
    if (fd < 0)
        return fail(errno);
    out.fd_ = fd;

    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            out.status_ = Status::Locked;
            return out;
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK) {
            const int code = errno;
            out.unlock();
            return fail(code);
        }
        // Polled rather than a blocking flock: a blocking call has no bound
        // of its own, and the caller's stop must be heard.
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            break;
        if (stop && stop()) {
            out.unlock();
            out.status_ = Status::Stopped;
            return out;
        }
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    out.unlock();
    out.status_ = Status::Held;
    out.code_ = EWOULDBLOCK;
    out.error_ = held_message(name);
    return out;
}

QByteArray beside_lock_file(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return path.left(slash + 1) + '.' + path.mid(slash + 1) + ".lock";
}

} // namespace zelta
