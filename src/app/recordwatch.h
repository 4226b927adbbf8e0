#pragma once
// Every sender writes the sign's record (the window, zeltactl, the
// service, the bridge), so a window that shows what the signs do watches
// the record folders and the signs' config folders, and reads again when
// one changes: no polling. A folder that does not exist yet is watched
// through the nearest folder above it that does. A burst of changes (a
// record and its lock) comes as one changed().
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>

namespace zelta {

class RecordWatch : public QObject {
    Q_OBJECT
public:
    explicit RecordWatch(QObject* parent = nullptr);

    // Looks again for the folders (also done at each change).
    void watch();

signals:
    void changed();

private:
    QFileSystemWatcher watcher_;
    QTimer settle_;
};

} // namespace zelta
