#pragma once
// An exclusive lock that processes and threads take turns on: flock(2) on a
// lock file, held while the FileLock lives. A lock file guarding a file
// that is replaced by renaming (files/fileio.h) must be another file (a
// lock on the replaced file would stay on its old copy): beside_lock_file
// names one. The lock file is made when missing, with its folders, and is
// never removed (removing it would let two holders lock two files).
//
// The kernel lets go of a lock when its holder ends, however it ends: no
// lock outlives a killed program. Every wait is bounded.
#include <QByteArray>

#include <chrono>
#include <functional>
#include <string>

namespace zelta {

class FileLock {
public:
    enum class Status {
        Locked, // held by this object
        Held,   // another holder has it (at once, or for the whole wait)
        Failed, // the lock file could not be made, opened or locked
        Stopped, // the caller's stop() ended the wait
        None,   // released, or never asked for
    };

    FileLock() = default;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // Takes the lock on lock_file if no one holds it, without waiting.
    // shown is what messages name (the file the lock guards; lock_file
    // when empty).
    static FileLock try_lock(const QByteArray& lock_file, const QByteArray& shown = {});
    // Waits up to wait for the lock. stop, when given, is asked every few
    // milliseconds; true ends the wait (Status::Stopped).
    static FileLock lock(const QByteArray& lock_file, std::chrono::milliseconds wait, const QByteArray& shown = {},
                         const std::function<bool()>& stop = {});

    Status status() const { return status_; }
    bool locked() const { return status_ == Status::Locked; }
    explicit operator bool() const { return locked(); }
    // Why the lock was not taken, in plain words: "<shown> is locked by
    // another program" (Held), "Unable to lock <shown>: <reason>" (Failed),
    // empty otherwise.
    const std::string& error() const { return error_; }
    // The errno value behind Failed (EWOULDBLOCK for Held), else 0.
    int error_code() const { return code_; }

    // Lets go early; the destructor does it otherwise.
    void unlock();

private:
    int fd_ = -1;
    Status status_ = Status::None;
    std::string error_;
    int code_ = 0;
};

// The lock file for path: a hidden ".<name>.lock" in the same folder.
QByteArray beside_lock_file(const QByteArray& path);

// How long an edit of a settings file waits for another program's edit
// to end.
inline constexpr std::chrono::milliseconds kEditLockWait{10000};

} // namespace zelta
