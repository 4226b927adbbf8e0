#pragma once
// The window's draft: whenever its playlist differs from what was last
// opened or saved (or from the empty start), a copy of it is on disk, at
// most about two seconds behind the last change (files/draftstore.h).
//
// Every change to the playlist is a step of the undo history, so the
// history's moves are what this follows; Open and Save say when the
// playlist matches its file again. The playlist is copied on the GUI
// thread in slices of a few milliseconds between events, then compared,
// written and flushed on a thread of its own, so that even a playlist of
// a million entries never stalls the window.
#include "files/draftstore.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class TForm1;

namespace zelta {

class DraftKeeper : public QObject {
    Q_OBJECT
public:
    // From a change to the start of the copy; the copy and the write follow.
    static constexpr int kDelayMs = 1000;
    // GUI time of one slice of the copy.
    static constexpr int kSliceMs = 4;

    explicit DraftKeeper(TForm1& form, QByteArray folder = drafts_folder());
    ~DraftKeeper() override;

    // The playlist or its file name may have changed.
    void changed();
    // The playlist is now what its file holds (opened or saved).
    void matches_file();
    // A recovered draft's playlist is in the window now: its files go once
    // this window's own draft (or its file) holds it.
    void adopt(DraftLock lock, const QByteArray& file_hash);
    // Brings the draft up to date now and waits for it: the window is
    // ending. The in-place editor's unstored text is taken too. Nothing is
    // written after this.
    void finish();
    // Waits until the draft is up to date (tests and benchmarks).
    void settle();

    const QByteArray& folder() const { return folder_; }
    // The window's own draft file; empty while it has none.
    QByteArray draft_path() const;

signals:
    // A draft was written or removed (on the GUI thread).
    void updated();

private:
    struct Job;
    void start_copy();
    void copy_slice();
    void submit(std::unique_ptr<Job> job);
    void run();
    void done(quint64 generation, const QString& error, const QByteArray& path);

    TForm1& form_;
    QByteArray folder_;
    // What the playlist of each file was when last opened or saved here;
    // the empty start has no file name.
    QHash<QByteArray, QByteArray> file_fingerprints_;

    quint64 generation_ = 0;  // counts changes
    quint64 written_ = 0;     // generation the draft on disk follows
    QTimer delay_;
    QTimer slice_;
    std::unique_ptr<Job> copy_;  // being copied
    int restarts_ = 0;
    std::vector<DraftLock> adopted_;
    bool finished_ = false;
    bool reported_ = false;
    QByteArray path_;

    // The writer's thread and what it is given.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<Job> pending_;
    bool busy_ = false;
    bool stop_ = false;
    std::unique_ptr<DraftWriter> writer_;
    std::thread thread_;
};

} // namespace zelta
