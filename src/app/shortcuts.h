#pragma once
// The window's keys: the desktop's standard keys where it has them, shown
// in the menus, and the toolbar's tooltips that name them. The menus,
// their mnemonics and the list's own keys stay as they are.
class QAction;
class TForm1;

namespace zelta {

// Sets the keys of the File and Edit menus, mirrors them (for display
// only) in the list's context menu, names each toolbar button's command and
// key in its tooltip, and adds the Send key (Ctrl+Return) to the window.
// Returns the Send action: it does something only while Send is enabled.
QAction* install_shortcuts(TForm1& form);

} // namespace zelta
