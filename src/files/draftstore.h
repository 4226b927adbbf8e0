#pragma once
// Drafts: the unsaved playlist of each running window, kept on disk so that
// no way of ending the window loses it. One folder per user
// ($XDG_STATE_HOME/zelta-control/drafts, ~/.local/state/... when unset),
// two files per window:
//   <id>.lock   held with flock() by the window while it runs
//   <id>.draft  line 1: a JSON header {"draft":1, "time", "file" (the
//               file name's bytes in base64), "file_text", "entries",
//               "first_text", "file_hash"}; then the playlist's JSON form
// The header alone gives the Recover list, so listing never reads a whole
// playlist. A draft is replaced atomically (temporary file, fsync, rename),
// so after a crash or power loss it is the old one or the new one.
// Nothing here follows a symbolic link or reads a file that is not a
// regular file of this user.
#include "model/playlist.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace zelta {

// The drafts folder for the environment (not created).
QByteArray drafts_folder();

// The playlist's fingerprint: equal playlists give equal ones. Tells
// whether a draft is needed (the playlist differs from its file's).
QByteArray playlist_fingerprint(const Playlist& playlist);

// Bigger drafts are refused when read (a playlist file holds less).
inline constexpr qint64 kMaxDraftBytes = qint64(2) << 30;
// The first text in a header is cut to this many bytes.
inline constexpr int kDraftFirstTextBytes = 200;

struct DraftInfo {
    QByteArray id;        // the name without ".draft"
    QDateTime time;       // UTC
    QByteArray file_name; // exact bytes; empty for untitled
    qint64 entries = 0;
    QString first_text;   // decoded, cut
};

struct DraftListing {
    std::vector<DraftInfo> drafts; // of no running window, newest first
    QStringList skipped;           // "<name>: <reason>" of drafts not read
};

// Drafts whose window no longer runs (its lock is free). Reads only the
// headers, of the newest 1,000 drafts by time; unreadable drafts are
// skipped and named with their reason, and the older ones left unread
// are counted there.
DraftListing list_drafts(const QByteArray& folder);
// Whether list_drafts would list any, without reading the headers.
bool any_drafts(const QByteArray& folder);

// A draft's lock, held while the handle lives.
class DraftLock {
public:
    DraftLock() = default;
    DraftLock(DraftLock&& o) noexcept;
    DraftLock& operator=(DraftLock&& o) noexcept;
    ~DraftLock();
    bool held() const { return fd_ >= 0; }
    // Whether the lock file held is still the one in the folder: false
    // once the folder (or the file) has been removed or renamed away.
    bool in_place() const;
    // Takes the lock of a draft in folder, creating the lock file when it
    // is missing. Fails with a reason when another window holds it.
    static std::optional<DraftLock> take(const QByteArray& folder, const QByteArray& id, QString& error);
    // Removes the draft and its lock file, then lets go.
    void discard();
    const QByteArray& folder() const { return folder_; }
    const QByteArray& id() const { return id_; }

private:
    int fd_ = -1;
    QByteArray folder_, id_;
};

struct Draft {
    DraftInfo info;
    QByteArray file_hash; // playlist_fingerprint of the file as its window knew it; may be empty
    Playlist playlist;
};

// Reads a whole draft; the caller holds its lock. nullopt with error set
// ("<name>: <reason>") when it cannot be read or is not a sound draft.
std::optional<Draft> read_draft(const QByteArray& folder, const QByteArray& id, QString& error);

// A window's own draft: its lock is taken when the first draft is written,
// and dropped with the draft when the window ends without one.
class DraftWriter {
public:
    explicit DraftWriter(QByteArray folder);
    ~DraftWriter();

    // Replaces the draft atomically; makes the folder and takes a new lock
    // when the folder has gone. Returns an error message ("" on success).
    QString write(const Playlist& playlist, const QByteArray& file_name, const QByteArray& file_hash,
                  const QDateTime& time);
    // Removes the draft (keeping the lock while the writer lives).
    void remove();
    bool exists() const { return written_; }
    QByteArray id() const { return lock_.id(); }
    QByteArray path() const;

private:
    QString start();
    QByteArray folder_;
    DraftLock lock_;
    bool written_ = false;
};

// The folder, created (0700) when missing. Returns an open descriptor of
// it or -1 with errno set; a symbolic link is refused (ELOOP).
int open_drafts_folder(const QByteArray& folder, bool create);

} // namespace zelta
