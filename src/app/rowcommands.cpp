/*
 * Changes the playlist for the selected rows, records the change in the undo history and brings
 * the list box in line. The commands on the form share this path: read the rows, alter form.items,
 * hand the history what it needs to go back, then set count, selection or repaint. shift_rows(),
 * gather_rows() and gather_back() work on a Playlist alone and record nothing. Rows are ascending
 * throughout, and several loops depend on it.
 */
#include "app/rowcommands.h"

#include "app/form1.h"
#include "app/undo.h"
#include "view/rowinteraction.h"
#include "view/listbox.h"

#include <QCoreApplication>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace zelta {

Playlist selected_entries(const TForm1& form)
{
    std::vector<TTextItem> entries;
    for (int i : form.lb_list->Selection())
        entries.push_back(form.items.item_at(i));
    return Playlist(std::move(entries));
}

void delete_selected(TForm1& form, const QString& name)
{
    const std::vector<int> rows = form.lb_list->Selection();
    if (rows.empty())
        return;
    if (rows.size() == 1) {
        form.history->deleted(rows.front(), form.items.take(rows.front()), name);
        form.lb_list->setCount(form.items.count());
        return;
    }
    std::vector<std::pair<int, TTextItem>> taken(rows.size());
    // From the last row up, so that taking one does not shift those still to take. `taken` stays
    // ascending: rows 1 and 3 are taken as 3, then 1, but stored as 1, 3.
    for (std::size_t k = rows.size(); k-- > 0;)
        taken[k] = {rows[k], form.items.take(rows[k])};
    form.lb_list->setCount(form.items.count());
    const int first = rows.front();
    // Selects the entry now at the first deleted row: of 5 entries without 1 and 3, row 1 is the
    // former row 2. Deleting 3 and 4 leaves no row 3, so none is selected.
    form.lb_list->setItemIndex(first < form.items.count() ? first : -1);
    form.lb_list->Invalidate();
    form.history->rows_deleted(std::move(taken),
                               name.isEmpty() ? QCoreApplication::translate("zelta::UndoHistory", "Delete") : name);
}

// Rows 2 and 3 of a b c d moved up: swap(2, 1) gives a c b d, swap(3, 2) gives a c d b. The other
// order would give a d b c.
void shift_rows(Playlist& items, const std::vector<int>& rows, int delta)
{
    // The nearest to where they go first, so that none passes another.
    if (delta < 0)
        for (int r : rows)
            items.swap(r, r - 1);
    else
        for (auto it = rows.rbegin(); it != rows.rend(); ++it)
            items.swap(*it, *it + 1);
}

void move_selected(TForm1& form, int delta)
{
    VirtualListBox& list = *form.lb_list;
    const QString name = delta < 0 ? QCoreApplication::translate("TForm1", "Move Up", "undo step")
                                   : QCoreApplication::translate("TForm1", "Move Down", "undo step");
    const std::vector<int> rows = list.Selection();
    if (rows.size() > 1) {
        // The rows move together or not at all: a block with one row at the edge stays, gaps and
        // all.
        if ((delta < 0 && rows.front() == 0) || (delta > 0 && rows.back() == form.items.count() - 1))
            return;
        const int current = list.ItemIndex();
        std::vector<int> moved = rows;
        for (int& r : moved)
            r += delta;
        std::vector<int> before = rows;
        shift_rows(form.items, rows, delta);
        form.history->rows_moved(std::move(before), delta, current, name);
        // The selection follows the entries, and so does the current row.
        list.setSelection(std::move(moved), current + delta);
        list.Invalidate();
        return;
    }
    // One row: at the top, Move Up leaves no row selected, as it always has.
    const int i = list.ItemIndex();
    // Otherwise Move Down with no row selected would go on to select row 0.
    if (delta > 0 && i == -1)
        return;
    if (i != -1 && i + delta >= 0 && i + delta < form.items.count()) {
        form.items.swap(i, i + delta);
        form.history->moved(i, i + delta, name);
    }
    list.setItemIndex(i + delta);
    list.Invalidate();
}

// With a b c d e, rows 1 and 3 and `to` 2, the block is b d and the rest a c e; the result is a c
// b d e. `next` waits for one row at a time, so a row out of order would be left in the rest.
void gather_rows(Playlist& items, const std::vector<int>& rows, int to)
{
    // Rebuilt in one pass: a drag of every row of a long playlist stays
    // linear.
    std::vector<TTextItem> all = items.take(0, items.count());
    std::vector<TTextItem> block, rest;
    block.reserve(rows.size());
    rest.reserve(all.size() - rows.size());
    auto next = rows.begin();
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
        if (next != rows.end() && *next == i) {
            block.push_back(std::move(all[static_cast<size_t>(i)]));
            ++next;
        } else {
            rest.push_back(std::move(all[static_cast<size_t>(i)]));
        }
    }
    rest.insert(rest.begin() + to, std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
    items.insert(0, std::move(rest));
}

// Undoing a c b d e with rows 1 and 3 and `to` 2: `block` starts at b and `other` at a. Rows 1 and
// 3 take b and d; the others take a and c, then `other` meets the block, steps over its 2 entries
// and takes e, giving a b c d e.
void gather_back(Playlist& items, const std::vector<int>& rows, int to)
{
    std::vector<TTextItem> all = items.take(0, items.count());
    std::vector<TTextItem> back;
    back.reserve(all.size());
    // The block's entries go to their rows; the others fill the rest in
    // their order, stepping over the block.
    const auto block_start = all.begin() + to;
    auto block = block_start;
    auto other = all.begin();
    auto next = rows.begin();
    for (int i = 0; i < static_cast<int>(all.size()); ++i) {
        if (next != rows.end() && *next == i) {
            back.push_back(std::move(*block++));
            ++next;
        } else {
            if (other == block_start)
                other += static_cast<std::ptrdiff_t>(rows.size());
            back.push_back(std::move(*other++));
        }
    }
    items.insert(0, std::move(back));
}

void drop_rows(TForm1& form, const std::vector<int>& rows, int current, int gap)
{
    const int count = form.items.count();
    // The rows come from the drag's start: nothing that no longer fits.
    if (rows.empty() || rows.front() < 0 || rows.back() >= count || gap < 0 || gap > count
        || !std::is_sorted(rows.begin(), rows.end())
        || std::adjacent_find(rows.begin(), rows.end()) != rows.end()
        || !std::binary_search(rows.begin(), rows.end(), current))
        return;
    const int n = static_cast<int>(rows.size());
    // Turns the gap into an index among the entries left by taking off the dragged rows above it:
    // rows 1 and 3 dropped into gap 4 give 4 - 2 = 2.
    const int to = gap - static_cast<int>(std::lower_bound(rows.begin(), rows.end(), gap) - rows.begin());
    const bool neighbours = rows.back() - rows.front() == n - 1;
    // Rows 2 and 3 dropped into gap 2, 3 or 4 give `to` 2 each time, which is where they are. Rows
    // with gaps between them change in any case, as they close up.
    if (neighbours && to == rows.front())
        return;
    gather_rows(form.items, rows, to);
    // The current row keeps its place within the block: of rows 1 and 3 with `to` 2, current 3 is
    // the second and lands on 3.
    const int at = to + static_cast<int>(std::lower_bound(rows.begin(), rows.end(), current) - rows.begin());
    form.history->rows_relocated(rows, to, current);
    std::vector<int> block(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k)
        block[static_cast<size_t>(k)] = to + k;
    form.lb_list->setSelection(std::move(block), at);
    form.lb_list->Invalidate();
}

std::vector<int> rows_with(const TForm1& form, int index)
{
    // A command on a row outside the selection leaves the selected rows alone.
    if (form.lb_list->IsSelected(index))
        return form.lb_list->Selection();
    return {index};
}

namespace {

// One step for the settings changed: a step of its own for a single row.
void record_settings(TForm1& form, std::vector<std::pair<int, EntrySettings>> before, const QString& name)
{
    if (before.size() == 1) {
        form.history->settings_changed(before.front().first, before.front().second, name);
        return;
    }
    form.history->settings_changed(std::move(before), name);
    form.lb_list->Invalidate();
}

} // namespace

void step_setting_of_rows(TForm1& form, int index, RowTarget target)
{
    // A clicked row that does not show the setting stops the command, even if other selected rows
    // show it.
    if (!mode_shows(form.item_at(index).mode, target))
        return;
    std::vector<std::pair<int, EntrySettings>> before;
    for (int r : rows_with(form, index)) {
        TTextItem& entry = form.item_at(r);
        if (!mode_shows(entry.mode, target))
            continue;
        // Noted before the change, for undo. Each row steps on from its own value, so rows that
        // differ are not made alike.
        before.emplace_back(r, EntrySettings::of(entry));
        advance_setting(entry, target);
        form.invalidate_item(r);
    }
    record_settings(form, std::move(before), setting_step_name(target));
}

void set_mode_of_rows(TForm1& form, int index, int position)
{
    std::vector<std::pair<int, EntrySettings>> before;
    for (int r : rows_with(form, index)) {
        TTextItem& entry = form.item_at(r);
        // Rows already in this mode are recorded too, so the step covers the whole set.
        before.emplace_back(r, EntrySettings::of(entry));
        entry.mode = mode_for_position(position);
        entry.inverse = inverse_for_position(position);
        form.invalidate_item(r);
    }
    record_settings(form, std::move(before), QCoreApplication::translate("TForm1", "Mode", "undo step"));
}

} // namespace zelta
