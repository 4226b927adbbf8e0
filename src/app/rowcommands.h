#pragma once
// The playlist commands that act on the list's selected rows (one or
// several), each one undo step. The window and the clipboard call them;
// an open editor must have been stored first.
#include "model/playlist.h"

#include <QString>

#include <vector>

class TForm1;

namespace zelta {
enum class RowTarget;
}

namespace zelta {

// Copies of the selected entries, in the list's order.
Playlist selected_entries(const TForm1& form);

// Takes the selected entries out, as the step `name` (empty: "Delete").
void delete_selected(TForm1& form, const QString& name = {});

// Moves the entries at `rows` (ascending) one place up (delta -1) or down
// (+1) together, each swapping with its neighbour; the rows must have one.
void shift_rows(Playlist& items, const std::vector<int>& rows, int delta);

// Moves the selected rows together one place up (delta -1) or down (+1);
// nothing when the first (last) of them is at the top (bottom).
void move_selected(TForm1& form, int delta);

// Takes the entries at `rows` (ascending) out and puts them back as one
// block, in their order, at `to` (0 .. count - rows: an index among the
// entries left). gather_back() takes that block back to `rows`.
void gather_rows(Playlist& items, const std::vector<int>& rows, int to);
void gather_back(Playlist& items, const std::vector<int>& rows, int to);

// Rows (ascending) dragged from `current`, one of them, and dropped into gap
// `gap` (0 .. count) move there as one block, selected, `current` the
// current row; one undo step. Nothing when they would stay as they are (a
// block of neighbours dropped within or beside itself).
void drop_rows(TForm1& form, const std::vector<int>& rows, int current, int gap);

// The rows a command on row `index` works on: the selection when the row is
// among it, else the row alone.
std::vector<int> rows_with(const TForm1& form, int index);

// As a click on row `index`'s label: every one of rows_with(index) that
// shows the setting steps it as its own click would.
void step_setting_of_rows(TForm1& form, int index, RowTarget target);

// Mode menu position `position` (mode and inverse) for rows_with(index).
void set_mode_of_rows(TForm1& form, int index, int position);

} // namespace zelta
