// Saves that are stopped or fail at each of their steps, and the files
// they leave: the old content, the new one, or a file that says it was
// left incomplete and names where the new content is.
#include "files/fileio.h"
#include "files/playlistfile.h"
#include "model/errors.h"

#include "entries.h"
#include "unprivileged.h"
#include "filebytes.h"
#include "workedexample.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <tuple>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

using zelta::SaveStep;

namespace {

// The new playlist: large enough that its copy takes several pieces.
Playlist new_playlist()
{
    Playlist p;
    for (int i = 0; i < 3000; ++i)
        p.append(make_entry(i % 7, "new entry " + std::to_string(i) + std::string(40, 'n'), 1, 2, true, i % 2));
    return p;
}

// What a save of the playlist into a file holding old_bytes gives.
std::string saved_bytes(const std::string& old_bytes, const Playlist& playlist = new_playlist())
{
    QTemporaryDir dir;
    const QString file = dir.filePath("plain.zvl");
    write_bytes(file, old_bytes);
    zelta::write_playlist_file(QFile::encodeName(file), playlist);
    return read_bytes(file);
}

// Hidden temporary files in a folder.
QStringList leftovers(const QString& folder)
{
    return QDir(folder).entryList({".zelta-save-*"}, QDir::Files | QDir::Hidden);
}

// How a save is made to go in place.
enum class Way { HardLinks, FolderRefuses, StickyFolder };

struct Scene {
    QTemporaryDir dir;
    QString file, other_name, state;

    explicit Scene(Way way)
    {
        file = dir.filePath("week.zvl");
        write_bytes(file, "; mine\r\n" + kWorkedExample);
        if (way == Way::HardLinks) {
            other_name = dir.filePath("shared.zvl");
            QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(other_name).constData()), 0);
        }
        state = dir.filePath("state");
        qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    }

    // Where the temporary file is made.
    QString temp_folder(Way way) const
    {
        return way == Way::FolderRefuses ? state + "/zelta-control/saves" : dir.path();
    }
};

// The fault that sends a save of this way in place, the rest passed to then.
std::function<int(SaveStep)> way_fault(Way way, std::function<int(SaveStep)> then)
{
    return [way, then, first = true](SaveStep s) mutable {
        if (way == Way::FolderRefuses && s == SaveStep::CreateTemp && first) {
            first = false;
            return EACCES;
        }
        if (way == Way::StickyFolder && s == SaveStep::Rename)
            return EPERM;
        return then ? then(s) : 0;
    };
}

// What reading the file gives: "old", "new", or "incomplete" when it
// reports an interrupted save whose named file holds the new content.
QString reading_of(const QString& file, const std::string& old_bytes, const std::string& new_content)
{
    const std::string bytes = read_bytes(file);
    try {
        Playlist p;
        zelta::read_playlist_file(QFile::encodeName(file), p);
    } catch (const zelta::EIncompleteFile& e) {
        const QString m = QString::fromStdString(e.message());
        const QString prefix = file + " was left incomplete by an interrupted save; its complete new content is in ";
        if (!m.startsWith(prefix))
            return "bad message: " + m;
        const QString complete = m.mid(prefix.size());
        return read_bytes(complete) == new_content ? "incomplete" : "named file differs: " + complete;
    } catch (const zelta::Exception& e) {
        return "error: " + QString::fromStdString(e.message());
    }
    if (bytes == old_bytes)
        return "old";
    // The new content, or the new content with line ends after it while the file is cut.
    if (bytes.starts_with(new_content) && bytes.find_first_not_of('\n', new_content.size()) == std::string::npos)
        return "new";
    return "torn";
}

// Whether the unprivileged user can reach a folder at all: where a parent
// folder is closed to it (a chroot made in a private temporary folder), a
// test of what it may write has nothing to test.
bool unprivileged_reaches(const QString& folder)
{
    return run_unprivileged([&] {
        return QString::number(::access(QFile::encodeName(folder).constData(), X_OK));
    }) == QStringLiteral("0");
}

} // namespace

Q_DECLARE_METATYPE(Way)
Q_DECLARE_METATYPE(SaveStep)

class TestSafeSave : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        zelta::set_save_fault({});
        qunsetenv("XDG_STATE_HOME");
    }

    // A kill before each step (and each piece of the copy): the child
    // process ends there, without any clean-up, and the file reads as the
    // old or the new playlist or as incomplete, never torn.
    void killed_at_each_step_data()
    {
        QTest::addColumn<Way>("way");
        QTest::newRow("hard links") << Way::HardLinks;
        QTest::newRow("folder refuses new files") << Way::FolderRefuses;
        QTest::newRow("sticky folder") << Way::StickyFolder;
    }
    void killed_at_each_step()
    {
        QFETCH(Way, way);
        const std::string new_content = saved_bytes("; mine\r\n" + kWorkedExample);
        QStringList seen;
        for (int kill_at = 1;; ++kill_at) {
            Scene scene(way);
            const std::string old_bytes = read_bytes(scene.file);
            const pid_t child = ::fork();
            QVERIFY(child >= 0);
            if (child == 0) {
                int calls = 0;
                zelta::set_save_fault(way_fault(way, [&](SaveStep) {
                    if (++calls == kill_at)
                        ::_exit(0);
                    return 0;
                }));
                try {
                    zelta::write_playlist_file(QFile::encodeName(scene.file), new_playlist());
                } catch (...) {
                    ::_exit(2);
                }
                ::_exit(3); // not killed: the save is complete
            }
            int status = 0;
            QCOMPARE(::waitpid(child, &status, 0), child);
            QVERIFY(WIFEXITED(status));
            QVERIFY2(WEXITSTATUS(status) != 2, "the save failed");
            const QString reading = reading_of(scene.file, old_bytes, new_content);
            QVERIFY2(reading == "old" || reading == "new" || reading == "incomplete",
                     qPrintable(QString("killed at call %1: %2").arg(kill_at).arg(reading)));
            if (!scene.other_name.isEmpty())
                QCOMPARE(read_bytes(scene.other_name), read_bytes(scene.file));
            if (seen.isEmpty() || seen.last() != reading)
                seen << reading;
            if (WEXITSTATUS(status) == 3) {
                QCOMPARE(read_bytes(scene.file), new_content);
                QVERIFY(leftovers(scene.temp_folder(way)).isEmpty());
                break;
            }
            QVERIFY(kill_at < 1000);
        }
        QCOMPARE(seen, (QStringList{"old", "incomplete", "new"}));
    }

    // A step that fails: before the file is touched, the old file and no
    // temporary file; after, the file reports itself incomplete and the
    // message names the kept temporary file.
    void failed_at_each_step_data()
    {
        QTest::addColumn<Way>("way");
        QTest::addColumn<SaveStep>("step");
        QTest::addColumn<QString>("reading"); // of the file afterwards
        const std::tuple<SaveStep, const char*, const char*> steps[] = {
            {SaveStep::WriteTemp, "WriteTemp", "old"},     {SaveStep::SyncTemp, "SyncTemp", "old"},
            {SaveStep::OpenInPlace, "OpenInPlace", "old"}, {SaveStep::TakeRoom, "TakeRoom", "old"},
            {SaveStep::WriteMarker, "WriteMarker", "old"}, {SaveStep::CopyBody, "CopyBody", "incomplete"},
            {SaveStep::WriteHead, "WriteHead", "incomplete"},
            // Written whole but not known to be on the disk: still a failure.
            {SaveStep::Truncate, "Truncate", "new"}};
        for (const auto& [way, way_name] : {std::pair(Way::HardLinks, "hard links"),
                                            std::pair(Way::FolderRefuses, "folder refuses"),
                                            std::pair(Way::StickyFolder, "sticky")})
            for (const auto& [step, name, reading] : steps)
                QTest::addRow("%s, %s", way_name, name) << way << step << QString(reading);
    }
    void failed_at_each_step()
    {
        QFETCH(Way, way);
        QFETCH(SaveStep, step);
        QFETCH(QString, reading);
        Scene scene(way);
        const std::string old_bytes = read_bytes(scene.file);
        const std::string new_content = saved_bytes(old_bytes);
        zelta::set_save_fault(way_fault(way, [step](SaveStep s) { return s == step ? EIO : 0; }));
        QString message;
        try {
            zelta::write_playlist_file(QFile::encodeName(scene.file), new_playlist());
        } catch (const zelta::EIniFileException& e) {
            message = QString::fromStdString(e.message());
        }
        zelta::set_save_fault({});
        QCOMPARE(reading_of(scene.file, old_bytes, new_content), reading);
        const QString failure = "Unable to write to " + scene.file + "\nInput/output error";
        const QStringList left = leftovers(scene.temp_folder(way));
        if (reading == "old") {
            // The file was not touched: nothing left behind.
            QCOMPARE(message, failure);
            QCOMPARE(left, QStringList());
            return;
        }
        QCOMPARE(left.size(), 1);
        const QString temp = scene.temp_folder(way) + "/" + left.first();
        QCOMPARE(message, failure + "; its complete new content is in " + temp);
        QCOMPARE(read_bytes(temp), new_content);
        if (reading == "incomplete") {
            // Saving again would keep the torn lines: refused as well.
            QVERIFY_THROWS_EXCEPTION(zelta::EIncompleteFile,
                                     zelta::write_playlist_file(QFile::encodeName(scene.file), new_playlist()));
        }
    }

    // The marker names its file however odd the folder's name.
    void marker_names_odd_folders()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("a%41 b\r\nc");
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + "/week.zvl";
        write_bytes(file, kWorkedExample);
        QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(dir.filePath("other.zvl")).constData()) == 0);
        zelta::set_save_fault([](SaveStep s) { return s == SaveStep::WriteHead ? EIO : 0; });
        // Saved by a relative name: the marker still names the full path.
        const QString was = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder));
        QVERIFY_THROWS_EXCEPTION(zelta::EIniFileException,
                                 zelta::write_playlist_file("week.zvl", new_playlist()));
        QVERIFY(QDir::setCurrent(was));
        zelta::set_save_fault({});
        // Read through its other name, in another folder.
        const QString other = dir.filePath("other.zvl");
        QCOMPARE(reading_of(other, "", saved_bytes(kWorkedExample)), QStringLiteral("incomplete"));
        const QStringList left = leftovers(folder);
        QCOMPARE(left.size(), 1);
        QVERIFY(QFile::remove(folder + "/" + left.first()));
        try {
            Playlist p;
            zelta::read_playlist_file(QFile::encodeName(other), p);
            QFAIL("no error");
        } catch (const zelta::EIncompleteFile& e) {
            QCOMPARE(QString::fromStdString(e.message()),
                     other + " was left incomplete by an interrupted save; its new content was in " + folder + "/"
                         + left.first() + ", which is gone");
        }
    }

    // For real, without injected faults: a file that this user may write in
    // a folder that it may not write, or in a sticky folder as another
    // user's file. Root runs the save as the user nobody.
    void saved_in_place_where_the_folder_refuses_data()
    {
        QTest::addColumn<bool>("sticky");
        QTest::newRow("folder without write permission") << false;
        QTest::newRow("sticky folder, another user's file") << true;
    }
    void saved_in_place_where_the_folder_refuses()
    {
        QFETCH(bool, sticky);
        if (::geteuid() != 0 && sticky)
            QSKIP("only root can make a file of another user");
        QTemporaryDir dir;
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777))); // everyone may enter
        if (!unprivileged_reaches(dir.path()))
            QSKIP("the unprivileged user cannot reach the temporary folder");
        const QString folder = dir.filePath("shared");
        QVERIFY(QDir().mkdir(folder));
        const QString file = folder + "/week.zvl";
        write_bytes(file, kWorkedExample);
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0666), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), sticky ? 01777 : 0555), 0);
        const QString state = dir.filePath("state");
        QVERIFY(QDir().mkdir(state));
        QCOMPARE(::chmod(QFile::encodeName(state).constData(), 0777), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(4);
            qputenv("XDG_STATE_HOME", QFile::encodeName(state));
            try {
                zelta::write_playlist_file(QFile::encodeName(file), new_playlist());
            } catch (const zelta::Exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                ::_exit(1);
            }
            ::_exit(0);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(read_bytes(file), saved_bytes(kWorkedExample));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(file).constData(), &st), 0);
        QCOMPARE(int(st.st_uid), int(::geteuid())); // still the same file, its owner's
        QCOMPARE(leftovers(folder), QStringList());
        QCOMPARE(leftovers(state + "/zelta-control/saves"), QStringList());
    }

    // A state folder whose path, escaped, is too long for the marker: the
    // new content waits where the marker can name it in full, and a save
    // killed after the marker is reported with that file.
    void long_state_folder_killed_after_the_marker()
    {
        Scene scene(Way::FolderRefuses);
        QString state = scene.dir.filePath("state");
        for (int i = 0; i < 12; ++i)
            state += u'/' + QString(250, QChar(1)); // 3 bytes each in the marker
        QVERIFY(QDir().mkpath(state));
        qputenv("XDG_STATE_HOME", QFile::encodeName(state));
        const QString tmp = scene.dir.filePath("tmp");
        QVERIFY(QDir().mkdir(tmp));
        qputenv("TMPDIR", QFile::encodeName(tmp));
        const std::string old_bytes = read_bytes(scene.file);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            zelta::set_save_fault(way_fault(Way::FolderRefuses, [](SaveStep s) {
                if (s == SaveStep::CopyBody)
                    ::_exit(0);
                return 0;
            }));
            try {
                zelta::write_playlist_file(QFile::encodeName(scene.file), new_playlist());
            } catch (...) {
                ::_exit(2);
            }
            ::_exit(3);
        }
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        qunsetenv("TMPDIR");
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        QCOMPARE(reading_of(scene.file, old_bytes, saved_bytes(old_bytes)), QStringLiteral("incomplete"));
        const QString saves = tmp + "/zelta-control-saves-" + QString::number(::geteuid());
        QCOMPARE(leftovers(saves).size(), 1);
        QCOMPARE(QFileInfo(saves).permissions() & 0x0077, QFileDevice::Permissions());
    }

    // A user without a home folder (a service, a cron job) saving its file
    // in a folder it may not write: the new content waits in a private
    // folder under $TMPDIR; where no folder can be made, the message names
    // each one tried and why, and the file stays as it was.
    void saved_in_place_without_a_home_data()
    {
        QTest::addColumn<bool>("nowhere");
        QTest::newRow("private folder under TMPDIR") << false;
        QTest::newRow("no folder can be made") << true;
    }
    void saved_in_place_without_a_home()
    {
        QFETCH(bool, nowhere);
        if (nowhere && ::geteuid() != 0)
            QSKIP("only root can make /var/tmp read-only for one process");
        QTemporaryDir dir;
        QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::Permissions(0x7777))); // everyone may enter
        if (!unprivileged_reaches(dir.path()))
            QSKIP("the unprivileged user cannot reach the temporary folder");
        const QString folder = dir.filePath("shared");
        QVERIFY(QDir().mkdir(folder));
        const QString file = folder + "/week.zvl";
        write_bytes(file, kWorkedExample);
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0666), 0);
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
        const QString tmp = nowhere ? folder : dir.filePath("tmp");
        QVERIFY(nowhere || QDir().mkdir(tmp));
        QCOMPARE(::chmod(QFile::encodeName(tmp).constData(), nowhere ? 0555 : 01777), 0);
        const QString own = "/zelta-control-saves-" + QString::number(unprivileged_uid());
        const QString message = run_unprivileged([&]() -> QString {
            qunsetenv("XDG_STATE_HOME");
            qunsetenv("XDG_RUNTIME_DIR");
            qputenv("HOME", "/nonexistent");
            qputenv("TMPDIR", QFile::encodeName(tmp));
            try {
                zelta::write_playlist_file(QFile::encodeName(file), new_playlist());
            } catch (const zelta::Exception& e) {
                return QString::fromStdString(e.message());
            }
            return QString();
        }, [&] {
            // Before the rights are dropped: /var/tmp read-only for this process alone.
            return !nowhere
                || (::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                    && ::mount("tmpfs", "/var/tmp", "tmpfs", MS_RDONLY, "size=64k") == 0);
        });
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        if (!nowhere) {
            QCOMPARE(message, QString());
            QCOMPARE(read_bytes(file), saved_bytes(kWorkedExample));
            QCOMPARE(leftovers(tmp + own), QStringList());
            QCOMPARE(QFileInfo(tmp + own).permissions() & 0x0077, QFileDevice::Permissions());
            QCOMPARE(QFileInfo(tmp + own).ownerId(), unprivileged_uid());
            return;
        }
        QCOMPARE(message, "Unable to write to " + file
                              + "\nNo folder can hold its new content while it is copied in: "
                                "/nonexistent/.local/state/zelta-control/saves: No such file or directory; "
                              + tmp + own + ": Permission denied; /var/tmp" + own + ": Read-only file system");
        QCOMPARE(read_bytes(file), kWorkedExample);
        QCOMPARE(leftovers(folder), QStringList());
    }

    // A small full filesystem: the save fails before the file changes and
    // leaves nothing behind, whichever write runs out of room.
    void leftovers_on_a_full_filesystem_data()
    {
        QTest::addColumn<bool>("hard_link");
        QTest::addColumn<bool>("room_for_temp"); // but not for the copy into the file
        QTest::newRow("one name, no room for the new content") << false << false;
        QTest::newRow("hard links, no room for the new content") << true << false;
        QTest::newRow("hard links, room for it but not for the copy") << true << true;
    }
    void leftovers_on_a_full_filesystem()
    {
        QFETCH(bool, hard_link);
        QFETCH(bool, room_for_temp);
        if (::geteuid() != 0)
            QSKIP("mounting a small tmpfs needs root");
        QTemporaryDir dir;
        const QByteArray mount_point = QFile::encodeName(dir.path());
        if (::mount("tmpfs", mount_point.constData(), "tmpfs", 0, "size=2m") != 0)
            QSKIP(qPrintable(QString("cannot mount a tmpfs here: %1").arg(std::strerror(errno))));
        struct Unmount {
            QByteArray at;
            ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
        } unmount{mount_point};
        // The old file (100 KiB), then a filler that leaves room for half the
        // new content, or for all of it and half of what the file grows by.
        const QString file = dir.filePath("week.zvl");
        const std::string old_bytes = "; mine\r\n" + kWorkedExample + std::string(100 * 1024, ';') + "\r\n";
        Playlist p; // about 270 KiB more
        for (int i = 0; i < 2700; ++i)
            p.append(make_entry(1, std::string(40, 'n')));
        const std::size_t size = saved_bytes(old_bytes, p).size();
        write_bytes(file, old_bytes);
        if (hard_link)
            QCOMPARE(::link(mount_point.constData() + QByteArray("/week.zvl"), mount_point + "/b.zvl"), 0);
        struct statvfs fs;
        QCOMPARE(::statvfs(mount_point.constData(), &fs), 0);
        const std::size_t room = room_for_temp ? size + (size - old_bytes.size()) / 2 : size / 2;
        write_bytes(dir.filePath("filler"), std::string(fs.f_bavail * fs.f_bsize - room, 'x'));
        int steps = 0;
        zelta::set_save_fault([&](SaveStep s) {
            steps = std::max(steps, int(s));
            return 0;
        });
        try {
            zelta::write_playlist_file(QFile::encodeName(file), p);
            QFAIL("the save had room");
        } catch (const zelta::EIniFileException& e) {
            QCOMPARE(QString::fromStdString(e.message()), "Unable to write to " + file + "\nNo space left on device");
        }
        QCOMPARE(read_bytes(file), old_bytes);
        QCOMPARE(leftovers(dir.path()), QStringList());
        // Where it ran out of room.
        QCOMPARE(steps, int(room_for_temp ? SaveStep::TakeRoom : SaveStep::WriteTemp));
    }
};

QTEST_GUILESS_MAIN(TestSafeSave)
#include "test_safesave.moc"
