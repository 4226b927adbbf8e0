#pragma once
// Cut, Copy, Paste and Duplicate of the selected entries, from the Edit menu,
// the list's context menu and their keys. The clipboard holds entries in
// two forms: the JSON form that zeltactl reads and writes, with every
// setting, under kEntriesMimeType, and plain text, the texts one a line.
// Each command that changes the playlist is one undo step.
#include "model/textitem.h"

#include <QObject>
#include <QtGlobal>

#include <vector>

class Playlist;
class QAction;
class QMimeData;
class TForm1;

namespace zelta {

inline constexpr char kEntriesMimeType[] = "application/x-zelta-entries+json";

// One paste takes at most this many entries, read from at most this many
// bytes of clipboard data; beyond either it pastes nothing and says why.
constexpr int kPasteEntryLimit = 10'000;
constexpr qsizetype kPasteByteLimit = qsizetype(16) << 20;

// Both forms of the entries, for the clipboard (which takes ownership).
QMimeData* entries_to_mime(const Playlist& entries);

// What a paste puts in: the entries of our own form, else one new entry
// per non-empty line of the plain text; none when the data holds neither
// (or our form is damaged and there is no text). Throws zelta::Exception
// when the data is beyond the bounds above.
std::vector<TTextItem> entries_from_mime(const QMimeData& data);

class EntryClipboard : public QObject {
    Q_OBJECT
public:
    // Adds the commands to the window's Edit menu and the list's context
    // menu, with their keys.
    explicit EntryClipboard(TForm1& form);

    QAction* Cut1 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* Paste1 = nullptr;
    QAction* Duplicate1 = nullptr;
    QAction* Cut2 = nullptr;       // the context menu's
    QAction* Copy2 = nullptr;
    QAction* Paste2 = nullptr;
    QAction* Duplicate2 = nullptr;

    // On the selected entries; an open editor is stored first.
    void cut();
    void copy();
    // After the last selected row, or at the end when none is selected;
    // what was put in is selected.
    void paste();
    void duplicate();

private:
    void insert_after_selection(std::vector<TTextItem> entries, const QString& step);

    TForm1& form_;
};

} // namespace zelta
