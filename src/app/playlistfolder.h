#pragma once
// The folder of the playlist last opened or saved, kept in the program's
// settings: the file choosers start there rather than in the working
// folder, also after a restart.
#include <QByteArray>
#include <QString>

namespace zelta {

// Empty before any playlist was opened or saved.
QString playlist_folder();

// `file` (absolute) was opened or saved: its folder is the one to start in.
// An empty `file` forgets the folder.
void remember_playlist_folder(const QByteArray& file);

// What a chooser is offered: `own` (the path last chosen in it) while it
// lies in the remembered folder, else that folder; `own` when none is kept.
QString chooser_start(const QString& own);

} // namespace zelta
