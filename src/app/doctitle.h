#pragma once
// The window's title names the playlist it holds: "week.zvl – ZELTA Control
// - [KD]", "Untitled" without a file, with Qt's modified mark ([*]) while
// the playlist differs from what was last opened or saved. Undoing back to
// that state takes the mark away again (the undo stack's clean state).
#include <QByteArray>
#include <QObject>
#include <QString>

class TForm1;

namespace zelta {

// The caption every title ends with, as it always was.
inline constexpr char kWindowCaption[] = "ZELTA Control - [KD]";

// The title for a playlist file (its exact bytes; empty: untitled), with
// the [*] placeholder after the name. A "[*]" inside the name is escaped,
// so that the name shows as it is.
QString document_title(const QByteArray& file_name);

class DocumentTitle : public QObject {
    Q_OBJECT
public:
    explicit DocumentTitle(TForm1& form);

    // The playlist is what its file holds now (opened, saved, or a new
    // empty one): the mark goes until the next change.
    void matches_file();
    // The file name may have changed.
    void refresh();

private:
    TForm1& form_;
};

} // namespace zelta
