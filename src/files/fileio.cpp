#include "files/fileio.h"

#include "model/errors.h"

#include <QByteArrayList>
#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>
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

std::function<int(SaveStep)>& save_fault()
{
    static std::function<int(SaveStep)> fault;
    return fault;
}

// One step of a save: call() unless a test fails the step first.
template <class Call>
bool step(SaveStep s, Call&& call)
{
    if (const auto& fault = save_fault()) {
        if (const int code = fault(s)) {
            errno = code;
            return false;
        }
    }
    return call();
}

QByteArray folder_of(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : path.left(slash);
}

// A file's new name, or its removal, reaches the disk with its folder.
void sync_folder(const QByteArray& folder)
{
    Fd dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        (void)::fsync(dir.get());
}

// A marker longer than one page could be half written when a kill comes.
constexpr std::size_t kMaxMarker = 4096;

// kIncompleteSaveMarker and a file's name, with "%", control bytes and DEL
// written %XX, and the line end.
std::string marker_for(const QByteArray& name)
{
    std::string out(kIncompleteSaveMarker);
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b == '%' || b < 0x20 || b == 0x7F) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", b);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\r\n";
}

const char kTempName[] = "/.zelta-save-XXXXXX";

// Whether a temporary file in folder can be named by its full path in the
// marker.
bool marker_fits(const QByteArray& folder)
{
    return marker_for(absolute_file_path(folder + kTempName)).size() <= kMaxMarker;
}

// Makes folder (and each missing one on the way, 0700) and checks that it
// is fit to hold the new content of this user's saves: a folder, not a
// symbolic link, this user's own and, where others share its parent, no
// one else's to enter. Returns why not, or "".
std::string make_private_folder(const QByteArray& folder, bool shared_parent)
{
    int code = 0;
    for (qsizetype at = 1; at <= folder.size(); ++at)
        if (at == folder.size() || folder[at] == '/')
            code = ::mkdir(folder.left(at).constData(), 0700) == 0 || errno == EEXIST ? 0 : errno;
    struct stat st;
    if (::lstat(folder.constData(), &st) != 0)
        return std::strerror(code ? code : errno);
    if (S_ISLNK(st.st_mode))
        return message_text("zelta::FileIO", QT_TRANSLATE_NOOP("zelta::FileIO", "is a symbolic link"));
    if (!S_ISDIR(st.st_mode))
        return std::strerror(ENOTDIR);
    if (st.st_uid != ::geteuid() || (shared_parent && (st.st_mode & 077) != 0))
        return message_text("zelta::FileIO", QT_TRANSLATE_NOOP("zelta::FileIO", "belongs to another user or is open to others"));
    if (::access(folder.constData(), W_OK | X_OK) != 0)
        return std::strerror(errno);
    if (!marker_fits(folder))
        return std::strerror(ENAMETOOLONG);
    return {};
}

// Where the new content of a file whose folder takes no new file waits
// while it is copied in, tried in turn: $XDG_STATE_HOME/zelta-control/saves
// (~/.local/state when unset), kept across a restart, unlike /tmp; for a
// user without a home (a service, a cron job), a folder of the user's own
// under $XDG_RUNTIME_DIR, $TMPDIR or /var/tmp. Each comes with whether
// other users share the folder it is made in.
std::vector<std::pair<QByteArray, bool>> saves_folders()
{
    std::vector<std::pair<QByteArray, bool>> out;
    QByteArray base = qgetenv("XDG_STATE_HOME");
    if (!base.startsWith('/')) { // unset, or relative: not to be used
        const QByteArray home = qgetenv("HOME");
        if (home.startsWith('/'))
            base = home + "/.local/state";
        else
            base.clear();
    }
    if (!base.isEmpty())
        out.emplace_back(base + "/zelta-control/saves", false);
    if (const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR"); runtime.startsWith('/'))
        out.emplace_back(runtime + "/zelta-control-saves", false);
    const QByteArray own = "/zelta-control-saves-" + QByteArray::number(::geteuid());
    if (const QByteArray tmp = qgetenv("TMPDIR"); tmp.startsWith('/'))
        out.emplace_back(tmp + own, true);
    out.emplace_back("/var/tmp" + own, true);
    return out;
}

// The marker for the temporary file: its full path, or its bare name
// (found again beside the file) when the full path would make the marker
// too long. Empty when neither can name it.
std::string marker_line(const QByteArray& temp, const QByteArray& target)
{
    std::string full = marker_for(temp);
    if (full.size() <= kMaxMarker)
        return full;
    if (folder_of(temp) != absolute_file_path(folder_of(target)))
        return {};
    return marker_for(temp.mid(temp.lastIndexOf('/') + 1));
}

QByteArray marker_name(std::string_view text)
{
    const auto hex = [](char c) {
        const char d = ini::ascii_lower(c);
        return d >= '0' && d <= '9' ? d - '0' : d >= 'a' && d <= 'f' ? d - 'a' + 10 : -1;
    };
    QByteArray name;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            name += char(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            name += text[i];
        }
    }
    return name;
}

// A file that a save was copying into when it stopped begins with the
// marker: it is reported, naming the file that holds the new content.
void check_incomplete(int fd, const QByteArray& path, off_t size)
{
    if (size < off_t(kIncompleteSaveMarker.size()))
        return;
    char head[kMaxMarker];
    ssize_t n;
    do
        n = ::pread(fd, head, sizeof head, 0);
    while (n < 0 && errno == EINTR);
    if (n < 0)
        throw EFileReadError(absolute_file_path(path).toStdString(), errno);
    std::string_view line(head, std::size_t(n));
    if (!line.starts_with(kIncompleteSaveMarker))
        return;
    line.remove_prefix(kIncompleteSaveMarker.size());
    QByteArray complete = marker_name(line.substr(0, line.find_first_of("\r\n")));
    if (!complete.startsWith('/')) {
        char* real = ::realpath(path.constData(), nullptr);
        complete = folder_of(real ? QByteArray(real) : absolute_file_path(path)) + '/' + complete;
        std::free(real);
    }
    struct stat st;
    throw EIncompleteFile(absolute_file_path(path).toStdString(), complete.toStdString(),
                          ::stat(complete.constData(), &st) == 0);
}

// Copies the new content, complete and flushed in the temporary file
// (from, size bytes), into target itself, keeping its hard links. Room is
// taken first, so that a full disk stops the save before the file changes.
// Then the marker goes over the file's first bytes, the rest of the new
// content after it, and last the new content's first bytes over the
// marker: a kill leaves the old file, the new one, or the marker. From the
// marker on, the temporary file is kept until the copy is complete.
void copy_in_place(const QByteArray& path, const QByteArray& temp, int from, off_t size, const QByteArray& target,
                   bool& keep_temp)
{
    const std::string marker = marker_line(absolute_file_path(temp), target);
    // Nothing has changed yet: a marker that could not name its file would
    // leave the new content where no one finds it.
    if (marker.empty())
        fail_write(path, ENAMETOOLONG);
    const auto mark = off_t(marker.size());
    Fd out;
    if (!step(SaveStep::OpenInPlace, [&] {
            out.reset(::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY));
            return out.get() >= 0;
        }))
        fail_write(path, errno);
    if (!step(SaveStep::TakeRoom, [&] {
            return ::fallocate(out.get(), FALLOC_FL_KEEP_SIZE, 0, std::max(size, mark)) == 0 || errno == EOPNOTSUPP
                || errno == ENOSYS;
        }))
        fail_write(path, errno);
    // The name that the marker gives must still be there after a power loss.
    sync_folder(folder_of(temp));

    ssize_t marked = -1;
    if (!step(SaveStep::WriteMarker, [&] {
            do
                marked = ::pwrite(out.get(), marker.data(), marker.size(), 0);
            while (marked < 0 && errno == EINTR);
            if (marked == 0)
                errno = EIO;
            return marked == mark;
        })) {
        if (marked <= 0)
            fail_write(path, errno); // nothing written: the file is as it was
    }
    const auto fail_kept = [&](int code) {
        keep_temp = true;
        throw EIniFileException(
            message_text("zelta::FileIO", QT_TRANSLATE_NOOP("zelta::FileIO", "%1; its complete new content is in %2"),
                         {write_failure(path, code), absolute_file_path(temp).toStdString()}));
    };
    if (marked != mark || (::fsync(out.get()) != 0 && errno != EINVAL))
        fail_kept(errno);
    keep_temp = true;

    const std::unique_ptr<char[]> buffer(new char[std::max<std::size_t>(kPiece, kMaxMarker)]);
    const auto copy = [&](off_t at, std::size_t length) {
        ssize_t n;
        do
            n = ::pread(from, buffer.get(), length, at);
        while (n < 0 && errno == EINTR);
        if (n >= 0 && std::size_t(n) != length)
            errno = EIO;
        return n >= 0 && std::size_t(n) == length && write_all(out.get(), buffer.get(), length, at);
    };
    for (off_t at = mark; at < size; at += kPiece)
        if (!step(SaveStep::CopyBody, [&] { return copy(at, std::size_t(std::min<off_t>(kPiece, size - at))); }))
            fail_kept(errno);
    if (!step(SaveStep::CopyBody, [&] {
            return ::ftruncate(out.get(), std::max(size, mark)) == 0 && (::fsync(out.get()) == 0 || errno == EINVAL);
        }))
        fail_kept(errno);
    // The new content's first bytes over the marker, in one write; when the
    // new content is shorter than the marker, line ends fill the rest until
    // the file is cut, so that it reads as the new content meanwhile.
    if (!step(SaveStep::WriteHead, [&] {
            const auto head = std::size_t(std::min(size, mark));
            ssize_t n;
            do
                n = ::pread(from, buffer.get(), head, 0);
            while (n < 0 && errno == EINTR);
            if (n < 0 || std::size_t(n) != head) {
                errno = n < 0 ? errno : EIO;
                return false;
            }
            std::fill(buffer.get() + head, buffer.get() + marker.size(), '\n');
            return write_all(out.get(), buffer.get(), marker.size(), 0)
                && (::fsync(out.get()) == 0 || errno == EINVAL);
        }))
        fail_kept(errno);
    if (!step(SaveStep::Truncate, [&] {
            return ::ftruncate(out.get(), size) == 0 && (::fsync(out.get()) == 0 || errno == EINVAL) && out.close();
        }))
        fail_kept(errno);
    // Complete: a temporary file that stays behind now is only a leftover.
    keep_temp = false;
    if (step(SaveStep::RemoveTemp, [&] { return ::unlink(temp.constData()) == 0; }))
        sync_folder(folder_of(temp));
    keep_temp = true; // removed, or left: nothing more to do with it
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
                        {absolute_file_path(path).toStdString(), system_reason(code)});
}

std::string not_regular_file_reason(const QByteArray& path, bool* missing)
{
    struct stat st;
    const int code = path.contains('\0') ? ENOENT : ::stat(path.constData(), &st) != 0 ? errno : 0;
    if (missing)
        *missing = code == ENOENT || code == ENOTDIR;
    if (code != 0)
        return system_reason(code);
    if (S_ISDIR(st.st_mode))
        return system_reason(EISDIR);
    if (!S_ISREG(st.st_mode))
        return message_text("zelta::Files", QT_TRANSLATE_NOOP("zelta::Files", "Not a regular file"));
    return {};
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
    check_incomplete(in.get(), path, st.st_size);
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

void set_save_fault(std::function<int(SaveStep)> fault)
{
    save_fault() = std::move(fault);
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
    // A file that this process may write although it may not replace it
    // (its folder refuses new files, or is sticky and the file another
    // user's) is written in place.
    const auto writable_in_place = [&](int code) {
        return exists && (code == EACCES || code == EPERM)
            && ::faccessat(AT_FDCWD, target.constData(), W_OK, AT_EACCESS) == 0;
    };
    // Renaming would cut a file off from its other names.
    bool in_place = exists && st.st_nlink > 1;

    const QByteArray folder = folder_of(target);
    QByteArray temp = (folder.endsWith('/') ? folder.chopped(1) : folder) + kTempName;
    Fd fd;
    const auto create = [&] {
        fd.reset(::mkostemp(temp.data(), O_CLOEXEC));
        return fd.get() >= 0;
    };
    if (!step(SaveStep::CreateTemp, create)) {
        const int code = errno;
        if (!writable_in_place(code))
            fail_write(path, code);
        std::string why;
        bool made = false;
        for (const auto& [saves, shared] : saves_folders()) {
            std::string reason = make_private_folder(saves, shared);
            if (reason.empty()) {
                temp = saves + kTempName;
                if (create())
                    made = true;
                else
                    reason = std::strerror(errno);
            }
            if (made)
                break;
            why += (why.empty() ? "" : "; ") + saves.toStdString() + ": " + reason;
        }
        if (!made)
            throw EIniFileException(message_text(
                "zelta::FileIO", QT_TRANSLATE_NOOP("zelta::FileIO", "Unable to write to %1\nNo folder can hold its new content while it is copied in: %2"),
                {absolute_file_path(path).toStdString(), why}));
        in_place = true;
    }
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
        if (!step(SaveStep::WriteTemp, [] { return true; }))
            error = errno;
        else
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
    if (!step(SaveStep::SyncTemp, [&] { return ::fsync(fd.get()) == 0 || errno == EINVAL; }))
        fail_write(path, errno);

    if (!in_place) {
        if (!fd.close())
            fail_write(path, errno);
        if (step(SaveStep::Rename, [&] { return ::rename(temp.constData(), target.constData()) == 0; })) {
            keep_temp = true; // renamed: it is the file now
            sync_folder(folder);
            return;
        }
        const int code = errno;
        if (!writable_in_place(code))
            fail_write(path, code);
        fd.reset(::open(temp.constData(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0)
            fail_write(path, code);
    }
    copy_in_place(path, temp, fd.get(), size, target, keep_temp);
}

} // namespace zelta
