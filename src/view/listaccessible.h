#pragma once
// What screen readers see of the painted widgets: the list as a list whose
// items are its rows, each named in words, and the mode menu as a popup menu
// of fourteen named cells. The widgets report their changes here.
class VirtualListBox;

namespace zelta {
class ModeMenu;
}

namespace zelta::a11y {

// Lets Qt's accessibility ask here for the list and the mode menu; once is
// enough, more calls do nothing.
void install();

// The selection moved from row `from` to row `to` (either -1): the rows'
// selected states change, and `to` takes the focus when the list has it.
void selection_moved(VirtualListBox* list, int from, int to);
// The selection changed from `was` rows: while it holds several rows (or
// did), their selected states change and the list says how many rows are
// selected ("3 rows selected").
void selection_counted(VirtualListBox* list, int was);
// The list took the keyboard focus: its selected row is the focus.
void focus_entered(VirtualListBox* list);
// Rows first..last were painted: those whose words changed since a screen
// reader last heard them are announced anew.
void rows_painted(VirtualListBox* list, int first, int last);

// The mode menu's highlighted cell moved to `position` (-1 for none).
void highlight_moved(ModeMenu* menu, int position);

} // namespace zelta::a11y
