#include "app/recordwatch.h"

#include "signs/signrecord.h"
#include "signs/signs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zelta {

namespace {

// The folder itself, or the nearest one above it that exists: a folder
// made later (the first record) then shows up as a change of its parent.
QString watchable(const QString& folder)
{
    QDir dir(folder);
    while (!dir.exists() && !dir.isRoot())
        if (!dir.cdUp())
            break;
    return dir.exists() ? dir.absolutePath() : QString();
}

} // namespace

RecordWatch::RecordWatch(QObject* parent) : QObject(parent)
{
    settle_.setSingleShot(true);
    settle_.setInterval(50);
    connect(&settle_, &QTimer::timeout, this, [this] {
        watch(); // a folder may have come or gone
        emit changed();
    });
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_, qOverload<>(&QTimer::start));
    connect(&watcher_, &QFileSystemWatcher::fileChanged, &settle_, qOverload<>(&QTimer::start));
    watch();
}

void RecordWatch::watch()
{
    QStringList folders;
    for (const SignPlace place : {SignPlace::User, SignPlace::Machine}) {
        folders << watchable(QFile::decodeName(sign_record_folder(place)));
        folders << watchable(QFileInfo(QFile::decodeName(signs_file_path(place))).path());
    }
    folders.removeAll(QString());
    folders.removeDuplicates();
    const QStringList watched = watcher_.directories();
    for (const QString& f : watched)
        if (!folders.contains(f))
            watcher_.removePath(f);
    for (const QString& f : folders)
        if (!watched.contains(f))
            watcher_.addPath(f);
}

} // namespace zelta
