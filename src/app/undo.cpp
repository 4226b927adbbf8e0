/*
 * Builds the undo and redo history of a window's playlist on top of QUndoStack. Each kind of
 * change has its own step class that knows how to take the change back and make it again on the
 * form, and how many bytes it holds. UndoHistory's recording methods build a step and pass it to
 * record(), which wraps it in a StepCommand, pushes it and then trims to the byte budget. The
 * commands keep the shared total bytes_ current: they add to it when built, correct it after each
 * run and subtract from it when destroyed. Since steps keep row indexes and not the rows
 * themselves, they are right only when run in the stack's order.
 */
#include "app/undo.h"

#include "app/form1.h"
#include "app/rowcommands.h"
#include "model/playlist.h"
#include "view/listbox.h"
#include "view/rowinteraction.h"

#include <QCoreApplication>
#include <QAction>
#include <QKeySequence>
#include <QUndoStack>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace zelta {

namespace {

// The heap block of a text, when it has one.
std::size_t text_bytes(const std::string& text)
{
    // An empty string's capacity is the room inside the string object itself. Only a larger
    // capacity means a separate block, which has one more byte for the terminating zero: with 15
    // bytes inline, a capacity of 40 counts as 41 and a capacity of 15 as 0.
    static const std::size_t inline_capacity = std::string().capacity();
    return text.capacity() > inline_capacity ? text.capacity() + 1 : 0;
}

// Selects the row, brings it into view and repaints it.
void show_row(TForm1& form, int index)
{
    form.lb_list->setItemIndex(index);
    form.invalidate_item(index);
}

} // namespace

std::size_t playlist_bytes(const Playlist& playlist)
{
    // Capacity, not size: reserved slots take memory too. The slots already include the string
    // objects, so the loop adds only the texts' own blocks.
    std::size_t n = playlist.entries().capacity() * sizeof(TTextItem);
    for (const TTextItem& entry : playlist.entries())
        n += text_bytes(entry.text);
    return n;
}

EntrySettings EntrySettings::of(const TTextItem& entry)
{
    // The values are matched to the fields by position, so this order must follow the declaration
    // in the header.
    return {entry.mode, entry.inverse, entry.speed, entry.duration, entry.blink};
}

void EntrySettings::apply_to(TTextItem& entry) const
{
    // The text is left alone, so settings can be put back without regard to what the entry's text
    // is by then.
    entry.mode = mode;
    entry.inverse = inverse;
    entry.speed = speed;
    entry.duration = duration;
    entry.blink = blink;
}

QString setting_step_name(RowTarget target)
{
    // A free function has no tr(), so the context is spelled out; it is the one UndoHistory's own
    // tr() calls use. Any target without a case of its own is named "Mode".
    switch (target) {
    case RowTarget::Speed: return QCoreApplication::translate("zelta::UndoHistory", "Speed");
    case RowTarget::Duration: return QCoreApplication::translate("zelta::UndoHistory", "Duration");
    case RowTarget::Blink: return QCoreApplication::translate("zelta::UndoHistory", "Blink");
    default: return QCoreApplication::translate("zelta::UndoHistory", "Mode");
    }
}

// ---- steps -------------------------------------------------------------------
//
// A step is recorded once its change has been made, so it is taken back by
// undo() and made again by redo(). Steps run strictly in the stack's order:
// when one runs, the playlist is as the step left it (undo) or found it
// (redo).

class UndoStep {
public:
    // The class stands outside the unnamed namespace because the header declares it for shared_ptr
    // and record().
    virtual ~UndoStep() = default;
    virtual void undo(TForm1& form) = 0;
    virtual void redo(TForm1& form) = 0;
    // Asked again after every undo and redo, as a step may hand its data to the playlist or take
    // data from it.
    virtual std::size_t bytes() const = 0;
};

namespace {

// Keeps no entry: redo appends a default one, and whatever was typed or set in the row afterwards
// comes back through the later steps. This fits only a row added at the end, so index_ has to be
// the last row.
class AddStep : public UndoStep {
public:
    AddStep(int index, int selection) : index_(index), selection_(selection) {}
    void undo(TForm1& form) override
    {
        // The row is gone: the selection goes back to where Add found it.
        form.items.remove(index_);
        // The list learns the new count before the selection is set, so that the index is judged
        // against the rows there are now. The other steps that add or remove rows keep the same
        // order.
        form.lb_list->setCount(form.items.count());
        form.lb_list->setItemIndex(selection_);
    }
    void redo(TForm1& form) override
    {
        form.append_item(TTextItem{});
        show_row(form, index_);
    }
    std::size_t bytes() const override { return sizeof(*this); }

private:
    int index_;
    int selection_;
};

// The entry lives in the step while the row is deleted and in the playlist otherwise.
class DeleteStep : public UndoStep {
public:
    DeleteStep(int index, TTextItem entry) : index_(index), entry_(std::move(entry)) {}
    void undo(TForm1& form) override
    {
        // entry_ is moved from here and its content no longer matters; redo assigns it anew from
        // the playlist before the next undo needs it.
        form.items.insert(index_, std::move(entry_));
        form.lb_list->setCount(form.items.count());
        show_row(form, index_);
    }
    void redo(TForm1& form) override
    {
        // Takes the entry as it is now, which in stack order is the one undo put back.
        entry_ = form.items.take(index_);
        form.lb_list->setCount(form.items.count());
        // As the command leaves it: on the row that took its place, if any.
        form.lb_list->setItemIndex(index_ < form.items.count() ? index_ : -1);
    }
    std::size_t bytes() const override { return sizeof(*this) + text_bytes(entry_.text); }

private:
    int index_;
    TTextItem entry_;
};

// Swapping the same two rows twice restores them, so both directions do the same swap and differ
// only in the row selected afterwards: from_ after undo, to_ after redo.
class MoveStep : public UndoStep {
public:
    MoveStep(int from, int to) : from_(from), to_(to) {}
    void undo(TForm1& form) override { move(form, from_); }
    void redo(TForm1& form) override { move(form, to_); }
    std::size_t bytes() const override { return sizeof(*this); }

private:
    void move(TForm1& form, int select)
    {
        form.items.swap(from_, to_);
        form.lb_list->setItemIndex(select);
        // Two rows have changed, so the whole list is repainted instead of the selected row alone.
        form.lb_list->Invalidate();
    }
    int from_, to_;
};

// Entries put in at one place; undo holds them until redo puts them back.
class InsertStep : public UndoStep {
public:
    // Only the place and the number are needed at first, because the entries are in the playlist.
    // A fresh step therefore counts just its own size, and grows at the first undo.
    InsertStep(int index, int count, int selection) : index_(index), count_(count), selection_(selection) {}
    void undo(TForm1& form) override
    {
        held_ = form.items.take(index_, count_);
        // Summed up once here, where the entries arrive, so that bytes() need not walk them.
        held_bytes_ = held_.capacity() * sizeof(TTextItem);
        for (const TTextItem& entry : held_)
            held_bytes_ += text_bytes(entry.text);
        form.lb_list->setCount(form.items.count());
        form.lb_list->setItemIndex(selection_);
    }
    void redo(TForm1& form) override
    {
        form.items.insert(index_, std::move(held_));
        // A moved-from vector is valid but its content is unspecified; clearing it makes sure that
        // no entries stay in the step.
        held_.clear();
        held_bytes_ = 0;
        form.lb_list->setCount(form.items.count());
        // Selects the last of the entries put in: two entries at index 3 leave row 4 selected.
        show_row(form, index_ + count_ - 1);
    }
    std::size_t bytes() const override { return sizeof(*this) + held_bytes_; }

private:
    int index_, count_, selection_;
    std::vector<TTextItem> held_;
    std::size_t held_bytes_ = 0;
};

// The bytes at the start of a and b that are the same, up to `most`;
// compared a page at a time, as a text may be megabytes.
std::size_t same_from_start(const char* a, const char* b, std::size_t most)
{
    constexpr std::size_t kPage = 4096;
    std::size_t n = 0;
    // The page test comes first, so memcmp never reads beyond `most`. The loop ends at a page that
    // differs or with less than a page left, and the byte loop below then has fewer than 4096
    // equal bytes to pass.
    while (n + kPage <= most && std::memcmp(a + n, b + n, kPage) == 0)
        n += kPage;
    while (n < most && a[n] == b[n])
        ++n;
    return n;
}

// The counterpart of same_from_start(), counting backwards. Both pointers stand one past the last
// byte, and at least `most` bytes must lie before each.
std::size_t same_from_end(const char* a_end, const char* b_end, std::size_t most)
{
    constexpr std::size_t kPage = 4096;
    std::size_t n = 0;
    while (n + kPage <= most && std::memcmp(a_end - n - kPage, b_end - n - kPage, kPage) == 0)
        n += kPage;
    // The offset is worked out as a signed number: with n = 0 it is -1, the last byte. Left
    // unsigned, -1 - n would wrap to a huge index.
    while (n < most && a_end[-1 - std::ptrdiff_t(n)] == b_end[-1 - std::ptrdiff_t(n)])
        ++n;
    return n;
}

// One entry's text changed. Only the part between what stayed the same at
// its start and at its end is kept: a character typed into a text of
// megabytes costs a few bytes of history, not two copies of the text.
class TextStep : public UndoStep {
public:
    // Both parts stay in the step for good, in either direction, so its byte count never changes.
    TextStep(int index, std::size_t at, std::string before, std::string after)
        : index_(index), at_(at), before_(std::move(before)), after_(std::move(after))
    {
    }
    // What has to be replaced is the part now in the text, so undo passes the length of after_ and
    // redo that of before_.
    void undo(TForm1& form) override { store(form, after_.size(), before_); }
    void redo(TForm1& form) override { store(form, before_.size(), after_); }
    std::size_t bytes() const override { return sizeof(*this) + text_bytes(before_) + text_bytes(after_); }

private:
    void store(TForm1& form, std::size_t replaced, const std::string& part)
    {
        // The two parts may differ in length, and either may be empty. For an "x" typed at 5,
        // before_ is empty: undo replaces one byte at 5 with nothing, and redo replaces nothing at
        // 5 with "x".
        form.item_at(index_).text.replace(at_, replaced, part);
        show_row(form, index_);
    }
    int index_;
    std::size_t at_; // where the changed part starts
    std::string before_, after_; // the changed part, before and after
};

// Texts of several entries, exchanged with the window's in both
// directions; the first of them is selected.
class TextsStep : public UndoStep {
public:
    // The list must not be empty, as exchange() selects its first entry, and must name each index
    // once: a second swap on the same entry would not be reversed by running the list again in the
    // same order.
    explicit TextsStep(std::vector<std::pair<int, std::string>> held) : held_(std::move(held))
    {
        for (const auto& h : held_)
            bytes_ += text_bytes(h.second);
    }
    void undo(TForm1& form) override { exchange(form); }
    void redo(TForm1& form) override { exchange(form); }
    std::size_t bytes() const override { return sizeof(*this) + held_.capacity() * sizeof(held_[0]) + bytes_; }

private:
    void exchange(TForm1& form)
    {
        // The texts that come in have other sizes than those that go out, so the sum is built
        // afresh at each exchange.
        bytes_ = 0;
        for (auto& [index, text] : held_) {
            // Swapping keeps one copy of each text in the window and the other here, without a
            // third. After undo the step holds the later texts, which is just what redo needs.
            std::swap(form.item_at(index).text, text);
            bytes_ += text_bytes(text);
        }
        form.lb_list->setItemIndex(held_.front().first);
        form.lb_list->Invalidate();
    }
    std::vector<std::pair<int, std::string>> held_;
    std::size_t bytes_ = 0;
};

// Both sides are small and of fixed size, so they are stored whole instead of being exchanged.
class SettingsStep : public UndoStep {
public:
    SettingsStep(int index, const EntrySettings& before, const EntrySettings& after)
        : index_(index), before_(before), after_(after)
    {
    }
    void undo(TForm1& form) override { store(form, before_); }
    void redo(TForm1& form) override { store(form, after_); }
    std::size_t bytes() const override { return sizeof(*this); }

private:
    void store(TForm1& form, const EntrySettings& settings)
    {
        settings.apply_to(form.item_at(index_));
        show_row(form, index_);
    }
    int index_;
    EntrySettings before_, after_;
};

// Several rows: the list selects them all, the first the current row.
void show_rows(TForm1& form, std::vector<int> rows, int current)
{
    form.lb_list->setSelection(std::move(rows), current);
    form.lb_list->Invalidate();
}

class SettingsOfRowsStep : public UndoStep {
public:
    struct Change {
        int index;
        EntrySettings before, after;
    };
    explicit SettingsOfRowsStep(std::vector<Change> changes) : changes_(std::move(changes)) {}
    void undo(TForm1& form) override { store(form, &Change::before); }
    void redo(TForm1& form) override { store(form, &Change::after); }
    std::size_t bytes() const override { return sizeof(*this) + changes_.capacity() * sizeof(Change); }

private:
    // The member pointer picks the side to write: undo passes `before` and redo passes `after`,
    // and the rest is the same for both.
    void store(TForm1& form, EntrySettings Change::*which)
    {
        std::vector<int> rows;
        for (const Change& c : changes_) {
            (c.*which).apply_to(form.item_at(c.index));
            rows.push_back(c.index);
        }
        // front() needs at least one change; settings_changed() records no step without one.
        show_rows(form, rows, rows.front());
    }
    std::vector<Change> changes_;
};

// Entries taken out at several places; undo holds them until redo takes
// them again.
class TakeRowsStep : public UndoStep {
public:
    // The pairs must be in ascending order of index, each index counted before any entry was
    // taken, and there must be at least one. Both loops below rely on this.
    explicit TakeRowsStep(std::vector<std::pair<int, TTextItem>> taken) : held_(std::move(taken)) {}
    void undo(TForm1& form) override
    {
        std::vector<int> rows;
        // Going upwards, all lower rows are back in place when an index is used. With B and D
        // taken from A B C D E, the rest is A C E; B goes in at 1, giving A B C E, and then D at 3
        // is right.
        for (auto& [index, entry] : held_) {
            form.items.insert(index, std::move(entry));
            rows.push_back(index);
        }
        form.lb_list->setCount(form.items.count());
        show_rows(form, rows, rows.front());
    }
    void redo(TForm1& form) override
    {
        // Going downwards, each take leaves the indexes still to come unchanged. Taking row 1
        // first would shift the old row 3 to 2, and the wrong entry would go.
        for (auto it = held_.rbegin(); it != held_.rend(); ++it)
            it->second = form.items.take(it->first);
        form.lb_list->setCount(form.items.count());
        // As the command leaves it: on the row that took the first one's place.
        const int first = held_.front().first;
        // No row above the first one was taken, so its index still marks the gap. If nothing is
        // left from there on, no row is selected.
        form.lb_list->setItemIndex(first < form.items.count() ? first : -1);
        form.lb_list->Invalidate();
    }
    std::size_t bytes() const override
    {
        std::size_t n = sizeof(*this) + held_.capacity() * sizeof(held_[0]);
        for (const auto& h : held_)
            n += text_bytes(h.second.text);
        return n;
    }

private:
    std::vector<std::pair<int, TTextItem>> held_;
};

// Rows moved one place together.
class MoveRowsStep : public UndoStep {
public:
    // The rows and the current row are kept as they were before the move; where they are
    // afterwards is worked out by adding delta_.
    MoveRowsStep(std::vector<int> rows, int delta, int current) : rows_(std::move(rows)), delta_(delta), current_(current) {}
    void undo(TForm1& form) override
    {
        // The shift back starts from where the rows are now. Rows 2 and 3 moved by +1 are at 3 and
        // 4, so those two are shifted by -1, and then 2 and 3 are selected.
        std::vector<int> moved = rows_;
        for (int& r : moved)
            r += delta_;
        shift_rows(form.items, moved, -delta_);
        show_rows(form, rows_, current_);
    }
    void redo(TForm1& form) override
    {
        shift_rows(form.items, rows_, delta_);
        std::vector<int> moved = rows_;
        for (int& r : moved)
            r += delta_;
        // The current row travels with the others, so it is shifted by the same amount.
        show_rows(form, moved, current_ + delta_);
    }
    std::size_t bytes() const override { return sizeof(*this) + rows_.capacity() * sizeof(int); }

private:
    std::vector<int> rows_;
    int delta_;
    int current_;
};

// Rows taken out and put in elsewhere as one block.
class RelocateRowsStep : public UndoStep {
public:
    // The rows have to be ascending, because redo looks up current_ among them with a binary
    // search.
    RelocateRowsStep(std::vector<int> rows, int to, int current) : rows_(std::move(rows)), to_(to), current_(current) {}
    void undo(TForm1& form) override
    {
        gather_back(form.items, rows_, to_);
        show_rows(form, rows_, current_);
    }
    void redo(TForm1& form) override
    {
        gather_rows(form.items, rows_, to_);
        std::vector<int> block(rows_.size());
        // Wherever the rows came from, they now lie next to each other, starting at to_.
        for (std::size_t k = 0; k < block.size(); ++k)
            block[k] = to_ + static_cast<int>(k);
        // The rank of the current row among the old rows is its rank within the block. With rows
        // 1, 4 and 6 put in at 2 and row 4 current, the rank is 1, the block is 2, 3, 4 and the
        // current row becomes 3.
        const auto place = std::lower_bound(rows_.begin(), rows_.end(), current_) - rows_.begin();
        show_rows(form, std::move(block), to_ + static_cast<int>(place));
    }
    std::size_t bytes() const override { return sizeof(*this) + rows_.capacity() * sizeof(int); }

private:
    std::vector<int> rows_;
    int to_;
    int current_;
};

// New and Open: the whole playlist with its file, exchanged with the
// window's in both directions, so that redo needs no second reading.
class ReplaceStep : public UndoStep {
public:
    // Building the step already changes the form: its playlist and file name are moved into held_.
    // Members are initialised in the order of their declaration, so held_ is filled by the time
    // its bytes are counted; held_bytes_ must stay declared after it.
    explicit ReplaceStep(TForm1& form)
        : held_{std::move(form.items), std::move(form.file_name), form.lb_list->ItemIndex(),
                form.lb_list->TopIndex()},
          held_bytes_(playlist_bytes(held_.items))
    {
        // The playlist was moved from, so it is given a defined, empty state for the command to go
        // on with.
        form.items = Playlist();
    }
    void undo(TForm1& form) override { exchange(form); }
    void redo(TForm1& form) override { exchange(form); }
    std::size_t bytes() const override { return sizeof(*this) + held_bytes_; }

private:
    void exchange(TForm1& form)
    {
        // The other side is the same at every exchange: counted once.
        if (!other_bytes_)
            other_bytes_ = playlist_bytes(form.items);
        std::swap(form.items, held_.items);
        std::swap(form.file_name, held_.file_name);
        // Picks up the values to restore and stores the list's present ones in one go. Both have
        // to be read before the list is touched below.
        const int selection = std::exchange(held_.selection, form.lb_list->ItemIndex());
        const int top = std::exchange(held_.top, form.lb_list->TopIndex());
        // The counts change sides together with the playlists, so held_bytes_ again describes what
        // the step holds, without walking a large playlist each time.
        std::swap(held_bytes_, *other_bytes_);
        VirtualListBox& list = *form.lb_list;
        // The old selection is dropped first, since it may lie beyond the end of the new playlist.
        // The scroll position and the selection follow the count, as both refer to rows of the new
        // one.
        list.setItemIndex(-1);
        list.setCount(form.items.count());
        list.setTopIndex(top);
        list.setItemIndex(selection);
    }

    // One side of the exchange: what the form and its list show when this playlist is the current
    // one.
    struct State {
        Playlist items;
        decltype(TForm1::file_name) file_name;
        int selection;
        int top;
    } held_;
    // Only the playlist is counted here; the first exchange sets the count of the other side,
    // which does not exist yet when the step is built.
    std::size_t held_bytes_;
    std::optional<std::size_t> other_bytes_;
};

} // namespace

// The stack's command: a step under its name, counted against the budget.
// Its first redo() comes from the push, after the change has been made.
class StepCommand : public QUndoCommand {
public:
    // counted_ reads step_ and not the parameter, which has been moved from by then. This needs
    // step_ to be declared before counted_.
    StepCommand(UndoHistory& history, std::shared_ptr<UndoStep> step, const QString& name)
        : QUndoCommand(name), history_(history), step_(std::move(step)), counted_(step_->bytes())
    {
        history_.bytes_ += counted_;
    }
    // Takes off exactly what was last added, whichever way the command goes: by the step limit, by
    // a new push that discards undone steps, or by clearing the stack.
    ~StepCommand() override { history_.bytes_ -= counted_; }

    void undo() override
    {
        step_->undo(history_.form_);
        recount();
    }
    void redo() override
    {
        // True only until the push has made its call. Running the step there would make the change
        // a second time; no recount is needed either, as the constructor has just counted.
        if (std::exchange(pushed_, false))
            return;
        step_->redo(history_.form_);
        recount();
    }

    // Shared ownership lets trim() keep the step alive while the stack destroys the command around
    // it.
    const std::shared_ptr<UndoStep>& step() const { return step_; }
    std::size_t counted() const { return counted_; }

private:
    void recount()
    {
        // The old count has to be the one subtracted, so it is taken off before the step is asked
        // again. This keeps bytes_ equal to the sum of all commands' counts.
        history_.bytes_ -= counted_;
        counted_ = step_->bytes();
        history_.bytes_ += counted_;
    }
    UndoHistory& history_;
    std::shared_ptr<UndoStep> step_;
    std::size_t counted_;
    bool pushed_ = true;
};

// ---- the history ---------------------------------------------------------------

UndoHistory::UndoHistory(TForm1& form) : QObject(&form), form_(form), stack_(new QUndoStack(this))
{
    // QUndoStack accepts a limit only while it is empty.
    stack_->setUndoLimit(kStepLimit);
}

// Left to QObject, the child stack would be deleted after this class's members have ended, and the
// commands' destructors would still write to bytes_.
UndoHistory::~UndoHistory()
{
    // The commands count down into this object.
    delete stack_;
}

// To be called once for an action: its text at this moment is taken as the bare caption, and a
// second call would take the step's name along with it.
void UndoHistory::attach(QAction* undo, QAction* redo)
{
    undo->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Z)});
    redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // Builds a slot that keeps the action and its caption. The caption "Undo" becomes "Undo Add"
    // for a step named "Add", and plain "Undo" again when there is no step.
    const auto follow = [](QAction* action, const QString& caption) {
        return [action, caption](const QString& step) {
            action->setText(step.isEmpty() ? caption : caption + u' ' + step);
        };
    };
    const auto undo_text = follow(undo, undo->text());
    const auto redo_text = follow(redo, redo->text());
    // The signals below report only changes, so the present state has to be set by hand first.
    undo_text(stack_->undoText());
    redo_text(stack_->redoText());
    undo->setEnabled(stack_->canUndo());
    redo->setEnabled(stack_->canRedo());
    connect(stack_, &QUndoStack::undoTextChanged, undo, undo_text);
    connect(stack_, &QUndoStack::redoTextChanged, redo, redo_text);
    connect(stack_, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
    connect(stack_, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
}

void UndoHistory::clear() { stack_->clear(); }

void UndoHistory::set_limits(int steps, std::size_t bytes)
{
    // The stack ignores a new limit while it holds commands, so the emptying is a condition here
    // and not just tidiness.
    clear();
    stack_->setUndoLimit(steps);
    budget_ = bytes;
}

void UndoHistory::undo() { stack_->undo(); }

void UndoHistory::redo() { stack_->redo(); }

void UndoHistory::record(std::shared_ptr<UndoStep> step, const QString& name)
{
    // The push deletes any undone steps above the present position and calls the command's redo(),
    // which does nothing this first time. Trimming comes after it, so the new step is already in
    // bytes_.
    stack_->push(new StepCommand(*this, std::move(step), name));
    trim();
}

// Drops the oldest steps until the rest fit into the budget; the newest
// stays. QUndoStack drops only by its step limit, so the steps kept are
// pushed anew into the emptied stack (their first redo does nothing).
void UndoHistory::trim()
{
    // Runs right after a push, so no undone steps lie above the present position, and pushing the
    // kept steps anew ends at the same state.
    const int count = stack_->count();
    if (bytes_ <= budget_ || count <= 1)
        return;
    // The cast holds only as long as nothing but StepCommand is pushed onto this stack.
    auto command = [this](int i) { return static_cast<const StepCommand*>(stack_->command(i)); };
    std::size_t kept = command(count - 1)->counted();
    int first = count - 1;
    // Walks from the newest step to older ones and stops at the first that does not fit, since a
    // gap would break the order of undo. With a budget of 64 and counts of 30, 20, 25 and 10,
    // oldest first, the sum goes 10, 35, 55; adding 30 would make 85, so the last three stay.
    while (first > 0 && kept + command(first - 1)->counted() <= budget_)
        kept += command(--first)->counted();
    std::vector<std::pair<std::shared_ptr<UndoStep>, QString>> steps;
    // The steps and names are collected before the clearing, which destroys the commands they come
    // from.
    for (int i = first; i < count; ++i)
        steps.emplace_back(command(i)->step(), command(i)->text());
    // The saved state stays where it was, if it is among the steps kept.
    const int clean = stack_->cleanIndex();
    // The destructors bring bytes_ down to zero, and the new commands below add their counts
    // again. Clearing also marks the empty stack as clean, which the code below has to put right.
    stack_->clear();
    // A clean index of i means the state before step i, so the mark is set just before that step
    // is pushed. With first 2 and clean 3, it is set after one push, at the new index 1.
    for (int i = first; auto& [step, name] : steps) {
        if (i++ == clean)
            stack_->setClean();
        stack_->push(new StepCommand(*this, std::move(step), name));
    }
    // A clean index equal to the count is the state after the last step, which the loop does not
    // reach. One below `first`, including -1 for none, can no longer be reached by undo, so the
    // mark left by clear() is removed.
    if (clean == count)
        stack_->setClean();
    else if (clean < first)
        stack_->resetClean();
}

void UndoHistory::added(int index)
{
    // The list's selection is read here as the one undo returns to, so the call has to come before
    // the command selects the new row.
    record(std::make_shared<AddStep>(index, form_.lb_list->ItemIndex()), tr("Add"));
}

void UndoHistory::deleted(int index, TTextItem entry, const QString& name)
{
    record(std::make_shared<DeleteStep>(index, std::move(entry)), name.isEmpty() ? tr("Delete") : name);
}

void UndoHistory::inserted(int index, int count, int selection, const QString& name)
{
    record(std::make_shared<InsertStep>(index, count, selection), name);
}

void UndoHistory::rows_relocated(std::vector<int> rows, int to, int current)
{
    // An empty set of rows would leave show_rows() without a row to select, and there is nothing
    // to undo.
    if (!rows.empty())
        record(std::make_shared<RelocateRowsStep>(std::move(rows), to, current), tr("Move"));
}

void UndoHistory::moved(int from, int to, const QString& name)
{
    record(std::make_shared<MoveStep>(from, to), name);
}

void UndoHistory::text_stored(int index, std::string before, const QString& name)
{
    // A whole text is the general case with the change starting at 0 and reaching to the end of
    // the new text.
    record_text(index, 0, std::move(before), form_.item_at(index).text.size(), name);
}

void UndoHistory::text_replaced(int index, std::size_t at, std::string before, std::size_t length)
{
    record_text(index, at, std::move(before), length, {});
}

// Narrows a change down to the bytes that differ. `before` is what stood at `at`, and the `length`
// bytes there now are the new part, so the entry must already hold the new text. `at` may not lie
// beyond its end, or substr() throws.
void UndoHistory::record_text(int index, std::size_t at, std::string before, std::size_t length, const QString& name)
{
    const std::string_view after = std::string_view(form_.item_at(index).text).substr(at, length);
    const std::size_t most = std::min(before.size(), after.size());
    const std::size_t head = same_from_start(before.data(), after.data(), most);
    // The tail may use only what the head has left, so that the two never overlap. From "aa" to
    // "aaa" the head is 2 and the tail must be 0; a tail of 2 would make before.size() - head -
    // tail wrap around.
    const std::size_t tail = same_from_end(before.data() + before.size(), after.data() + after.size(), most - head);
    // Equal length is part of the test, because the head covers all of `before` also when text was
    // only appended.
    if (before.size() == after.size() && head == before.size())
        return;
    // The stored position is counted from the start of the entry's text, hence at + head. In the
    // case of "aa" to "aaa" at 0, the step keeps position 2, an empty part before and "a" after.
    record(std::make_shared<TextStep>(index, at + head, before.substr(head, before.size() - head - tail),
                                      std::string(after.substr(head, after.size() - head - tail))),
           name.isEmpty() ? tr("Text") : name);
}

void UndoHistory::texts_stored(std::vector<std::pair<int, std::string>> before, const QString& name)
{
    // The step selects its first entry when run, so it must have one.
    if (!before.empty())
        record(std::make_shared<TextsStep>(std::move(before)), name);
}

void UndoHistory::settings_changed(int index, const EntrySettings& before, const QString& name)
{
    // The new settings are read from the playlist, so the change must have been made before the
    // call.
    const EntrySettings after = EntrySettings::of(form_.item_at(index));
    if (after != before)
        record(std::make_shared<SettingsStep>(index, before, after), name);
}

void UndoHistory::settings_changed(std::vector<std::pair<int, EntrySettings>> before, const QString& name)
{
    std::vector<SettingsOfRowsStep::Change> changes;
    // Keeps only the entries whose settings really differ; the others are neither written nor
    // selected when the step runs.
    for (const auto& [index, settings] : before) {
        const EntrySettings after = EntrySettings::of(form_.item_at(index));
        if (after != settings)
            changes.push_back({index, settings, after});
    }
    if (!changes.empty())
        record(std::make_shared<SettingsOfRowsStep>(std::move(changes)), name);
}

void UndoHistory::rows_deleted(std::vector<std::pair<int, TTextItem>> taken, const QString& name)
{
    // TakeRowsStep uses the first pair without a check, so an empty list must not get that far.
    if (!taken.empty())
        record(std::make_shared<TakeRowsStep>(std::move(taken)), name);
}

void UndoHistory::rows_moved(std::vector<int> rows, int delta, int current, const QString& name)
{
    if (!rows.empty())
        record(std::make_shared<MoveRowsStep>(std::move(rows), delta, current), name);
}

void UndoHistory::replacing(const QString& name)
{
    // Unlike the other records, this one comes before the command's own change: building the step
    // empties the playlist, and what the command then puts in is picked up by the first undo.
    record(std::make_shared<ReplaceStep>(form_), name);
}

} // namespace zelta
