// The lock that programs and threads take turns on.
#include "files/filelock.h"

#include "unprivileged.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using zelta::FileLock;
using namespace std::chrono_literals;

namespace {

// A child process that takes the lock, says so on a pipe, and holds it
// until killed. Returns its pid.
pid_t hold_in_child(const QByteArray& file)
{
    // The test's threads are gone by now; the child uses little more than
    // open and flock.
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        FileLock held = FileLock::try_lock(file);
        const char c = held ? 'y' : 'n';
        (void)!::write(ready[1], &c, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    (void)!::read(ready[0], &c, 1);
    ::close(ready[0]);
    if (c != 'y') {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    return pid;
}

} // namespace

class TestFileLock : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QByteArray path(const char* name) const { return QFile::encodeName(dir.filePath(name)); }

private slots:
    void beside_names_a_hidden_file()
    {
        QCOMPARE(zelta::beside_lock_file("/a/b/signs.ini"), QByteArray("/a/b/.signs.ini.lock"));
        QCOMPARE(zelta::beside_lock_file("signs.ini"), QByteArray(".signs.ini.lock"));
    }

    // Two locks of one program exclude each other as two programs' do; a
    // released lock can be taken again, and a moved one stays held.
    void threads_take_turns()
    {
        const QByteArray file = path("turns.lock");
        FileLock first = FileLock::try_lock(file, "/shown/signs.ini");
        QVERIFY(first.locked());
        FileLock second = FileLock::try_lock(file, "/shown/signs.ini");
        QCOMPARE(second.status(), FileLock::Status::Held);
        QCOMPARE(QByteArray::fromStdString(second.error()), QByteArray("/shown/signs.ini is locked by another program"));

        FileLock moved = std::move(first);
        QVERIFY(!FileLock::try_lock(file));
        moved.unlock();
        QVERIFY(FileLock::try_lock(file).locked());
    }

    // Threads that each add one to a number in a file, under the lock: no
    // addition is lost.
    void no_update_lost_between_threads()
    {
        const QByteArray lock_file = path("count.lock");
        const std::string count_file = path("count").toStdString();
        std::ofstream(count_file) << 0;
        std::vector<std::thread> threads;
        std::atomic<int> failures = 0;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 40; ++i) {
                    FileLock held = FileLock::lock(lock_file, 10s);
                    if (!held) {
                        ++failures;
                        continue;
                    }
                    int n = 0;
                    std::ifstream(count_file) >> n;
                    std::this_thread::yield();
                    std::ofstream(count_file) << n + 1;
                }
            });
        for (std::thread& t : threads)
            t.join();
        QCOMPARE(failures.load(), 0);
        int n = 0;
        std::ifstream(count_file) >> n;
        QCOMPARE(n, 8 * 40);
    }

    // Another program's lock: try says held at once, a wait ends at its
    // bound, and the lock is free once that program is killed.
    void another_program()
    {
        const QByteArray file = path("program.lock");
        const pid_t child = hold_in_child(file);
        QVERIFY(child > 0);
        // Killed however the test ends, so that no holder outlives it.
        struct Reap {
            pid_t pid;
            void end()
            {
                if (pid > 0 && ::kill(pid, SIGKILL) == 0)
                    ::waitpid(pid, nullptr, 0);
                pid = -1;
            }
            ~Reap() { end(); }
        } reap{child};
        QCOMPARE(FileLock::try_lock(file).status(), FileLock::Status::Held);

        const auto start = std::chrono::steady_clock::now();
        const FileLock waited = FileLock::lock(file, 300ms);
        const auto took = std::chrono::steady_clock::now() - start;
        QCOMPARE(waited.status(), FileLock::Status::Held);
        QCOMPARE(waited.error_code(), EWOULDBLOCK);
        QVERIFY(took >= 300ms);
        QVERIFY2(took < 5s, "the wait kept past its bound");

        reap.end();
        QVERIFY(FileLock::try_lock(file).locked());
    }

    // A wait ends as soon as the holder lets go, or when the caller stops it.
    void wait_ends_on_release_or_stop()
    {
        const QByteArray file = path("release.lock");
        FileLock held = FileLock::try_lock(file);
        QVERIFY(held);
        std::thread releaser([&] {
            std::this_thread::sleep_for(100ms);
            held.unlock();
        });
        const auto start = std::chrono::steady_clock::now();
        const FileLock next = FileLock::lock(file, 20s);
        releaser.join();
        QVERIFY(next.locked());
        QVERIFY(std::chrono::steady_clock::now() - start < 10s);

        std::atomic<bool> stop = false;
        std::thread stopper([&] {
            std::this_thread::sleep_for(50ms);
            stop = true;
        });
        const FileLock stopped = FileLock::lock(file, 20s, {}, [&] { return stop.load(); });
        stopper.join();
        QCOMPARE(stopped.status(), FileLock::Status::Stopped);
    }

    // The folder is made when missing; where the lock file cannot be, the
    // reason is given.
    void lock_file_places_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("error"); // empty: locked

        QTest::newRow("missing folders") << QByteArray("new/deeper/x.lock") << QByteArray();
        QTest::newRow("folder is a file") << QByteArray("plain/x.lock") << QByteArray("Not a directory");
        QTest::newRow("lock file is a folder") << QByteArray("folder") << QByteArray("Is a directory");
        QTest::newRow("lock file is a FIFO") << QByteArray("fifo") << QByteArray("its lock file is not a regular file");
        QTest::newRow("lock file is a link") << QByteArray("link") << QByteArray("Too many levels of symbolic links");
        QTest::newRow("empty name") << QByteArray() << QByteArray("No such file or directory");
    }
    void lock_file_places()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, error);
        std::ofstream(path("plain").toStdString()) << "x";
        ::mkdir(path("folder").constData(), 0700);
        ::mkfifo(path("fifo").constData(), 0600);
        (void)!::symlink("plain", path("link").constData());

        const QByteArray file = name.isEmpty() ? QByteArray() : path(name.constData());
        const FileLock lock = FileLock::lock(file, 50ms, "shown.ini");
        if (error.isEmpty()) {
            QVERIFY2(lock.locked(), lock.error().c_str());
            QVERIFY(QFile::exists(QFile::decodeName(file)));
        } else {
            QCOMPARE(lock.status(), FileLock::Status::Failed);
            QCOMPARE(QByteArray::fromStdString(lock.error()), "Unable to lock shown.ini: " + error);
        }
    }

    // A lock file that this user may only read still locks (the machine's
    // folder, say, that an ordinary user reads).
    void read_only_lock_file()
    {
        const QByteArray file = path("readonly.lock");
        std::ofstream(file.toStdString()) << "";
        ::chmod(file.constData(), 0444);
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        const QString result = run_unprivileged([&] {
            FileLock first = FileLock::try_lock(file);
            const FileLock second = FileLock::try_lock(file);
            return QString::fromStdString(first.error()) + (first ? "locked" : "") + (second ? "" : " held");
        });
        QCOMPARE(result, QStringLiteral("locked held"));
    }
};

QTEST_GUILESS_MAIN(TestFileLock)
#include "test_filelock.moc"
