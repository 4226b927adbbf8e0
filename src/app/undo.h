#pragma once
// Undo and Redo of the window's playlist. Each change is made by the
// window's own command and recorded here right after as one step of a
// QUndoStack; undoing or redoing a step selects the row it touched and
// never opens the editor. Save, Save As and Send change nothing here.
//
// Memory: at most kStepLimit steps, and the data they hold (whole
// playlists for New and Open) within kByteBudget; the oldest steps are
// dropped first. The newest step is always kept, so the last New or Open
// can be undone whatever the playlist's size.
#include "model/textitem.h"

#include <QObject>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Playlist;
class QAction;
class QUndoStack;
class TForm1;

namespace zelta {

enum class RowTarget;

// What the rows change of an entry: everything but its text.
struct EntrySettings {
    int32_t mode = 0;
    bool inverse = false;
    int8_t speed = 0;
    int8_t duration = 0;
    bool blink = false;

    static EntrySettings of(const TTextItem& entry);
    void apply_to(TTextItem& entry) const;
    bool operator==(const EntrySettings&) const = default;
};

// The step's name for a click on a row: "Mode", "Speed", "Duration", "Blink".
QString setting_step_name(RowTarget target);

// Memory that a playlist holds: its entries and their texts' blocks.
std::size_t playlist_bytes(const Playlist& playlist);

class UndoStep;

class UndoHistory : public QObject {
    Q_OBJECT
public:
    static constexpr int kStepLimit = 1000;
    static constexpr std::size_t kByteBudget = std::size_t(64) << 20;

    explicit UndoHistory(TForm1& form);
    ~UndoHistory() override;

    QUndoStack* stack() const { return stack_; }
    // The Edit menu's Undo and Redo: their keys, and their names and
    // enabled state following the stack.
    void attach(QAction* undo, QAction* redo);

    // Forgets every step: what the window holds now is where undo stops.
    void clear();
    // Empties the history and applies the limits to the steps to come.
    void set_limits(int steps, std::size_t bytes);
    // What the steps hold now, as counted against the budget.
    std::size_t bytes() const { return bytes_; }

    // The editor must be closed.
    void undo();
    void redo();

    // Changes just made to the window's playlist.
    void added(int index);
    void deleted(int index, TTextItem entry, const QString& name = {}); // empty: "Delete"
    void moved(int from, int to, const QString& name);
    // `count` entries put in at index, in one step (Paste, Duplicate);
    // undo selects `selection`, the row selected before.
    void inserted(int index, int count, int selection, const QString& name);
    // The entries at `rows` (ascending, as they were) taken out and put in
    // as one block at `to` (see gather_rows(); a row drag); `current` was
    // the current row, one of them.
    void rows_relocated(std::vector<int> rows, int to, int current);
    // Records nothing when the text is the same.
    void text_stored(int index, std::string before, const QString& name = {}); // empty: "Text"
    // The same for a text changed in place: its bytes from `at`, `length`
    // of them now, were `before`. A step keeps only the part that
    // changed, so a long text is not copied.
    void text_replaced(int index, std::size_t at, std::string before, std::size_t length);
    // Texts of several entries changed at once, as one step: each entry's
    // index with its text before. Records nothing for an empty list.
    void texts_stored(std::vector<std::pair<int, std::string>> before, const QString& name);
    // Records nothing when the entry's settings are the same.
    void settings_changed(int index, const EntrySettings& before, const QString& name);
    // Settings of several entries changed at once, as one step: each
    // entry's index with its settings before. Records nothing when none
    // changed.
    void settings_changed(std::vector<std::pair<int, EntrySettings>> before, const QString& name);
    // Entries taken out at several places, as one step: each with its index
    // before any was taken, ascending. Undo puts them back selected.
    void rows_deleted(std::vector<std::pair<int, TTextItem>> taken, const QString& name);
    // The rows (ascending, as they were) moved together one place up
    // (delta -1) or down (+1); `current` was the current row.
    void rows_moved(std::vector<int> rows, int delta, int current, const QString& name);
    // The first of the New command's steps: takes the entries, the file name
    // and the list's selection and scroll position into the step, leaving
    // the playlist empty for the command to go on.
    void replacing(const QString& name);

private:
    friend class StepCommand;
    void record(std::shared_ptr<UndoStep> step, const QString& name);
    void record_text(int index, std::size_t at, std::string before, std::size_t length, const QString& name);
    void trim();

    TForm1& form_;
    QUndoStack* stack_;
    std::size_t budget_ = kByteBudget;
    std::size_t bytes_ = 0;
};

} // namespace zelta
