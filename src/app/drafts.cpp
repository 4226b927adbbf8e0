#include "app/drafts.h"

#include "app/errorbox.h"
#include "app/form1.h"
#include "app/uiseam.h"
#include "app/undo.h"
#include "view/inplaceedit.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QUndoStack>

#include <algorithm>

namespace zelta {

struct DraftKeeper::Job {
    quint64 generation = 0;
    std::vector<TTextItem> entries;
    std::size_t next = 0; // the copy's progress
    std::size_t text_done = 0; // of the entry at `next`, when its text is long
    QByteArray file_name;
    std::optional<QByteArray> file_fingerprint; // unknown for a file not opened or saved here
    QDateTime time;
    std::vector<DraftLock> adopted;
};

DraftKeeper::DraftKeeper(TForm1& form, QByteArray folder)
    : QObject(&form), form_(form), folder_(std::move(folder)), writer_(std::make_unique<DraftWriter>(folder_))
{
    file_fingerprints_.insert(QByteArray(), playlist_fingerprint(Playlist()));
    delay_.setSingleShot(true);
    delay_.setInterval(kDelayMs);
    slice_.setSingleShot(true);
    slice_.setInterval(0);
    connect(&delay_, &QTimer::timeout, this, &DraftKeeper::start_copy);
    connect(&slice_, &QTimer::timeout, this, &DraftKeeper::copy_slice);
    // Every change, its undo and its redo move the history's index.
    connect(form.history->stack(), &QUndoStack::indexChanged, this, &DraftKeeper::changed);
    // The writer's thread starts with the first draft (see submit).
}

DraftKeeper::~DraftKeeper()
{
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

QByteArray DraftKeeper::draft_path() const { return path_; }

void DraftKeeper::changed()
{
    if (finished_)
        return;
    ++generation_;
    // A copy under way starts again at its next slice.
    if (!copy_ && !delay_.isActive())
        delay_.start();
}

void DraftKeeper::matches_file()
{
    file_fingerprints_.insert(form_.file_name, playlist_fingerprint(form_.items));
    changed();
}

void DraftKeeper::adopt(DraftLock lock, const QByteArray& file_hash)
{
    if (!file_hash.isEmpty())
        file_fingerprints_.insert(form_.file_name, file_hash);
    adopted_.push_back(std::move(lock));
    changed();
}

void DraftKeeper::start_copy()
{
    if (copy_ || finished_)
        return;
    copy_ = std::make_unique<Job>();
    copy_->generation = generation_;
    copy_->entries.reserve(std::size_t(form_.items.count()));
    copy_slice();
}

void DraftKeeper::copy_slice()
{
    if (!copy_)
        return;
    if (copy_->generation != generation_) {
        // Changed while copied. Copies that keep being overtaken are taken
        // in one go the third time, so that the draft is never left behind.
        ++restarts_;
        copy_->generation = generation_;
        copy_->entries.clear();
        copy_->next = 0;
        copy_->text_done = 0;
    }
    const auto& source = form_.items.entries();
    const bool at_once = restarts_ > 2;
    // A text of megabytes is copied a part at a time too.
    constexpr std::size_t kLongText = std::size_t(1) << 20;
    QElapsedTimer clock;
    clock.start();
    while (copy_->next < source.size()) {
        const TTextItem& entry = source[copy_->next];
        if (entry.text.size() > kLongText) {
            if (copy_->text_done == 0) {
                TTextItem& copy = copy_->entries.emplace_back();
                EntrySettings::of(entry).apply_to(copy);
                copy.text.reserve(entry.text.size());
            }
            const std::size_t part = std::min(kLongText, entry.text.size() - std::min(copy_->text_done, entry.text.size()));
            copy_->entries.back().text.append(entry.text, copy_->text_done, part);
            copy_->text_done += part;
            if (copy_->text_done >= entry.text.size()) {
                copy_->text_done = 0;
                ++copy_->next;
            }
        } else {
            std::size_t end = copy_->next;
            while (end < source.size() && end - copy_->next < 4096 && source[end].text.size() <= kLongText)
                ++end;
            copy_->entries.insert(copy_->entries.end(), source.begin() + qsizetype(copy_->next),
                                  source.begin() + qsizetype(end));
            copy_->next = end;
        }
        if (!at_once && clock.elapsed() >= kSliceMs) {
            slice_.start();
            return;
        }
    }
    restarts_ = 0;
    submit(std::move(copy_));
}

void DraftKeeper::submit(std::unique_ptr<Job> job)
{
    job->file_name = form_.file_name;
    const auto known = file_fingerprints_.constFind(form_.file_name);
    if (known != file_fingerprints_.cend())
        job->file_fingerprint = *known;
    job->time = QDateTime::currentDateTimeUtc();
    job->adopted = std::move(adopted_);
    adopted_.clear();
    {
        const std::lock_guard lock(mutex_);
        // Only the newest playlist matters; what an older job carried
        // for adopted drafts goes with the newer one.
        if (pending_)
            std::move(pending_->adopted.begin(), pending_->adopted.end(), std::back_inserter(job->adopted));
        pending_ = std::move(job);
    }
    // Not at start: a window that is never changed needs no writer.
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    wake_.notify_all();
}

void DraftKeeper::run()
{
    std::vector<DraftLock> adopted; // kept until a draft or the file holds their playlist
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return pending_ || stop_; });
        if (!pending_)
            break;
        const std::unique_ptr<Job> job = std::move(pending_);
        busy_ = true;
        lock.unlock();

        std::move(job->adopted.begin(), job->adopted.end(), std::back_inserter(adopted));
        QString error;
        try {
            const Playlist playlist(std::move(job->entries));
            if (job->file_fingerprint && playlist_fingerprint(playlist) == *job->file_fingerprint)
                writer_->remove();
            else
                error = writer_->write(playlist, job->file_name, job->file_fingerprint.value_or(QByteArray()),
                                       job->time);
        } catch (const std::bad_alloc&) {
            error = QStringLiteral("Out of memory");
        }
        if (error.isEmpty()) {
            for (DraftLock& old : adopted)
                old.discard();
            adopted.clear();
        }
        const QByteArray path = writer_->exists() ? writer_->path() : QByteArray();
        QMetaObject::invokeMethod(
            this, [this, generation = job->generation, error, path] { done(generation, error, path); },
            Qt::QueuedConnection);

        lock.lock();
        busy_ = false;
        wake_.notify_all();
    }
}

void DraftKeeper::done(quint64 generation, const QString& error, const QByteArray& path)
{
    written_ = std::max(written_, generation);
    path_ = path;
    if (!error.isEmpty() && !reported_) {
        // Once per window: the next change tries again without a box.
        reported_ = true;
        ui().error_box(&form_, error_box_title(),
                       error_box_text(tr("Unsaved changes cannot be kept as a draft: %1").arg(error)));
    }
    emit updated();
}

void DraftKeeper::settle()
{
    if (delay_.isActive()) {
        delay_.stop();
        start_copy();
    }
    while (copy_) {
        slice_.stop();
        copy_slice();
    }
    {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return !pending_ && !busy_; });
    }
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void DraftKeeper::finish()
{
    if (finished_)
        return;
    delay_.stop();
    slice_.stop();
    copy_.reset();
    // What is being typed counts too, although it is not stored yet.
    const bool typing = form_.editing() && form_.edit_index >= 0
                        && form_.edit_index < form_.items.count()
                        && form_.inplace_edit->changed()
                        && form_.inplace_edit->entryText() != form_.items.item_at(form_.edit_index).text;
    if (generation_ != written_ || typing || !adopted_.empty()) {
        auto job = std::make_unique<Job>();
        job->generation = generation_;
        job->entries = form_.items.entries();
        if (typing)
            job->entries[std::size_t(form_.edit_index)].text = form_.inplace_edit->entryText();
        submit(std::move(job));
    }
    finished_ = true;
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

} // namespace zelta
