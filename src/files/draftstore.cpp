/*
 * Keeps playlists as draft files in a per-user state folder, so that a draft can outlive the
 * window that wrote it. A draft is one line of JSON header followed by the playlist as JSON, and a
 * lock file with the same id shows through flock whether a window is using it. Writing takes a
 * lock first, fills a temporary file and renames it over the draft. Listing reads just the header
 * line of drafts whose lock is free, while a full read also checks the playlist against the entry
 * count in its header. Failures come back as text for the user, not as exceptions.
 */
#include "files/draftstore.h"

#include "files/playlistjson.h"
#include "model/codepage.h"
#include "model/errors.h"

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string_view>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelta {

namespace {

// parse_header accepts exactly this number, so raising it makes drafts already on disk unreadable
// unless the old value is handled too.
constexpr int kHeaderVersion = 1;
// A header is a few hundred bytes; more is no draft of ours.
constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
// Headers read for one listing, so that a flooded folder cannot stall it.
constexpr int kMaxListed = 1000;
const QByteArray kDraftSuffix = QByteArrayLiteral(".draft");

QString reason(int code) { return QString::fromStdString(system_reason(code)); }

QString shown(const QByteArray& name) { return QFile::decodeName(name); }

// Closes a descriptor on every way out.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would own the same descriptor number, and the second destructor would close whatever
    // had been opened under that number since.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// Loops because write() may take fewer bytes than it was given: after each call the pointer and
// the remaining size move on by what was really written. On false, errno still holds the cause,
// which DraftWriter::write reports.
bool write_all(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        // One call asks for at most 1 MiB, so a body of 2.5 MiB needs at least three rounds.
        const ssize_t n = ::write(fd, data, size_t(std::min<qsizetype>(size, 1 << 20)));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// A regular file of this user in the folder, opened without following a
// link and without blocking on a FIFO. -1 with error set otherwise.
int open_own_file(int dir, const QByteArray& name, QString& error)
{
    const int fd = ::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ELOOP ? QCoreApplication::translate("zelta::DraftStore", "is a symbolic link") : reason(errno);
        return -1;
    }
    // Checking the open descriptor instead of the name means that the file examined is the very
    // one that will be read, even if the name is replaced meanwhile. The zeroed struct matters for
    // the message: if fstat fails, the mode stays 0 and the error reads "not a regular file".
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        error = S_ISREG(st.st_mode) ? QCoreApplication::translate("zelta::DraftStore", "belongs to another user") : QCoreApplication::translate("zelta::DraftStore", "not a regular file");
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads up to limit bytes; stops early after the first line when
// first_line_only. false with error set on a read failure.
bool read_from(int fd, qsizetype limit, bool first_line_only, QByteArray& out, QString& error)
{
    char buf[65536];
    while (out.size() < limit) {
        // Never asks for more than what is left of the limit, so out cannot grow past it. The
        // caller passes an empty out, since bytes already in it would count towards the limit.
        const ssize_t n = ::read(fd, buf, size_t(std::min<qsizetype>(sizeof buf, limit - out.size())));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = reason(errno);
            return false;
        }
        if (n == 0)
            break;
        out.append(buf, n);
        // The whole chunk is kept, so out may hold bytes after the newline; the caller has to cut
        // at the first one itself.
        if (first_line_only && std::memchr(buf, '\n', size_t(n)))
            break;
    }
    return true;
}

// The header must stay a single line, because readers take everything up to the first newline as
// the header. Compact JSON ensures that: a newline inside a string is written as an escape, so the
// only real one is the terminator added at the end.
QByteArray header_line(const Playlist& playlist, const QByteArray& file_name, const QByteArray& file_hash,
                       const QDateTime& time)
{
    QJsonObject h;
    h.insert(QStringLiteral("draft"), kHeaderVersion);
    h.insert(QStringLiteral("time"), time.toUTC().toString(Qt::ISODateWithMs));
    // File names are bytes and need not be valid text in any encoding; Base64 carries them through
    // JSON unchanged.
    h.insert(QStringLiteral("file"), QString::fromLatin1(file_name.toBase64()));
    // For a person reading the folder; "file" is what counts.
    h.insert(QStringLiteral("file_text"), QFile::decodeName(file_name));
    h.insert(QStringLiteral("entries"), qint64(playlist.count()));
    const std::string first = playlist.empty() ? std::string() : playlist.entries().front().text;
    h.insert(QStringLiteral("first_text"),
             decode_text(std::string_view(first).substr(0, kDraftFirstTextBytes)));
    h.insert(QStringLiteral("file_hash"), QString::fromLatin1(file_hash.toHex()));
    return QJsonDocument(h).toJson(QJsonDocument::Compact) + '\n';
}

// Fills info and file_hash from one header line without its newline. On false, info may already be
// partly filled and must not be used. The id is not part of the header; callers set it from the
// file name.
bool parse_header(const QByteArray& line, DraftInfo& info, QByteArray& file_hash, QString& error)
{
    QJsonParseError pe{};
    const QJsonDocument doc = QJsonDocument::fromJson(line, &pe);
    // Text that fails to parse gives a null document, which is no object either, so this one test
    // covers both cases.
    if (!doc.isObject()) {
        error = QCoreApplication::translate("zelta::DraftStore", "no draft header");
        return false;
    }
    const QJsonObject h = doc.object();
    if (h.value(QStringLiteral("draft")).toInt(-1) != kHeaderVersion) {
        error = QCoreApplication::translate("zelta::DraftStore", "unknown draft version");
        return false;
    }
    info.time = QDateTime::fromString(h.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    const auto file = QByteArray::fromBase64Encoding(h.value(QStringLiteral("file")).toString().toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    // A missing or non-numeric count becomes -1 and is refused below. So is a fraction: 2.5 turns
    // into 2 as an integer and no longer compares equal. The range tests must come before that
    // conversion, since converting a double that does not fit is undefined. The upper bound also
    // lets read_draft narrow the count to int.
    const double entries = h.value(QStringLiteral("entries")).toDouble(-1);
    if (!info.time.isValid() || !file || !h.value(QStringLiteral("first_text")).isString() || entries < 0
        || entries > double(INT32_MAX) || entries != double(qint64(entries))) {
        error = QCoreApplication::translate("zelta::DraftStore", "damaged draft header");
        return false;
    }
    info.time = info.time.toUTC();
    info.file_name = *file;
    info.entries = qint64(entries);
    info.first_text = h.value(QStringLiteral("first_text")).toString().left(kDraftFirstTextBytes);
    file_hash = QByteArray::fromHex(h.value(QStringLiteral("file_hash")).toString().toLatin1());
    return true;
}

// The process id, a dash and 64 random bits as 16 hex digits: process 4711 drawing 255 gets
// "4711-00000000000000ff". Uniqueness is not assumed here; DraftWriter::start tests it by creating
// the lock file exclusively.
QByteArray random_id()
{
    const quint64 r = QRandomGenerator::system()->generate64();
    return QByteArray::number(qint64(::getpid())) + '-' + QByteArray::number(r, 16).rightJustified(16, '0');
}

} // namespace

QByteArray drafts_folder()
{
    // Relative values are to be ignored (XDG base directories).
    QByteArray base = qgetenv("XDG_STATE_HOME");
    // An unset variable gives an empty array, which does not start with a slash either, so it
    // takes the same fallback under the home folder.
    if (!base.startsWith('/'))
        base = QFile::encodeName(QDir::homePath()) + "/.local/state";
    return base + "/zelta-control/drafts";
}

namespace {

// SplitMix64's finaliser: every input bit reaches every output bit.
constexpr quint64 mix(quint64 x)
{
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

} // namespace

QByteArray playlist_fingerprint(const Playlist& playlist)
{
    // Two 64-bit sums of each entry's hash, one weighted by its place:
    // fast enough for a million entries at every Open and Save (a
    // cryptographic hash took a second there), and a chance false match of
    // about 2^-64, where a match only means no draft is needed.
    quint64 a = 0x6a09e667f3bcc908ULL, b = 0xbb67ae8584caa73bULL;
    quint64 place = 0;
    for (const TTextItem& e : playlist.entries()) {
        // Packs the settings into separate bit ranges: mode in bits 0 to 31, inverse from 32,
        // speed in 40 to 47, duration in 48 to 55 and blink from 56. Speed 3 with mode 2 thus
        // gives 2 + 3·2^40. The casts to unsigned come first because a negative value would
        // otherwise fill all higher bits with ones and wipe out its neighbours.
        const quint64 settings = quint64(quint32(e.mode)) | quint64(e.inverse) << 32 | quint64(quint8(e.speed)) << 40
                                 | quint64(quint8(e.duration)) << 48 | quint64(e.blink) << 56;
        const quint64 h = mix(std::hash<std::string_view>()(e.text) ^ mix(settings ^ e.text.size()));
        // Each step mixes the previous result in, so a depends on the order of the entries. In b
        // the order counts through the place, which starts at 1: swapping the first two entries
        // changes mix(h1 ^ 1) + mix(h2 ^ 2) into mix(h2 ^ 1) + mix(h1 ^ 2).
        a = mix(a + h);
        b += mix(h ^ ++place);
    }
    a = mix(a ^ quint64(playlist.count()));
    QByteArray out(16, Qt::Uninitialized);
    std::memcpy(out.data(), &a, 8);
    std::memcpy(out.data() + 8, &b, 8);
    return out;
}

// Returns a descriptor the caller must close, or -1 with errno set. With create, the loop makes
// every leading part of the path in turn: for "/a/b/c" these are "/a", "/a/b" and "/a/b/c".
// Starting at 1 skips the root, and parts that already exist are left as they are.
int open_drafts_folder(const QByteArray& folder, bool create)
{
    if (create) {
        // Each missing folder on the way is made private, as state should be.
        for (qsizetype i = 1; i <= folder.size(); ++i) {
            if (i == folder.size() || folder[i] == '/') {
                const QByteArray part = folder.left(i);
                if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
                    return -1;
            }
        }
    }
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    // Opening a symbolic link with both O_DIRECTORY and O_NOFOLLOW can fail with ENOTDIR. Turning
    // that into ELOOP lets callers tell a link from a plain file in their messages.
    if (fd < 0 && errno == ENOTDIR && ::lstat(folder.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        errno = ELOOP;
    return fd;
}

// ---- locks -------------------------------------------------------------------

DraftLock::DraftLock(DraftLock&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), folder_(std::move(o.folder_)), id_(std::move(o.id_))
{
}

// Lets go of the lock held so far before taking over the other one. The source is left with -1, so
// its destructor closes nothing and the lock has one owner throughout.
DraftLock& DraftLock::operator=(DraftLock&& o) noexcept
{
    if (this != &o) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = std::exchange(o.fd_, -1);
        folder_ = std::move(o.folder_);
        id_ = std::move(o.id_);
    }
    return *this;
}

// Closing the descriptor releases the flock but leaves the files in place; deleting them is up to
// discard().
DraftLock::~DraftLock()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Opens or creates the lock file, locks it without waiting, then checks that the name still leads
// to the same file. A draft whose lock file is missing can therefore be taken too.
std::optional<DraftLock> DraftLock::take(const QByteArray& folder, const QByteArray& id, QString& error)
{
    const Fd dir(open_drafts_folder(folder, false));
    if (dir.fd < 0) {
        error = shown(folder) + QStringLiteral(": ") + reason(errno);
        return std::nullopt;
    }
    const QByteArray name = id + ".lock";
    const int fd = ::openat(dir.fd, name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = shown(name) + QStringLiteral(": ") + (errno == ELOOP ? QCoreApplication::translate("zelta::DraftStore", "is a symbolic link") : reason(errno));
        return std::nullopt;
    }
    // From here on the object owns the descriptor, so each early return below closes it and drops
    // any lock.
    DraftLock lock;
    lock.fd_ = fd;
    lock.folder_ = folder;
    lock.id_ = id;
    struct stat held {}, now {};
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
        error = shown(name) + QStringLiteral(": ") + QCoreApplication::translate("zelta::DraftStore", "not a regular file");
        return std::nullopt;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = errno == EWOULDBLOCK ? QCoreApplication::translate("zelta::DraftStore", "The draft is in use by another window.")
                                     : shown(name) + QStringLiteral(": ") + reason(errno);
        return std::nullopt;
    }
    // Another window may have discarded the draft between our open and our
    // lock: the lock is only good while its file is still the one named.
    if (::fstatat(dir.fd, name.constData(), &now, AT_SYMLINK_NOFOLLOW) != 0 || now.st_ino != held.st_ino
        || now.st_dev != held.st_dev) {
        error = QCoreApplication::translate("zelta::DraftStore", "The draft is no longer there.");
        return std::nullopt;
    }
    return lock;
}

// Tells whether the lock file we hold is still the one found under its name in the folder. A
// removed or replaced folder or lock file gives false, as does any failure to look;
// DraftWriter::write then starts over with a new lock.
bool DraftLock::in_place() const
{
    if (fd_ < 0)
        return false;
    const Fd dir(open_drafts_folder(folder_, false));
    struct stat held {}, now {};
    return dir.fd >= 0 && ::fstat(fd_, &held) == 0
           && ::fstatat(dir.fd, (id_ + ".lock").constData(), &now, AT_SYMLINK_NOFOLLOW) == 0
           && now.st_ino == held.st_ino && now.st_dev == held.st_dev;
}

void DraftLock::discard()
{
    if (fd_ < 0)
        return;
    const Fd dir(open_drafts_folder(folder_, false));
    if (dir.fd >= 0) {
        // The lock file goes last and the descriptor is closed after it. Were the lock name
        // removed first, another window could create and lock a new file while this draft was
        // still being deleted.
        for (const char* suffix : {".draft", ".tmp", ".lock"})
            ::unlinkat(dir.fd, (id_ + suffix).constData(), 0);
    }
    ::close(std::exchange(fd_, -1));
}

// ---- reading -------------------------------------------------------------------

namespace {

// The header of one draft whose lock is free; nullopt when its window
// runs (error empty) or it cannot be read (error set).
std::optional<DraftInfo> free_draft_header(int dir, const QByteArray& id, QString& error)
{
    const int lock = ::openat(dir, (id + ".lock").constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (lock >= 0) {
        const Fd held(lock);
        struct stat st {};
        if (::fstat(lock, &st) != 0 || !S_ISREG(st.st_mode)) {
            error = QCoreApplication::translate("zelta::DraftStore", "its lock is not a regular file");
            return std::nullopt;
        }
        // A shared lock is refused while a window holds its exclusive one, but two listings
        // running at once do not mistake each other for a window.
        if (::flock(lock, LOCK_SH | LOCK_NB) != 0)
            return std::nullopt; // a running window's
    } else if (errno != ENOENT) {
        error = errno == ELOOP ? QCoreApplication::translate("zelta::DraftStore", "its lock is a symbolic link") : reason(errno);
        return std::nullopt;
    }
    // Also reached when there is no lock file at all: a draft without one counts as free.
    const Fd fd(open_own_file(dir, id + kDraftSuffix, error));
    if (fd.fd < 0)
        return std::nullopt;
    QByteArray head;
    if (!read_from(fd.fd, kMaxHeaderBytes, true, head, error))
        return std::nullopt;
    const qsizetype end = head.indexOf('\n');
    if (end < 0) {
        error = QCoreApplication::translate("zelta::DraftStore", "no draft header");
        return std::nullopt;
    }
    DraftInfo info;
    QByteArray file_hash;
    if (!parse_header(head.left(end), info, file_hash, error))
        return std::nullopt;
    info.id = id;
    return info;
}

} // namespace

// Works in two passes: names and modification times are collected first, then only the chosen
// headers are opened. Drafts of running windows are left out silently, unreadable ones are named
// in skipped, and a folder that does not exist gives an empty listing without complaint.
DraftListing list_drafts(const QByteArray& folder)
{
    DraftListing out;
    const int dir = open_drafts_folder(folder, false);
    if (dir < 0) {
        if (errno != ENOENT)
            out.skipped << shown(folder) + QStringLiteral(": ")
                               + (errno == ELOOP ? QCoreApplication::translate("zelta::DraftStore", "is a symbolic link") : reason(errno));
        return out;
    }
    // On success the stream owns dir, and closedir() closes it; only the failure branch below
    // closes it by hand. Hence dir is not wrapped in an Fd, which would close it a second time.
    DIR* d = ::fdopendir(dir);
    if (!d) {
        out.skipped << shown(folder) + QStringLiteral(": ") + reason(errno);
        ::close(dir);
        return out;
    }
    // Every draft is considered: the newest kMaxListed by time are read,
    // whatever order the folder gives their names in.
    struct Found {
        QByteArray id;
        timespec time;
    };
    std::vector<Found> found;
    while (const dirent* e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        // A file called just ".draft" would yield an empty id; the test for a leading dot leaves
        // it out along with other hidden names.
        if (!name.endsWith(kDraftSuffix) || name.startsWith('.'))
            continue;
        struct stat st {};
        // An entry that cannot be examined gets time zero and so sorts behind the recent ones, but
        // it is not dropped.
        if (::fstatat(::dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            st.st_mtim = {};
        found.push_back({name.chopped(kDraftSuffix.size()), st.st_mtim});
    }
    // The id settles equal times, so which drafts fall inside the limit does not depend on the
    // order of the folder.
    const auto newer = [](const Found& a, const Found& b) {
        if (a.time.tv_sec != b.time.tv_sec)
            return a.time.tv_sec > b.time.tv_sec;
        if (a.time.tv_nsec != b.time.tv_nsec)
            return a.time.tv_nsec > b.time.tv_nsec;
        return a.id < b.id;
    };
    const auto read_end = found.begin() + std::min<qsizetype>(qsizetype(found.size()), kMaxListed);
    // Only the part before read_end ends up sorted. With 1200 drafts the newest 1000 are put in
    // front and read, and the message further down reports the other 200.
    std::partial_sort(found.begin(), read_end, found.end(), newer);
    for (auto f = found.begin(); f != read_end; ++f) {
        QString error;
        if (auto info = free_draft_header(::dirfd(d), f->id, error))
            out.drafts.push_back(std::move(*info));
        else if (!error.isEmpty())
            out.skipped << shown(f->id + kDraftSuffix) + QStringLiteral(": ") + error;
    }
    if (const qsizetype unread = qsizetype(found.size()) - kMaxListed; unread > 0)
        out.skipped << QCoreApplication::translate("zelta::DraftStore", "%1 older drafts: not read (only the newest %2 are)").arg(unread).arg(kMaxListed);
    ::closedir(d);
    // Sorts again because the choice above went by the file's modification time, while the result
    // is ordered by the time recorded in the header.
    std::sort(out.drafts.begin(), out.drafts.end(), [](const DraftInfo& a, const DraftInfo& b) {
        return a.time != b.time ? a.time > b.time : a.id < b.id;
    });
    return out;
}

// Costs a full listing. Drafts in use by a running window and unreadable ones do not count, so
// false does not mean that the folder is empty.
bool any_drafts(const QByteArray& folder)
{
    return !list_drafts(folder).drafts.empty();
}

// Does not look at the lock itself, unlike the listing. Every failure passes through the fail
// helper, which puts the draft's file name in front of the reason.
std::optional<Draft> read_draft(const QByteArray& folder, const QByteArray& id, QString& error)
{
    const QByteArray name = id + kDraftSuffix;
    const auto fail = [&](const QString& why) {
        error = shown(name) + QStringLiteral(": ") + why;
        return std::nullopt;
    };
    const Fd dir(open_drafts_folder(folder, false));
    if (dir.fd < 0)
        return fail(reason(errno));
    QString why;
    const Fd fd(open_own_file(dir.fd, name, why));
    if (fd.fd < 0)
        return fail(why);
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0)
        return fail(reason(errno));
    // Refused by size before any memory is reserved for it.
    if (st.st_size > kMaxDraftBytes)
        return fail(QCoreApplication::translate("zelta::DraftStore", "too large"));
    QByteArray bytes;
    try {
        bytes.reserve(qsizetype(st.st_size));
        // The limit is one byte above the allowed size on purpose: a file that grew after fstat
        // then shows up as too large below instead of being cut off unnoticed.
        if (!read_from(fd.fd, kMaxDraftBytes + 1, false, bytes, why))
            return fail(why);
    } catch (const std::bad_alloc&) {
        return fail(QCoreApplication::translate("zelta::DraftStore", "out of memory"));
    }
    if (bytes.size() > kMaxDraftBytes)
        return fail(QCoreApplication::translate("zelta::DraftStore", "too large"));
    const qsizetype end = bytes.indexOf('\n');
    Draft draft;
    if (end < 0 || end > kMaxHeaderBytes)
        return fail(QCoreApplication::translate("zelta::DraftStore", "no draft header"));
    if (!parse_header(bytes.left(end), draft.info, draft.file_hash, why))
        return fail(why);
    draft.info.id = id;
    // Drops the header and its newline, leaving just the playlist's JSON for the parser.
    bytes.remove(0, end + 1);
    auto playlist = playlist_from_json(bytes, why);
    if (!playlist)
        return fail(why);
    // The header's count is an independent check on the body: with 5 recorded and 3 parsed, the
    // draft is refused as "incomplete: 3 of 5 entries".
    if (playlist->count() != draft.info.entries)
        return fail((draft.info.entries == 1
                         ? QCoreApplication::translate("zelta::DraftStore", "incomplete: %1 of 1 entry")
                         : QCoreApplication::translate("zelta::DraftStore", "incomplete: %1 of %n entries", nullptr,
                                                       int(draft.info.entries)))
                        .arg(playlist->count()));
    draft.playlist = std::move(*playlist);
    return draft;
}

// ---- writing -------------------------------------------------------------------

DraftWriter::DraftWriter(QByteArray folder) : folder_(std::move(folder)) {}

DraftWriter::~DraftWriter()
{
    // A window without a draft leaves nothing behind; one with a draft
    // leaves it, and its lock file, which lets go as the process does.
    if (lock_.held() && !written_)
        lock_.discard();
}

// Built from the lock's id, so it names a real draft only once a lock has been taken.
QByteArray DraftWriter::path() const { return folder_ + '/' + lock_.id() + kDraftSuffix; }

// Makes the folder if needed, reserves a fresh id and leaves lock_ held; an empty string means
// success. Only a name that already exists leads to another attempt, any other failure ends the
// search at once.
QString DraftWriter::start()
{
    const Fd dir(open_drafts_folder(folder_, true));
    if (dir.fd < 0)
        return shown(folder_) + QStringLiteral(": ") + (errno == ELOOP ? QCoreApplication::translate("zelta::DraftStore", "is a symbolic link") : reason(errno));
    // A name no other window has: the lock file is created, never opened.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QByteArray id = random_id();
        const int fd = ::openat(dir.fd, (id + ".lock").constData(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return shown(folder_) + QStringLiteral(": ") + reason(errno);
        }
        ::close(fd);
        QString error;
        // The file was closed again after being created, so that take() does the locking and the
        // identity check in one place for new and existing drafts alike.
        auto lock = DraftLock::take(folder_, id, error);
        if (!lock)
            return error;
        lock_ = std::move(*lock);
        return {};
    }
    return shown(folder_) + QStringLiteral(": no free draft name");
}

// Returns an empty string on success. On failure a draft written earlier stays untouched, since
// the new content goes to a temporary file and replaces the old draft only when complete.
QString DraftWriter::write(const Playlist& playlist, const QByteArray& file_name, const QByteArray& file_hash,
                           const QDateTime& time)
{
    // A folder removed or renamed away while the window runs is made
    // again, with a new lock: the draft is kept all the same.
    if (lock_.held() && !lock_.in_place()) {
        // Assigning an empty lock closes the old descriptor. The draft written under the old id is
        // not in the new place, so written_ starts again at false.
        lock_ = DraftLock();
        written_ = false;
    }
    if (!lock_.held()) {
        if (QString error = start(); !error.isEmpty())
            return error;
    }
    const Fd dir(open_drafts_folder(folder_, false));
    if (dir.fd < 0)
        return shown(folder_) + QStringLiteral(": ") + reason(errno);
    const QByteArray tmp = lock_.id() + ".tmp";
    const QByteArray name = lock_.id() + kDraftSuffix;
    ::unlinkat(dir.fd, tmp.constData(), 0);
    // O_EXCL refuses any existing file, so a leftover from an interrupted write has to be unlinked
    // first. With it, the descriptor is sure to belong to a file created just now.
    const int fd = ::openat(dir.fd, tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return shown(folder_ + '/' + tmp) + QStringLiteral(": ") + reason(errno);
    bool ok;
    int code = 0;
    {
        const Fd file(fd);
        QByteArray body;
        try {
            body = header_line(playlist, file_name, file_hash, time) + playlist_to_json(playlist);
        } catch (const std::bad_alloc&) {
            ::unlinkat(dir.fd, tmp.constData(), 0);
            return shown(folder_ + '/' + tmp) + QStringLiteral(": out of memory");
        }
        ok = write_all(fd, body.constData(), body.size()) && ::fsync(fd) == 0;
        // Saved at once, because closing the file and unlinking the temporary one may overwrite
        // errno before the message is built.
        code = errno;
    }
    // The rename swaps the name in one step, so a reader finds either the whole old draft or the
    // whole new one. The fsync has to come before it, or a power loss could leave the new name on
    // incomplete data.
    if (ok && ::renameat(dir.fd, tmp.constData(), dir.fd, name.constData()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlinkat(dir.fd, tmp.constData(), 0);
        return shown(folder_ + '/' + name) + QStringLiteral(": ") + reason(code);
    }
    ::fsync(dir.fd); // the rename itself survives a power loss
    written_ = true;
    return {};
}

// Deletes the draft but keeps the lock and its id, so the next write() reuses the same name. With
// written_ false again, the destructor will clear away the lock file as well.
void DraftWriter::remove()
{
    if (!written_)
        return;
    const Fd dir(open_drafts_folder(folder_, false));
    if (dir.fd >= 0)
        ::unlinkat(dir.fd, (lock_.id() + kDraftSuffix).constData(), 0);
    written_ = false;
}

} // namespace zelta
