/*
 * Keeps one folder in the user's settings and derives from it where a file chooser starts; each
 * call opens the settings anew, so nothing is cached here.
 */
#include "app/playlistfolder.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace zelta {
namespace {

const QString kKey = QStringLiteral("files/folder");

QSettings settings() { return QSettings(QStringLiteral("zelta-control"), QStringLiteral("zelta-control")); }

} // namespace

QString playlist_folder()
{
    // Kept as bytes: a folder's name need not be valid UTF-8.
    return QFile::decodeName(settings().value(kKey).toByteArray());
}

void remember_playlist_folder(const QByteArray& file)
{
    if (file.isEmpty()) {
        settings().remove(kKey);
        return;
    }
    // The file's name is dropped: /home/u/a.txt leaves /home/u.
    const QString folder = QFileInfo(QFile::decodeName(file)).absolutePath();
    settings().setValue(kKey, QFile::encodeName(folder));
}

QString chooser_start(const QString& own)
{
    const QString folder = playlist_folder();
    if (folder.isEmpty())
        return own;
    // Compares path texts; a link to the folder counts as another folder.
    if (!own.isEmpty() && QFileInfo(own).absolutePath() == folder)
        return own;
    return folder;
}

} // namespace zelta
