#pragma once
// The keys that act on the list's selected row, each doing what the mouse
// does on a row. Delete (the Delete item command) and the list's own moves
// (arrows, Page Up/Down, Home, End) are not among them.
#include <Qt>

namespace zelta {

enum class RowKey {
    None,
    EditText,     // F2: the in-place editor, as a double click into the text
    ModeMenu,     // M, Alt+Down: the mode menu at the row's icon
    ContextMenu,  // Menu, Shift+F10: the list's context menu at the row
    Speed,        // S: steps speed, as a click on its label
    Duration,     // D: steps duration
    Blink,        // B: toggles blink
};

RowKey row_key(int key, Qt::KeyboardModifiers modifiers);

} // namespace zelta
