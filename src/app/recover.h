#pragma once
// File > Recover Unsaved Playlist...: the drafts of windows that ended
// (app/drafts.h) offered back.
#include <QByteArray>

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
// Returns whether a draft was put into the window.
bool recover_unsaved_playlist(TForm1& form);

// The same for the draft `id` of the window's drafts folder.
void recover_draft(TForm1& form, const QByteArray& id);

// Removes the draft `id` of an ended window; throws zelta::Exception with
// the reason when another window holds it or it cannot be removed.
void discard_draft(const QByteArray& folder, const QByteArray& id);

} // namespace zelta
