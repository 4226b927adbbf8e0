#pragma once
// Edit > Fit Text to Display (also in the list's context menu) and Edit >
// Fit All Texts to Display: texts made to read right on the display
// (link/fit.h), each command one undoable step. The window only wires
// them.
#include <QKeySequence>

class QAction;
class TForm1;

namespace zelta {

// Fit Text's key, shown in both menus and named in the row's tooltip.
QKeySequence fit_text_key();

// Fits the texts of the selected entries, one step; nothing when they read
// right.
void fit_selected_texts(TForm1& form);
// Fits every entry's text as one step; nothing when all read right.
void fit_all_texts(TForm1& form);

// Gives Fit Text (the Edit menu's `edit` and the context menu's `context`)
// its key, and keeps them enabled only while a selected entry's text
// would change: at every idle turn and as a menu opens. Fit All is
// enabled as the Edit menu opens while some text would change.
void attach_fit_actions(TForm1& form, QAction* edit, QAction* context, QAction* all);

} // namespace zelta
