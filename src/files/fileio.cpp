#include "files/fileio.h"

#include "model/errors.h"

#include <QByteArrayList>
#include <QCoreApplication>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace zelta {
namespace {

constexpr std::size_t kPiece = 64 * 1024;

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    // Closes, reporting the error of a write that close() is the first to see.
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool write_all(int fd, const char* data, std::size_t size, off_t at = -1)
{
    while (size > 0) {
        const ssize_t n = at < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= std::size_t(n);
        if (at >= 0)
            at += n;
    }
    return true;
}

mode_t current_umask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

[[noreturn]] void fail_write(const QByteArray& path, int code)
{
    throw EIniFileException(write_failure(path, code));
}

// Copies the flushed temporary file into target itself, keeping its hard
// links. Room for the new content is taken first, so that a full disk
// stops the save before the file changes.
void copy_in_place(const QByteArray& path, int from, off_t size, const QByteArray& target)
{
    Fd out(::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
    if (out.get() < 0)
        fail_write(path, errno);
    if (::fallocate(out.get(), FALLOC_FL_KEEP_SIZE, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS)
        fail_write(path, errno);
    const std::unique_ptr<char[]> buffer(new char[kPiece]);
    for (off_t at = 0; at < size;) {
        const ssize_t n = ::pread(from, buffer.get(), std::size_t(std::min<off_t>(kPiece, size - at)), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            fail_write(path, n == 0 ? EIO : errno);
        if (!write_all(out.get(), buffer.get(), std::size_t(n), at))
            fail_write(path, errno);
        at += n;
    }
    if (::ftruncate(out.get(), size) != 0 || ::fsync(out.get()) != 0 || !out.close())
        fail_write(path, errno);
}

} // namespace

QByteArray absolute_file_path(const QByteArray& path)
{
    if (path.isEmpty())
        return path;
    QByteArray full = path;
    if (!full.startsWith('/')) {
        if (char* cwd = ::getcwd(nullptr, 0)) {
            full = QByteArray(cwd) + '/' + full;
            std::free(cwd);
        }
    }
    QByteArrayList parts;
    for (const QByteArray& part : full.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    if (!full.startsWith('/'))
        return parts.join('/');
    return '/' + parts.join('/');
}

std::string write_failure(const QByteArray& path, int code)
{
    return message_text("zelta::FileIO", QT_TRANSLATE_NOOP("zelta::FileIO", "Unable to write to %1\n%2"),
                        {absolute_file_path(path).toStdString(), std::strerror(code)});
}

bool read_file_pieces(const QByteArray& path, std::size_t max_bytes,
                      const std::function<void(std::size_t size)>& begin, const ChunkSink& piece)
{
    const auto fail = [&](int code) { throw EFileReadError(absolute_file_path(path).toStdString(), code); };
    // A NUL would end the name early: no file has such a name.
    if (path.contains('\0'))
        return false;
    // Only a regular file: a FIFO or device could block or never end.
    struct stat st;
    if (::stat(path.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        fail(errno);
    }
    if (!S_ISREG(st.st_mode))
        return false;
    Fd in(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (in.get() < 0) {
        if (errno == ENOENT)
            return false;
        fail(errno);
    }
    if (::fstat(in.get(), &st) != 0)
        fail(errno);
    if (!S_ISREG(st.st_mode))
        return false;
    if (std::size_t(st.st_size) > max_bytes)
        fail(EFBIG);
    begin(std::size_t(st.st_size));
    // One small piece, used again and again: memory that stays in the cache.
    const std::unique_ptr<char[]> buffer(new char[kPiece]);
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.get(), kPiece);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail(errno);
        if (n == 0)
            return true;
        total += std::size_t(n);
        if (total > max_bytes) // it grew while being read
            fail(EFBIG);
        piece(std::string_view(buffer.get(), std::size_t(n)));
    }
}

void write_file_safely(const QByteArray& path, const std::function<void(const ChunkSink& sink)>& produce)
{
    if (path.isEmpty() || path.contains('\0'))
        fail_write(path, ENOENT);
    QByteArray target = path;
    struct stat st;
    bool exists = false;
    if (::lstat(path.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            char* real = ::realpath(path.constData(), nullptr);
            if (!real)
                fail_write(path, errno);
            target = real;
            std::free(real);
            if (::stat(target.constData(), &st) != 0)
                fail_write(path, errno);
        }
        if (S_ISDIR(st.st_mode))
            fail_write(path, EISDIR);
        if (!S_ISREG(st.st_mode))
            fail_write(path, EINVAL);
        exists = true;
    } else if (errno != ENOENT) {
        fail_write(path, errno);
    }

    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    QByteArray temp = folder + (folder.endsWith('/') ? "" : "/") + ".zelta-save-XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        fail_write(path, errno);
    bool keep_temp = false;
    struct Unlink {
        const QByteArray& name;
        const bool& keep;
        ~Unlink()
        {
            if (!keep)
                ::unlink(name.constData());
        }
    } unlink_temp{temp, keep_temp};

    int error = 0;
    off_t size = 0;
    try {
        produce([&](std::string_view chunk) {
            if (error == 0 && !write_all(fd.get(), chunk.data(), chunk.size()))
                error = errno;
            size += off_t(chunk.size());
        });
    } catch (const std::length_error&) {
        error = EFBIG;
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    }
    if (error != 0)
        fail_write(path, error);
    if (exists) {
        // Another user's file stays theirs where the process may say so;
        // else at least its group.
        if (::fchown(fd.get(), st.st_uid, st.st_gid) != 0 && ::fchown(fd.get(), uid_t(-1), st.st_gid) != 0) {
            // Neither: the file becomes this user's, as any new file would.
        }
    }
    // A folder that keeps no modes (a FAT stick) refuses this: no reason
    // not to save.
    (void)::fchmod(fd.get(), exists ? (st.st_mode & 07777) : (0666 & ~current_umask()));
    if (::fsync(fd.get()) != 0 && errno != EINVAL)
        fail_write(path, errno);

    if (exists && st.st_nlink > 1) {
        // Renaming would cut the file off from its other names. Should the
        // copy stop half-way, the new content stays complete beside it.
        keep_temp = true;
        copy_in_place(path, fd.get(), size, target);
        keep_temp = false;
        return;
    }
    if (!fd.close() || ::rename(temp.constData(), target.constData()) != 0)
        fail_write(path, errno);
    keep_temp = true; // renamed: it is the file now
    // The rename itself reaches the disk with the folder.
    Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        (void)::fsync(dir.get());
}

} // namespace zelta
