#pragma once
// File > Open Recent: the last playlists opened or saved, newest first, the
// file's name shown and its folder in the tooltip; one that is gone shows
// greyed. Kept with QSettings under the program's own name, as the exact
// bytes of each path. Each is also handed to the desktop's recent
// documents (recently-used.xbel, through GLib's GBookmarkFile), which the
// file dialogs and launchers of GNOME and KDE show.
#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>

class QAction;
class QMenu;

namespace zelta {

class RecentFiles : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxFiles = 10;

    // The submenu goes into `file_menu` before `before`; an entry chosen
    // is opened through `open`.
    RecentFiles(QMenu* file_menu, QAction* before, std::function<void(const QByteArray&)> open);

    QMenu* menu = nullptr; // "Open Recent"
    QAction* clear_action = nullptr;

    // A playlist opened or saved under `path` (absolute): it goes first.
    void add(const QByteArray& path);
    // The list, newest first.
    QList<QByteArray> paths() const;
    void clear();

private:
    void rebuild();
    void store(const QList<QByteArray>& paths);
    std::function<void(const QByteArray&)> open_;
};

// Adds `path` to the desktop's recent documents; returns an error message
// ("" on success).
QString add_to_desktop_recent(const QByteArray& path);

} // namespace zelta
