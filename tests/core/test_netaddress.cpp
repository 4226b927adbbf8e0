// Hosts of network ports are hosts: zeltactl send in a network namespace
// of the test's own (loopback only, with 127.0.0.2 and fe80::1 added on
// lo), where the test's own hosts file is the only name service and
// listeners of the test's own say which address got the bytes. Nothing
// leaves the namespace.
#include "zeltactl_run.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs zeltactl send against listeners in a private network namespace and compares its message,
// its exit code and the address that got the bytes with a table. The same program plays both
// parts: started with --listen it is the far end, otherwise it is the test. initTestCase writes
// the input files and probes what the machine allows, then each row starts a shell script in fresh
// namespaces, which brings up the addresses, waits for the listener, sends, and stops the
// listener. The two sides share only files in the temporary folder, so these can be read once the
// script has ended.
constexpr int kPort = 5009; // the namespace is the test's alone

volatile sig_atomic_t stop_listening = 0;

// This program run as "--listen READY ADDRESS...": listens on each address
// at kPort, creates READY once listening, and on SIGTERM prints for each
// connection the address it came in at and the bytes it brought.
int listen_main(int argc, char** argv)
{
    // Installed before READY is created, and the script signals only after it has seen READY, so
    // SIGTERM cannot end the listener before it prints. The handler only sets a flag; the loop
    // below sees it after 50 ms at the latest.
    std::signal(SIGTERM, [](int) { stop_listening = 1; });
    struct Listener {
        std::string name;
        int fd;
    };
    std::vector<Listener> listeners;
    for (int i = 3; i < argc; ++i) {
        std::string name = argv[i];
        sockaddr_storage a{};
        socklen_t len = 0;
        // A colon occurs only in the IPv6 addresses, so it chooses the family.
        if (name.find(':') == std::string::npos) {
            auto& four = reinterpret_cast<sockaddr_in&>(a);
            four.sin_family = AF_INET;
            four.sin_port = htons(kPort);
            if (inet_pton(AF_INET, name.c_str(), &four.sin_addr) != 1)
                return 2;
            len = sizeof four;
        } else {
            auto& six = reinterpret_cast<sockaddr_in6&>(a);
            six.sin6_family = AF_INET6;
            six.sin6_port = htons(kPort);
            // inet_pton takes no interface suffix, so the name is split: "fe80::1%lo" gives the
            // scope of lo and the address "fe80::1". Without a percent sign, substr(0, npos) is
            // the whole name.
            const std::size_t percent = name.find('%');
            if (percent != std::string::npos)
                six.sin6_scope_id = if_nametoindex(name.substr(percent + 1).c_str());
            if (inet_pton(AF_INET6, name.substr(0, percent).c_str(), &six.sin6_addr) != 1)
                return 2;
            len = sizeof six;
        }
        // Non-blocking, so that the accept loop in turn() ends when no connection is pending
        // instead of hanging there.
        const int fd = ::socket(a.ss_family, SOCK_STREAM | SOCK_NONBLOCK, 0);
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, 8) != 0) {
            std::fprintf(stderr, "cannot listen at %s: %s\n", name.c_str(), std::strerror(errno));
            return 2;
        }
        listeners.push_back({name, fd});
    }
    // Created only once every address listens: from here on a connection is queued by the kernel
    // even if turn() has not run yet.
    const int ready = ::open(argv[2], O_WRONLY | O_CREAT, 0600);
    if (ready < 0)
        return 2;
    ::close(ready);
    // Connections stay open until the program ends, so a descriptor is never reused and one
    // connection's count cannot run into another's.
    std::map<int, std::pair<std::string, long>> connections; // fd: where, bytes
    auto turn = [&](int timeout_ms) {
        std::vector<pollfd> p;
        for (const Listener& l : listeners)
            p.push_back({l.fd, POLLIN, 0});
        for (const auto& c : connections)
            p.push_back({c.first, POLLIN, 0});
        ::poll(p.data(), p.size(), timeout_ms);
        // Accepts before reading, so that a connection found in this turn is also read in it; the
        // last turn(0) relies on this.
        for (const Listener& l : listeners)
            for (int fd; (fd = ::accept4(l.fd, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;)
                connections[fd] = {l.name, 0};
        for (auto& c : connections) {
            char buffer[4096];
            for (ssize_t n; (n = ::read(c.first, buffer, sizeof buffer)) > 0;)
                c.second.second += n;
        }
    };
    while (!stop_listening)
        turn(50);
    // What the client wrote before it ended is here already: taken up.
    turn(0);
    for (const auto& c : connections)
        std::printf("%s %ld\n", c.second.first.c_str(), c.second.second);
    return 0;
}

} // namespace

class TestNetAddress : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString unshare, ip;
    QString playlist;
    QByteArray encoded;
    bool link_local = false;

    // If the script itself fails, exit_code stays -1, which no row expects, and err holds the
    // script's own output.
    struct Run {
        QByteArray err;
        int exit_code = -1;
        QByteArray received; // "ADDRESS BYTES" for each connection
    };

    // zeltactl send to port inside a namespace of its own.
    Run send_in_namespace(const QString& port, bool with_link_local)
    {
        // Under set -e a failed setup step ends the script, and so does kill -0 when the listener
        // died before creating READY. READY is removed first because the folder is shared by all
        // rows and an old one would end the wait too early. set +e lets a failing send be recorded
        // in status. The last wait makes the received file complete and passes on the listener's
        // exit code.
        const QString script = QStringLiteral(
            "set -e; mount --bind \"$D/hosts\" /etc/hosts; mount --bind \"$D/nsswitch.conf\" /etc/nsswitch.conf; "
            "$IP link set lo up; $IP address add 127.0.0.2/8 dev lo; %1"
            "rm -f \"$D/ready\"; \"$TEST\" --listen \"$D/ready\" 127.0.0.1 127.0.0.2 %2> \"$D/received\" & listener=$!; "
            "while [ ! -e \"$D/ready\" ]; do kill -0 $listener; sleep 0.02; done; "
            "set +e; \"$ZELTACTL\" send --json \"$D/p.json\" --port \"$PORT\" 2> \"$D/err\"; echo $? > \"$D/status\"; "
            "kill $listener; wait $listener")
                                   .arg(with_link_local ? "$IP address add fe80::1/64 dev lo; " : "",
                                        with_link_local ? "fe80::1%lo " : "");
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Paths and the port go in as environment variables, so the shell needs no escaping of
        // them.
        env.insert("D", dir.path());
        env.insert("IP", ip);
        env.insert("TEST", QCoreApplication::applicationFilePath());
        env.insert("PORT", port);
        p.setProcessEnvironment(env);
        p.start(unshare, {"--user", "--map-root-user", "--net", "--mount", "sh", "-c", script});
        Run r;
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            r.err = "the namespace script failed: " + p.readAllStandardError();
            return r;
        }
        auto read = [this](const char* name) {
            QFile f(dir.filePath(name));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        r.err = read("err");
        r.exit_code = read("status").trimmed().toInt();
        r.received = read("received");
        return r;
    }

    void write_file(const char* name, const QByteArray& bytes)
    {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(bytes), bytes.size());
    }

private slots:
    void initTestCase()
    {
        unshare = QStandardPaths::findExecutable("unshare");
        ip = QStandardPaths::findExecutable("ip", {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
        if (unshare.isEmpty() || ip.isEmpty())
            QSKIP("unshare (util-linux) or ip (iproute2) is not installed");
        // A user namespace of our own makes us root inside it, so that
        // this runs as any user where the machine allows it.
        QProcess probe;
        probe.start(unshare, {"--user", "--map-root-user", "--net", "--mount", "true"});
        if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
            QSKIP(qPrintable("this machine allows no network and mount namespace of a user's own: "
                             + QString::fromLocal8Bit(probe.readAllStandardError()).trimmed()));
        // The name ipv4 is left out and ipv6 stands for an IPv4 address, so a result that follows
        // this file shows that both were looked up as names.
        write_file("hosts", "127.0.0.1 localhost\n"
                            "127.0.0.2 ipv6\n"
                            // the first refuses (nothing listens), the second takes it
                            "127.0.0.3 two\n"
                            "127.0.0.2 two\n");
        write_file("nsswitch.conf", "hosts: files\n");
        write_file("p.json", "{\"entries\": [{\"text\": \"Lunch\", \"mode\": 1, \"speed\": 1, \"duration\": 1}]}");
        encoded = run_zeltactl({"encode", "--json", dir.filePath("p.json")}).out;
        QVERIFY(encoded.size() > 10);
        // IPv6 may be off in the machine's namespaces.
        QProcess six;
        // Adds the address for real, as the script will, since a namespace can be had while IPv6
        // is off.
        six.start(unshare, {"--user", "--map-root-user", "--net", ip, "address", "add", "fe80::1/64", "dev", "lo"});
        link_local = six.waitForFinished(10000) && six.exitCode() == 0;
    }

    // The port given, and where the bytes went ("" for nowhere) or what was said.
    void hosts_are_hosts_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("went_to");
        QTest::addColumn<QByteArray>("said");
        const QByteArray open_failed = "zeltactl: send: Unable to open com port (win error code: ";
        QTest::newRow("ipv4 is a name") << "tcp://ipv4:5009" << ""
                                        << open_failed + "2). The name ipv4 is not known: check the device server's address\n";
        QTest::newRow("ipv4 is a name, rfc2217") << "rfc2217://ipv4:5009" << ""
                                                 << open_failed + "2). The name ipv4 is not known: check the device server's address\n";
        QTest::newRow("ipv6 is a name") << "tcp://ipv6:5009" << "127.0.0.2" << QByteArray();
        QTest::newRow("a name's second address") << "tcp://two:5009" << "127.0.0.2" << QByteArray();
        // The IPv4 form inside the IPv6 address arrives at the plain IPv4 listener, so this row
        // needs no IPv6 address on lo.
        QTest::newRow("ipv4 in ipv6") << "tcp://[::ffff:127.0.0.2]:5009" << "127.0.0.2" << QByteArray();
        QTest::newRow("link-local with interface") << "tcp://[fe80::1%lo]:5009" << "fe80::1%lo" << QByteArray();
        QTest::newRow("no such interface") << "tcp://[fe80::1%nosuch0]:5009" << ""
                                           << open_failed + "19). This machine has no network interface nosuch0\n";
        QTest::newRow("network unreachable") << "tcp://[2001:db8::1]:5009" << ""
                                             << open_failed + "101). The device server's network cannot be reached "
                                                              "from this machine: is the network up, and the address right?\n";
    }
    void hosts_are_hosts()
    {
        QFETCH(QString, port);
        QFETCH(QString, went_to);
        QFETCH(QByteArray, said);
        // The 2001: row never reaches a listener, but its message about the network depends on
        // IPv6 being on.
        const bool needs_link_local = port.contains("fe80") || port.contains("2001:");
        if (needs_link_local && !link_local)
            QSKIP("IPv6 is off in this machine's network namespaces");
        const Run r = send_in_namespace(port, needs_link_local);
        QCOMPARE(r.err, said);
        QCOMPARE(r.exit_code, said.isEmpty() ? 0 : 1);
        // Compares the whole output, so a second connection or a short count fails too; with no
        // destination there must be no connection at all.
        QCOMPARE(r.received, went_to.isEmpty() ? QByteArray() : went_to.toLatin1() + " " + QByteArray::number(encoded.size()) + "\n");
    }
};

int main(int argc, char** argv)
{
    // Decided before Qt Test sees the arguments, as --listen is not one of its options.
    if (argc >= 3 && std::strcmp(argv[1], "--listen") == 0)
        return listen_main(argc, argv);
    QCoreApplication app(argc, argv);
    TestNetAddress test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_netaddress.moc"
