#pragma once
// File > Recover Unsaved Playlist...: the drafts of windows that ended
// (app/drafts.h) offered back.
class QAction;
class QMenu;
class TForm1;

namespace zelta {

// The item is enabled while drafts of ended windows exist; looked at once
// the window has first painted (reading the drafts' folder waits until
// then) and whenever the menu opens.
void keep_recover_enabled(QMenu* menu, QAction* item, TForm1& form);

// Lists the drafts (RecoverDialog, through the UI seam). The one opened
// replaces the playlist as one undoable step, as Open does, with the file
// name it belongs to, so that Save writes there; from then on it is this
// window's draft. A draft that cannot be read throws zelta::Exception with
// the reason and changes nothing.
void recover_unsaved_playlist(TForm1& form);

} // namespace zelta
