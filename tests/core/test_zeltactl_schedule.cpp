// zeltactl schedule, run as a person or systemd runs it, in Prague's time.
#include "link/comport.h"
#include "ptypair.h"
#include "managerstandin.h"
#include "unitverify.h"
#include "zeltactl_run.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

namespace {

// Builds the text of a playlist whose entries share one text. The entry count in icount is
// decimal, but the numbers in the item headings are hexadecimal: with 100 entries the headings run
// from TxItem(0x0) through TxItem(0xa), the eleventh, to TxItem(0x63), while icount says 100. The
// text goes in byte for byte, so a caller can put in letters that a sign can't take.
QByteArray playlist_file(const QByteArray& text, int entries = 1)
{
    QByteArray file = "[info]\r\nsig=ZELTA\r\nicount=" + QByteArray::number(entries) + "\r\n";
    for (int i = 0; i < entries; ++i)
        file += "[TxItem(0x" + QByteArray::number(i, 16) + ")]\r\nText=" + text + "\r\nMode=1\r\nSpeed=1\r\nDuration=0\r\nBlink=0\r\n";
    return file;
}

// Replaces the whole file, so a test can change a playlist under an unchanged name. A short write
// counts as failure. The QFile closes on return, which flushes it, so a program started afterwards
// reads the full text. It makes no folders: the one in the path must be there already.
bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

class TestZeltactlSchedule : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // The environment handed to the programs under test, not that of the test itself.
    // initTestCase() sets its time zone and PATH once; fresh() then points it at the folders of
    // the current test. It is read at the moment of a run, so a change takes effect from the next
    // command on.
    QProcessEnvironment env_;

    // Names a file under the temporary folder. Playlists directly in it outlive fresh(), while
    // names such as "apply/menu.zvl" lie in the root that fresh("apply") set up, so those files
    // are written after that call.
    QString path(const QString& name) const { return dir_.filePath(name); }

    // Runs zeltactl with env_ and returns exit status, output and error text without judging them.
    // "ZELTACTL" is the environment variable that holds the program's path, not the path itself;
    // initTestCase() stops everything early when it is unset.
    ZeltactlResult run(const QStringList& args)
    {
        return run_program("ZELTACTL", args, {}, {}, env_);
    }

    // A fresh set of folders for the signs, schedules and sent records.
    void fresh(const QString& name)
    {
        // The name keeps one test's signs, rules and records apart from another's inside dir_.
        // shop() passes the same name many times and still expects its rules to count from 1, so a
        // name used again has to give empty folders.
        const QString root = path(name);
        use_fresh_folders(env_, root);
    }

    bool ok(const QStringList& args)
    {
        // For set-up steps whose output doesn't matter: a failure prints the arguments, the exit
        // status and the error text, since QVERIFY(ok(...)) alone would only show the expression.
        // Tests of the output or of an expected failure use run() instead.
        const auto r = run(args);
        if (r.exit_code != 0)
            qWarning("%s: %d %s", qPrintable(args.join(' ')), r.exit_code, r.err.constData());
        return r.exit_code == 0;
    }

    // The shop of the rule engine's table, and a platform without a default.
    void shop()
    {
        // Leaves Shop window with three rules and a default, and Platform 2 with one rule and no
        // default, so that outside its window nothing is due there. Many expected texts below hold
        // the rule numbers that result, so another rule or another order here changes them.
        fresh("shop");
        QVERIFY(ok({"sign", "add", "Shop window", "--port", "/dev/null"}));
        QVERIFY(ok({"sign", "add", "Platform 2", "--port", "/dev/null"}));
        // An end earlier than the start carries the window over midnight: 22:00 to 06:00 runs into
        // the next morning. That is why a listed week opens with this rule at 00:00.
        QVERIFY(ok({"schedule", "add", "Shop window", path("night.zvl"), "--days", "daily", "--from", "22:00", "--to", "06:00"}));
        // Equal start and end mean the whole day, not an empty window. Over the three dates this
        // gives one stretch from 24 December 00:00 to 27 December 00:00.
        QVERIFY(ok({"schedule", "add", "Shop window", path("xmas.zvl"), "--days", "daily", "--from", "00:00", "--to", "00:00",
                    "--dates", "2026-12-24..2026-12-26"}));
        // Undated after dated: still listed before it.
        QVERIFY(ok({"schedule", "add", "Shop window", path("lunch.zvl"), "--days", "mon-fri", "--from", "11:00", "--to", "14:00"}));
        QVERIFY(ok({"schedule", "default", "Shop window", path("open.zvl")}));
        // On the last Sunday of March the clock in Prague jumps from 02:00 to 03:00, so this start
        // does not exist on that day. The "spring change" row of now_data() relies on it.
        QVERIFY(ok({"schedule", "add", "Platform 2", path("lunch.zvl"), "--days", "sat,sun", "--from", "02:30", "--to", "04:00"}));
    }

private slots:
    void initTestCase()
    {
        // Without the path of the program no test can run. A failure in initTestCase() makes Qt
        // Test leave out all the test functions, so this gives one clear failure in place of many.
        QVERIFY(!qEnvironmentVariable("ZELTACTL").isEmpty());
        env_ = QProcessEnvironment::systemEnvironment();
        // Fixes the local time of the programs under test, whatever zone the machine is in. The
        // expected times around the clock change in March hold only in a zone that changes with
        // Prague.
        env_.insert("TZ", "Europe/Prague");
        // systemctl and loginctl stand-ins that note how they were called.
        QDir().mkpath(path("bin"));
        QVERIFY(write_manager_standins(path("bin"), Manager::Active));
        env_.insert("PATH", path("bin") + ":" + env_.value("PATH"));
        // The four playlists that the shop's rules name, each with its own name as its text. They
        // lie directly in dir_, outside the folders of a single test, and are written once for all
        // the tests that use them.
        for (const char* name : {"night", "xmas", "lunch", "open"})
            QVERIFY(write_file(path(QString::fromLatin1(name) + ".zvl"), playlist_file(name)));
        // Building the shop once here shows a broken set-up before any test starts. The tests
        // don't rely on this copy: those that need the shop build it themselves.
        shop();
    }

    // Rules are numbered in rising precedence: undated ones first, dated ones after them. shop()
    // adds night, xmas, lunch; the list shows night 1, lunch 2, xmas 3. When several are due the
    // higher number wins, which is how Christmas beats the night. Rules added without an option
    // come out with "fit" true.
    void list_in_precedence_order()
    {
        shop();
        const auto r = run({"schedule", "list", "Shop window", "--json"});
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(QString::fromUtf8(r.out),
                 QString("{\"signs\": [{\"sign\": \"Shop window\", \"default\": \"%1/open.zvl\", \"rules\": ["
                         "{\"rule\": 1, \"days\": \"daily\", \"from\": \"22:00\", \"to\": \"06:00\", \"dates\": null, \"playlist\": \"%1/night.zvl\", \"fit\": true, \"as_is\": false, \"every_sign\": false}, "
                         "{\"rule\": 2, \"days\": \"mon-fri\", \"from\": \"11:00\", \"to\": \"14:00\", \"dates\": null, \"playlist\": \"%1/lunch.zvl\", \"fit\": true, \"as_is\": false, \"every_sign\": false}, "
                         "{\"rule\": 3, \"days\": \"daily\", \"from\": \"00:00\", \"to\": \"00:00\", \"dates\": \"2026-12-24..2026-12-26\", \"playlist\": \"%1/xmas.zvl\", \"fit\": true, \"as_is\": false, \"every_sign\": false}]}]}\n")
                     .arg(dir_.path()));
        // The number is the one that list shows, not the order of adding. The second rule added
        // was xmas, but rule 2 in the list is lunch, and it is lunch that must be gone.
        QVERIFY(ok({"schedule", "remove", "Shop window", "2"}));
        QVERIFY(!run({"schedule", "list", "Shop window"}).out.contains("lunch.zvl"));
    }

    // Thirty programs adding rules at once, to two signs: every rule is
    // kept, in the file once each.
    void adds_at_once()
    {
        fresh("at_once");
        // Two signs that share one schedule file, so the programs below compete for the same file
        // even when they add to different signs.
        QVERIFY(ok({"sign", "add", "A", "--port", "/dev/null"}));
        QVERIFY(ok({"sign", "add", "B", "--port", "/dev/null"}));
        std::vector<QStringList> adds;
        // Gives every rule a start of its own, so each can be found again in the list. Even i go
        // to B on the hour, odd i to A on the half hour: 0 is B from 00:00, 1 is A from 00:30, 29
        // is A from 14:30.
        for (int i = 0; i < 30; ++i)
            adds.push_back({"schedule", "add", i % 2 ? "A" : "B", path("lunch.zvl"), "--days", "daily", "--from",
                            QString("%1:%2").arg(i / 2, 2, 10, QChar('0')).arg(i % 2 ? "30" : "00"), "--to", "23:59"});
        for (const ZeltactlResult& r : run_all_at_once(adds, env_))
            QVERIFY2(r.exit_code == 0, r.err.constData());
        const QByteArray list = run({"schedule", "list"}).out;
        for (int i = 0; i < 30; ++i) {
            const QString from = QString(" %1:%2-23:59 ").arg(i / 2, 2, 10, QChar('0')).arg(i % 2 ? "30" : "00");
            // Exactly one match is wanted: none means that one program overwrote another's rule,
            // two that a rule was written twice. The spaces around the time span tie the match to
            // the whole column.
            QVERIFY2(list.count(from.toUtf8()) == 1, qPrintable("rule from" + from + "lost:\n" + list));
        }
    }

    // Each row holds a moment and the JSON expected for both signs, with %1 standing for the
    // playlists' folder until now() fills it in. Rule 0 means the sign's default is due; null for
    // playlist and rule means nothing is due. "until" is the next change in local time.
    void now_data()
    {
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("json"); // the two signs' entries
        // A window includes its first minute: at 11:00 sharp on a Monday lunch is already due.
        // Platform 2 has nothing until its next Saturday, five days later, at 02:30.
        QTest::newRow("lunch") << "2026-12-14 11:00"
                               << "{\"sign\": \"Shop window\", \"playlist\": \"%1/lunch.zvl\", \"rule\": 2, \"until\": \"2026-12-14T14:00\"},\n"
                                  "  {\"sign\": \"Platform 2\", \"playlist\": null, \"rule\": null, \"until\": \"2026-12-19T02:30\"}";
        // A window leaves out its end: at 06:00 sharp the night is over. No other rule is due
        // then, so the default holds until lunch starts at 11:00.
        QTest::newRow("default, past midnight") << "2026-12-15 06:00"
                                                << "{\"sign\": \"Shop window\", \"playlist\": \"%1/open.zvl\", \"rule\": 0, \"until\": \"2026-12-15T11:00\"},\n"
                                                   "  {\"sign\": \"Platform 2\", \"playlist\": null, \"rule\": null, \"until\": \"2026-12-19T02:30\"}";
        // Both the night rule and the dated one are due at 23:00, and the dated one, rule 3, wins.
        // It ends with its last date at midnight, so "until" is 00:00 on the 27th and not the
        // night's 06:00.
        QTest::newRow("dates over the night") << "2026-12-26 23:00"
                                              << "{\"sign\": \"Shop window\", \"playlist\": \"%1/xmas.zvl\", \"rule\": 3, \"until\": \"2026-12-27T00:00\"},\n"
                                                 "  {\"sign\": \"Platform 2\", \"playlist\": null, \"rule\": null, \"until\": \"2026-12-27T02:30\"}";
        // Saturday 27 March 2027 at 03:00: the platform's window; on Sunday
        // the clock skips 02:30 and the window starts at 03:00.
        QTest::newRow("spring change") << "2027-03-28 01:00"
                                       << "{\"sign\": \"Shop window\", \"playlist\": \"%1/night.zvl\", \"rule\": 1, \"until\": \"2027-03-28T06:00\"},\n"
                                          "  {\"sign\": \"Platform 2\", \"playlist\": null, \"rule\": null, \"until\": \"2027-03-28T03:00\"}";
        // A leap day is an ordinary Tuesday for the mon-fri rule. The wait for Platform 2 is
        // counted across it, to Saturday 4 March.
        QTest::newRow("29 February") << "2028-02-29 12:00"
                                     << "{\"sign\": \"Shop window\", \"playlist\": \"%1/lunch.zvl\", \"rule\": 2, \"until\": \"2028-02-29T14:00\"},\n"
                                        "  {\"sign\": \"Platform 2\", \"playlist\": null, \"rule\": null, \"until\": \"2028-03-04T02:30\"}";
    }
    void now()
    {
        QFETCH(QString, at);
        QFETCH(QString, json);
        shop();
        const auto r = run({"schedule", "now", "--at", at, "--json"});
        QCOMPARE(r.exit_code, 0);
        // The signs come in the order in which they were added, so the rows list Shop window
        // first. Comparing the whole output also catches extra signs or fields.
        QCOMPARE(QString::fromUtf8(r.out), "{\"signs\": [" + json.arg(dir_.path()) + "]}\n");
        const auto text = run({"schedule", "now", "Shop window", "--at", at});
        QCOMPARE(text.exit_code, 0);
        // The plain form needs only a light check, as the JSON above has fixed the choice. It
        // holds for every row because Shop window has a default and so is never without a
        // playlist.
        QVERIFY(text.out.startsWith("Shop window: " + dir_.path().toUtf8()));
    }

    // A listed week starts on the given day at 00:00 and covers seven days. Stretches already
    // running at its start, or still running at its end, are cut there, while a stretch over
    // midnight inside the week stays one row with the weekday of its end.
    void week_table()
    {
        shop();
        const auto r = run({"schedule", "week", "Shop window", "--at", "2026-12-21"});
        QCOMPARE(r.exit_code, 0);
        const QString d = dir_.path();
        // Six lines are the sign's name and the five rows that start on Monday. The first row
        // begins at 00:00 though that night began on Sunday at 22:00; the last runs on to Tuesday
        // 06:00 and is not split at midnight.
        QCOMPARE(QString::fromUtf8(r.out).split('\n').mid(0, 6).join('\n'),
                 QString("Shop window\n"
                         "  Mon 2026-12-21  00:00  06:00      %1/night.zvl  (rule 1)\n"
                         "  Mon 2026-12-21  06:00  11:00      %1/open.zvl  (default)\n"
                         "  Mon 2026-12-21  11:00  14:00      %1/lunch.zvl  (rule 2)\n"
                         "  Mon 2026-12-21  14:00  22:00      %1/open.zvl  (default)\n"
                         "  Mon 2026-12-21  22:00  Tue 06:00  %1/night.zvl  (rule 1)").arg(d));
        // Wednesday's night is cut to 24:00 because Christmas outranks it from midnight. The three
        // dates then form a single row up to Sunday 00:00, after which the window that opened on
        // Saturday at 22:00 is still open, so the night comes back until 06:00.
        QVERIFY(r.out.contains(QString("  Wed 2026-12-23  22:00  24:00      %1/night.zvl  (rule 1)\n"
                                       "  Thu 2026-12-24  00:00  Sun 00:00  %1/xmas.zvl  (rule 3)\n"
                                       "  Sun 2026-12-27  00:00  06:00      %1/night.zvl  (rule 1)\n").arg(d).toUtf8()));
        // The last night is cut at 24:00 by the end of the listed week, not by another rule.
        QVERIFY(r.out.endsWith(QString("  Sun 2026-12-27  22:00  24:00      %1/night.zvl  (rule 1)\n").arg(d).toUtf8()));
    }

    // The units of install --dry-run: systemd-analyze verify takes them,
    // and their timer fires at exactly the changes that week lists, over
    // the coming week.
    void dry_run_units_against_week()
    {
        if (QStandardPaths::findExecutable("systemd-analyze").isEmpty())
            QSKIP("systemd-analyze is missing (Debian: systemd)");
        // The shop's own rules are not used here. These have no dates, and none of their times
        // falls between 02:00 and 03:00, the hour that a clock change skips or repeats, so the
        // comparison doesn't depend on the day on which the test runs.
        fresh("units");
        QVERIFY(ok({"sign", "add", "Shop window", "--port", "/dev/null"}));
        QVERIFY(ok({"sign", "add", "Platform 2", "--port", "/dev/null"}));
        QVERIFY(ok({"schedule", "add", "Shop window", path("night.zvl"), "--days", "daily", "--from", "22:00", "--to", "06:00"}));
        QVERIFY(ok({"schedule", "add", "Shop window", path("lunch.zvl"), "--days", "mon-fri", "--from", "11:00", "--to", "14:00"}));
        QVERIFY(ok({"schedule", "default", "Shop window", path("open.zvl")}));
        QVERIFY(ok({"schedule", "add", "Platform 2", path("lunch.zvl"), "--days", "sat,sun", "--from", "09:30", "--to", "12:15"}));

        const auto r = run({"schedule", "install", "--dry-run"});
        QCOMPARE(r.exit_code, 0);
        QTemporaryDir units;
        QStringList files;
        QStringList calendar;
        QList<QByteArray> blocks; // each unit after its "# PATH" line
        // Cuts the dry run's output into units. A line that starts with "# /" opens a block and,
        // without its "# ", becomes the block's first line; what follows is added to that block.
        // Lines ahead of the first such heading are dropped.
        for (const QByteArray& line : r.out.split('\n')) {
            if (line.startsWith("# /"))
                blocks << line.mid(2) + '\n';
            else if (!blocks.isEmpty())
                blocks.last() += line + '\n';
        }
        for (const QByteArray& block : blocks) {
            const QString unit = QString::fromUtf8(block.left(block.indexOf('\n')).trimmed());
            QVERIFY2(unit.startsWith(path("units/config/systemd/user/zelta-control-schedule.")), qPrintable(unit));
            // The copies keep their file names, since systemd knows a unit by its file name and
            // the units refer to one another by it.
            files << units.filePath(QFileInfo(unit).fileName());
            QVERIFY(write_file(files.last(), block.mid(block.indexOf('\n') + 1)));
            // Collects the timer's calendar expressions, for systemd-analyze to work out below.
            // The 11 characters cut off are "OnCalendar=" itself.
            for (const QByteArray& line : block.split('\n'))
                if (line.startsWith("OnCalendar="))
                    calendar << QString::fromUtf8(line.mid(11));
        }
        // The service, the timer and the path unit. Fewer would mean that the headings were not
        // recognised, and blocks[0] below needs at least one.
        QCOMPARE(files.size(), 3);
        // apply reads the files that install saw and the path unit watches.
        for (const QString& variable : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "ZELTA_SYSTEM_CONFIG_DIR", "TZ"})
            QVERIFY2(blocks[0].contains(("\nEnvironment=\"" + variable + '=' + env_.value(variable) + "\"\n").toUtf8()), blocks[0].constData());
        // verify_units() hands back what systemd-analyze had to say. Any text at all counts as a
        // failure, so a mere warning about a unit fails the test too.
        const QByteArray said = verify_units(false, files, env_);
        QVERIFY2(said.isEmpty(), said.constData());

        // The week from tomorrow, as install looked from today.
        const QDate first = QDate::currentDate().addDays(1);
        // With no sign named, week lists every sign, and one timer serves them all, so the changes
        // of both signs go into one list.
        const auto week = run({"schedule", "week", "--at", first.toString(Qt::ISODate)});
        QCOMPARE(week.exit_code, 0);
        QStringList changes;
        // Matches a stretch by its indent, weekday, date and start time, capturing the last two. A
        // line with a sign's name has no such indent and date, so it doesn't match and marks the
        // start of the next sign.
        static const QRegularExpression row("^  \\w+ (\\d{4}-\\d\\d-\\d\\d)  (\\d\\d:\\d\\d)  ");
        bool first_row = true;
        for (const QByteArray& line : week.out.split('\n')) {
            const auto m = row.match(QString::fromUtf8(line));
            if (!m.hasMatch()) {
                first_row = true; // a sign's name: its first row starts the week
                continue;
            }
            // A sign's first row starts where the listed week starts, at midnight, and not because
            // something changes then. Counting it would ask for a firing at 00:00 that no rule
            // calls for.
            if (!first_row)
                changes << m.captured(1) + ' ' + m.captured(2);
            first_row = false;
        }
        changes.sort();
        // Two signs can change at the same minute, which is still one firing. The texts are
        // written year first, so sorting them as text puts them in order of time.
        changes.removeDuplicates();
        // Keeps the comparison at the end from passing on two empty lists. Shop window alone gives
        // 24 changes: 06:00 and 22:00 on seven days make 14, and 11:00 and 14:00 on five weekdays
        // make 10.
        QVERIFY(changes.size() >= 20);

        QStringList elapses;
        // Takes the first firing, printed as "Next elapse", and the later ones, printed as "Iter.
        // #2" and so on. The start of the line is fixed, so the extra lines for UTC and for the
        // time left are passed over. The seconds must be 00 and are not captured, which gives the
        // same form as in the changes.
        static const QRegularExpression elapse("^\\s*(?:Next elapse|Iter\\. #\\d+): \\w+ (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d):00");
        const QString end = first.addDays(7).toString(Qt::ISODate) + " 00:00";
        for (const QString& line : calendar) {
            QProcess p;
            p.setProcessEnvironment(env_);
            // The base is the last second of today, so a firing at 00:00 tomorrow would still be
            // seen. Eight iterations are enough for an expression with one time of day: it fires
            // at most seven times in the week, and the eighth lies past the end.
            p.start("systemd-analyze", {"calendar", "--iterations=8", "--base-time=" + first.addDays(-1).toString(Qt::ISODate) + " 23:59:59", line});
            QVERIFY(p.waitForFinished(30000));
            QCOMPARE(p.exitCode(), 0);
            for (const QString& out : QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n')) {
                const auto m = elapse.match(out);
                // Both sides are written as year, month, day, hour and minute with leading zeros,
                // so comparing them as text compares the times. The end itself is left out, as it
                // belongs to the next week.
                if (m.hasMatch() && m.captured(1) < end)
                    elapses << m.captured(1);
            }
        }
        elapses.sort();
        elapses.removeDuplicates();
        // Equality works both ways: a change without a firing would leave a sign on an old
        // playlist, and a firing without a change would be a needless start.
        QCOMPARE(elapses, changes);
    }

    // Sent once, then already showing, sent again once the file changed,
    // and busy while another program holds the port.
    void apply_on_a_port()
    {
        // A pseudo-terminal plays the sign's serial port: zeltactl opens the slave path like any
        // port, and the test reads what was sent from the other end.
        PtyPair pty;
        QVERIFY(pty.ok());
        fresh("apply");
        const QString menu = path("apply/menu.zvl");
        QVERIFY(write_file(menu, playlist_file("Soup")));
        QVERIFY(ok({"sign", "add", "Counter", "--port", pty.slavePath()}));
        QVERIFY(ok({"sign", "add", "Dark", "--port", "/dev/null"})); // nothing due: nothing sent
        QVERIFY(ok({"schedule", "add", "Counter", menu, "--days", "mon-fri", "--from", "11:00", "--to", "14:00"}));
        // A Monday at the first minute of the window. The fixed time makes the rule due on
        // whatever day the test runs.
        const QStringList apply{"schedule", "apply", "--at", "2026-12-14 11:00"};

        auto r = run(apply);
        QCOMPARE(r.exit_code, 0);
        // A sign with nothing to send ends first.
        QCOMPARE(r.out, QByteArray("Dark: nothing due\nCounter: sent menu.zvl (1 entry)\n"));
        // The expected bytes come from zeltactl's own encode command, so this checks that apply
        // sends just what encode gives for that file. What those bytes should be is not tested
        // here.
        const auto encoded = run_program("ZELTACTL", {"encode", menu});
        QCOMPARE(pty.read(encoded.out.size(), 10000), encoded.out);
        // The record of what was sent. The next apply has to know from it that the sign already
        // shows the menu, since nothing is read back from the sign.
        QVERIFY(QFile::exists(path("apply/state/zelta-control/signs/Counter.ini")));

        // The same command at the same moment sends nothing. Now neither sign has anything to
        // send, so the lines come in the order of the signs, Counter first.
        r = run(apply);
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(r.out, QByteArray("Counter: already showing menu.zvl\nDark: nothing due\n"));
        QCOMPARE(pty.read(0, 300), QByteArray());

        // Name, rule and time stay the same and only the content changes, so a record that kept
        // just the file's name would miss it. Naming Counter in the command also leaves Dark out
        // of the output.
        QVERIFY(write_file(menu, playlist_file("Goulash")));
        r = run({"schedule", "apply", "Counter", "--at", "2026-12-14 11:00"});
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(r.out, QByteArray("Counter: sent menu.zvl (1 entry)\n"));
        QVERIFY(pty.read(0, 2000).contains("Goulash"));

        const auto status = run({"schedule", "status"});
        QVERIFY2(status.out.contains("Counter: shows menu.zvl (1 entry) since "), status.out.constData());
        QVERIFY2(status.out.contains("Dark: unknown (nothing was sent yet)\n"), status.out.constData());

        // The test itself holds the port, so zeltactl meets a port in use. The order matters: the
        // sends above needed it free.
        ComPort holder;
        holder.setPort(pty.slavePath());
        holder.Open();
        // Without --force the sign would count as already showing the menu, as in the second
        // apply, and the port would not come into play.
        r = run(QStringList(apply) << "--force");
        QCOMPARE(r.exit_code, 75);
        QCOMPARE(r.out, QByteArray("Dark: nothing due\nCounter: port busy: " + pty.slavePath().toUtf8()
                                   + " is held by another program; the schedule tries again\n"));
    }

    // The due signs are sent to at the same time, each its own playlist: a
    // sign that takes no more bytes (its far end unread) holds up no other. Each gets its
    // bytes, its line as it ends and its record; one whose port another
    // program holds is busy (75) and its record says so.
    void apply_to_several_signs()
    {
        PtyPair held, quick, busy;
        QVERIFY(held.ok() && quick.ok() && busy.ok());
        fresh("several");
        const QString menu = path("several/menu.zvl"), prices = path("several/prices.zvl"), door = path("several/door.zvl");
        // More than a pseudo-terminal holds unread.
        QVERIFY(write_file(menu, playlist_file(QByteArray(2000, 's'), 100)));
        QVERIFY(write_file(prices, playlist_file("Coffee 45")));
        QVERIFY(write_file(door, playlist_file("Open")));
        const struct {
            const char* sign;
            const PtyPair& pty;
            const QString& playlist;
        } signs[] = {{"Counter", held, menu}, {"Window", quick, prices}, {"Door", busy, door}};
        for (const auto& s : signs) {
            QVERIFY(ok({"sign", "add", s.sign, "--port", s.pty.slavePath()}));
            QVERIFY(ok({"schedule", "add", s.sign, s.playlist, "--days", "mon-fri", "--from", "11:00", "--to", "14:00"}));
        }
        // Opened before apply starts and kept open to the end of the test, so that Door's port is
        // in use throughout.
        ComPort holder;
        holder.setPort(busy.slavePath());
        holder.Open();

        // Started directly and not with run(), because the test must act while the program runs.
        // Counter can't finish until its port is read further down, so waiting for the end here
        // would block both sides.
        QProcess apply;
        apply.setProcessEnvironment(env_);
        apply.start(qEnvironmentVariable("ZELTACTL"), {"schedule", "apply", "--at", "2026-12-14 11:00"});
        // The window's short playlist is sent while the counter is held.
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        // Gathers output until Window's line appears, for 20 seconds at most, waiting in short
        // turns so that the time limit is looked at even when nothing comes.
        while (!out.contains("Window: ") && timer.elapsed() < 20000) {
            apply.waitForReadyRead(100);
            out += apply.readAllStandardOutput();
        }
        // Window must be done while Counter has no line yet. Were the signs served one after
        // another, Counter, which was added first, would hold Window up and the loop would run out
        // of time.
        QVERIFY2(out.contains("Window: sent prices.zvl (1 entry)\n") && !out.contains("Counter: "), out.constData());
        const QByteArray want = run({"encode", menu}).out;
        // Reading is what lets Counter go on: it frees room in the pseudo-terminal, and all the
        // bytes must be taken before the program can end. Only after that does waiting for it make
        // sense.
        const QByteArray counter = held.read(int(want.size()), 20000);
        QVERIFY(apply.waitForFinished(30000));
        out += apply.readAllStandardOutput();
        // The order in which the signs end is not fixed, so the lines are sorted before they are
        // compared. The empty text in front is what split() leaves after the last line end.
        QList<QByteArray> lines = out.split('\n');
        std::sort(lines.begin(), lines.end());
        QCOMPARE(lines, (QList<QByteArray>{"", "Counter: sent menu.zvl (100 entries)",
                                           "Door: port busy: " + busy.slavePath().toUtf8() + " is held by another program; the schedule tries again",
                                           "Window: sent prices.zvl (1 entry)"}));
        // One busy sign sets the status for the whole run, although the two others were sent to.
        QCOMPARE(apply.exitCode(), 75);
        QCOMPARE(counter, want);
        QCOMPARE(quick.read(0, 1000), run({"encode", prices}).out);
        QCOMPARE(busy.read(0, 300), QByteArray());
        // A busy port leaves Door's state unknown, because nothing reached it, but the attempt
        // itself is on record with the result "busy". The two others are recorded as showing their
        // playlists.
        const auto status = run({"sign", "status", "--json"});
        QVERIFY2(status.out.contains("{\"sign\": \"Counter\", \"state\": \"shows\""), status.out.constData());
        QVERIFY(status.out.contains("{\"sign\": \"Window\", \"state\": \"shows\""));
        QVERIFY(status.out.contains("{\"sign\": \"Door\", \"state\": \"unknown\""));
        QVERIFY(status.out.contains("\"result\": \"busy\""));
    }

    // A text that would cut the programme short is not sent, unless the
    // rule says --fit or --as-is.
    void apply_refuses_a_breaking_text_data()
    {
        // The option given when the rule is added, and the exit status that apply must then have.
        // The empty option stands for a rule added without any, which behaves like --fit.
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("status");
        QTest::newRow("refused") << "--refuse" << 1;
        QTest::newRow("fitted") << "--fit" << 0;
        QTest::newRow("fitted by default") << "" << 0;
        QTest::newRow("as is") << "--as-is" << 0;
    }
    void apply_refuses_a_breaking_text()
    {
        QFETCH(QString, option);
        QFETCH(int, status);
        PtyPair pty;
        QVERIFY(pty.ok());
        fresh("breaking");
        const QString file = path("breaking/end.zvl");
        // The byte 9A in the middle of the text is the one that would cut the programme short.
        // Text follows it, so the test can tell whether the rest was sent as it stood.
        QVERIFY(write_file(file, playlist_file("Half \x9A the rest")));
        QVERIFY(ok({"sign", "add", "Counter", "--port", pty.slavePath()}));
        // Due all day and every day, because apply runs below without --at and so goes by the real
        // clock.
        QStringList add{"schedule", "add", "Counter", file, "--days", "daily", "--from", "00:00", "--to", "00:00"};
        // An empty option must not be added to the list: zeltactl would get an empty argument,
        // which is not the same as none.
        if (!option.isEmpty())
            add << option;
        QVERIFY(ok(add));
        const auto r = run({"schedule", "apply"});
        QCOMPARE(r.exit_code, status);
        if (status == 1) {
            // A refusal is told in two places: the sign's line on the output says how to get the
            // playlist sent, and the error text names the row. Nothing may reach the port, not
            // even the part of the text before the breaking letter.
            QCOMPARE(r.out, QByteArray("Counter: end.zvl not sent: its texts break the programme (add the rule with --fit or --as-is)\n"));
            QVERIFY(r.err.contains("row 1"));
            QCOMPARE(pty.read(0, 300), QByteArray());
        } else {
            QCOMPARE(r.out, QByteArray("Counter: sent end.zvl (1 entry)\n"));
            const QByteArray sent = pty.read(0, 2000);
            // The raw byte must arrive with --as-is and must not arrive otherwise. For the fitted
            // cases the bytes have to equal those of encode --fit, so fitting has one meaning in
            // both commands.
            QCOMPARE(sent.contains("\x9A the rest"), option == "--as-is");
            if (option != "--as-is")
                QCOMPARE(sent, run({"encode", file, "--fit"}).out);
        }
    }

    // A rule whose playlist would be refused or garbled is warned about,
    // naming the row and the letters: when it is added, and by status, also
    // after the playlist changed. Status names the rules that refuse; a
    // rule kept without a key still refuses, and a new one has its key.
    void rule_warnings()
    {
        fresh("warnings");
        const QString xmas = path("warnings/xmas.zvl"), menu = path("warnings/menu.zvl");
        QVERIFY(write_file(xmas, playlist_file("Vesel\xE9 V\xE1noce, \x8Atastn\xFD")));
        QVERIFY(write_file(menu, playlist_file("Soup")));
        QVERIFY(ok({"sign", "add", "Shop", "--port", "/dev/null"}));
        // The warning doesn't stop the rule from being added, so the exit status is 0. The
        // playlist holds one byte a letter, while the warning names the letters in UTF-8 and in
        // the order of the text: E9, E1, 8A and FD come out as é, á, Š and ý.
        auto r = run({"schedule", "add", "Shop", xmas, "--days", "daily", "--from", "00:00", "--to", "12:00", "--refuse"});
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(r.err, QByteArray("zeltactl: schedule: warning: rule 1 (xmas.zvl): row 1 would be refused: its text breaks the "
                                   "programme (\xC3\xA9 \xC3\xA1 \xC5\xA0 \xC3\xBD)\n"));
        // As it is, but with plain letters only, so there is nothing to warn of yet. The change of
        // the file further down is what turns this rule into a garbled one.
        r = run({"schedule", "add", "Shop", menu, "--days", "daily", "--from", "12:00", "--to", "18:00", "--as-is"});
        QCOMPARE(r.err, QByteArray());
        r = run({"schedule", "add", "Shop", xmas, "--days", "daily", "--from", "18:00", "--to", "20:00"});
        QCOMPARE(r.err, QByteArray()); // fitted: reads right
        // The menu changes after its rule was made; a rule kept from before
        // there were keys refuses.
        QVERIFY(write_file(menu, playlist_file("Gul\xE1\x9A")));
        // The schedule file is read and written by hand because the command line can't make a rule
        // without a key: add stores one for each of its three choices, which the check on the kept
        // text shows.
        QFile schedule(path("warnings/config/zelta-control/schedule.ini"));
        QVERIFY(schedule.open(QIODevice::ReadOnly));
        const QByteArray kept = schedule.readAll();
        schedule.close();
        QVERIFY2(kept.contains("refuse=\"yes\"") && kept.contains("fit=\"yes\"") && kept.contains("as_is=\"yes\""), kept.constData());
        // The fourth rule has none of the keys refuse, fit and as_is. Its values stand without
        // quotes, which the reader takes as well as the quoted ones that zeltactl writes.
        QVERIFY(write_file(schedule.fileName(), kept + "[rule]\nsign=Shop\ndays=daily\nfrom=20:00\nto=22:00\nplaylist=" + menu.toUtf8() + "\n"));
        r = run({"schedule", "status"});
        const QList<QByteArray> lines = r.out.split('\n');
        QStringList shop;
        for (const QByteArray& l : lines)
            if (l.startsWith("Shop: rule") || l.startsWith("Shop: warning"))
                shop << QString::fromUtf8(l);
        // Status judges the playlists as they are now, so rules 2 and 4 are warned about for a
        // menu that was plain when rule 2 was added. Rule 3 has the same playlist as rule 1 and is
        // silent, because its texts are fitted. Rule 4, without a key, is treated like rule 1.
        QCOMPARE(shop, (QStringList{
                           "Shop: rule 1 (xmas.zvl) refuses texts that would break the programme",
                           "Shop: warning: rule 1 (xmas.zvl): row 1 would be refused: its text breaks the programme (\u00E9 \u00E1 \u0160 \u00FD)",
                           "Shop: warning: rule 2 (menu.zvl): row 1 would be garbled: \u00E1 \u0161 arrive as other letters (fit the rule's texts)",
                           "Shop: rule 4 (menu.zvl) refuses texts that would break the programme",
                           "Shop: warning: rule 4 (menu.zvl): row 1 would be refused: its text breaks the programme (\u00E1 \u0161)",
                       }));
    }

    // --dry-run says which sign would get which playlist and why, and sends
    // and records nothing.
    void apply_dry_run()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        fresh("dry");
        const QString menu = path("dry/menu.zvl");
        QVERIFY(write_file(menu, playlist_file("Soup")));
        QVERIFY(ok({"sign", "add", "Counter", "--port", pty.slavePath()}));
        QVERIFY(ok({"sign", "add", "Dark", "--port", "/dev/null"}));
        QVERIFY(ok({"schedule", "add", "Counter", menu, "--days", "mon-fri", "--from", "11:00", "--to", "14:00"}));
        // The same moment as in the real apply further down, so the two differ in nothing but
        // --dry-run.
        const QStringList dry{"schedule", "apply", "--at", "2026-12-14 11:00", "--dry-run"};
        auto r = run(dry);
        QCOMPARE(r.exit_code, 0);
        QCOMPARE(r.out, QByteArray("Counter: would send menu.zvl (rule 1 is due; what the sign shows is "
                                   "unknown: nothing was sent yet)\nDark: nothing due\n"));
        QCOMPARE(pty.read(0, 500), QByteArray());
        // A record left by a dry run would make the next real apply believe that the sign already
        // shows the menu.
        QVERIFY(!QFile::exists(path("dry/state/zelta-control/signs/Counter.ini")));
        QVERIFY(ok({"schedule", "apply", "--at", "2026-12-14 11:00"}));
        // Shows that the real apply sent something, and empties the terminal of it.
        QVERIFY(!pty.read(0, 1000).isEmpty());
        // A dry run reads the record that the real one left, so its answer changes from "would
        // send" to "already showing". After the menu is rewritten it changes again and gives the
        // new content as the reason.
        QCOMPARE(run(dry).out, QByteArray("Counter: already showing menu.zvl\nDark: nothing due\n"));
        QVERIFY(write_file(menu, playlist_file("Goulash")));
        QCOMPARE(run(dry).out, QByteArray("Counter: would send menu.zvl (rule 1 is due; the sign shows "
                                          "another version of menu.zvl, sent by schedule)\nDark: nothing due\n"));
        QVERIFY(run({"schedule", "apply", "--help"}).out.contains("apply then sends as if\n                 it were that time"));
    }

    // Each row is a command after "schedule", its exit status, and the start of its error text.
    // Status 2 goes with a command line that is wrong in itself, such as a bad time or an option
    // that doesn't fit; status 1 with a well-formed one that names something missing or unusable.
    void errors_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QString lunch = path("lunch.zvl");
        QTest::newRow("no such sign") << QStringList{"add", "Cellar", lunch, "--days", "daily", "--from", "10:00", "--to", "11:00"}
                                      << 1 << "zeltactl: schedule: no sign named \"Cellar\"";
        QTest::newRow("bad days") << QStringList{"add", "Shop window", lunch, "--days", "mon-fry", "--from", "10:00", "--to", "11:00"}
                                  << 2 << "zeltactl: schedule: --days takes";
        QTest::newRow("bad time") << QStringList{"add", "Shop window", lunch, "--days", "daily", "--from", "25:00", "--to", "11:00"}
                                  << 2 << "zeltactl: schedule: --from and --to take HH:MM";
        // The day is checked against its year: 2027 has no 29 February. The two rows after this
        // one cover dates without a year, which repeat yearly, and a range that mixes both kinds.
        QTest::newRow("29 February 2027") << QStringList{"add", "Shop window", lunch, "--days", "daily", "--from", "10:00", "--to", "11:00", "--dates", "2027-02-29"}
                                          << 2 << "zeltactl: schedule: --dates takes";
        QTest::newRow("30 February every year") << QStringList{"add", "Shop window", lunch, "--days", "daily", "--from", "10:00", "--to", "11:00", "--dates", "02-30"}
                                                << 2 << "zeltactl: schedule: --dates takes";
        QTest::newRow("a year on one side") << QStringList{"add", "Shop window", lunch, "--days", "daily", "--from", "10:00", "--to", "11:00", "--dates", "12-24..2026-12-26"}
                                            << 2 << "zeltactl: schedule: --dates takes";
        QTest::newRow("--system for one sign") << QStringList{"default", "Shop window", lunch, "--system"}
                                               << 2 << "zeltactl: schedule: --system goes with --all-signs";
        QTest::newRow("a sign and --all-signs") << QStringList{"default", "Shop window", lunch, "--all-signs"}
                                                << 2 << "zeltactl: schedule: give FILE after --all-signs";
        // Rules for every sign are counted by themselves. The shop's signs have rules of their
        // own, but none was made for every sign, so the count is 0.
        QTest::newRow("no such rule for every sign") << QStringList{"remove", "--all-signs", "1"} << 1
                                                     << "zeltactl: schedule: \"Every sign\" has no rule 1 (it has 0)";
        QTest::newRow("no such file") << QStringList{"add", "Shop window", path("none.zvl"), "--days", "daily", "--from", "10:00", "--to", "11:00"}
                                      << 1 << "zeltactl: schedule: Unable to read " + path("none.zvl") + ": No such file or directory";
        // The name holds a real tab, which the message shows as \x09. No file of that name exists,
        // so getting this message and not "No such file" shows that the name is judged before the
        // file is read.
        QTest::newRow("a playlist no unit can name") << QStringList{"add", "Shop window", path("t\tab.zvl"), "--days", "daily", "--from", "10:00", "--to", "11:00"}
                                                     << 1 << "zeltactl: schedule: " + path("t\\x09ab.zvl cannot be named in a systemd unit: it holds a tab");
        QTest::newRow("no such rule") << QStringList{"remove", "Shop window", "9"} << 1
                                      << "zeltactl: schedule: \"Shop window\" has no rule 9 (it has 3)";
        // Rules count from 1. Zero is refused as not being a rule's number at all, with status 2,
        // unlike 9, which could be one but isn't there.
        QTest::newRow("rule 0") << QStringList{"remove", "Shop window", "0"} << 2 << "zeltactl: schedule: N is a rule's number";
        QTest::newRow("bad --at") << QStringList{"now", "--at", "2026-12-14 25:00"} << 2 << "zeltactl: schedule: --at takes";
        QTest::newRow("option of another action") << QStringList{"now", "--force"} << 2 << "zeltactl: schedule: now takes no --force";
        QTest::newRow("unknown action") << QStringList{"later"} << 2 << "zeltactl: schedule: unknown action 'later'";
    }
    void errors()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, message);
        // A fresh shop for each row, as the messages count its rules ("it has 3").
        shop();
        const auto r = run(QStringList{"schedule"} + args);
        QCOMPARE(r.exit_code, status);
        QVERIFY2(r.err.startsWith(message.toUtf8()), r.err.constData());
        // An error goes to the error text alone, so a script that reads the output gets nothing it
        // could take for a result.
        QCOMPARE(r.out, QByteArray());
    }

    // Rules and a default for every sign: numbered within each sign's own as
    // list shows them, the sign's own winning, a sign added later taking
    // them; add and default say what they did, each number once.
    void every_sign_rules()
    {
        fresh("every");
        const QString d = dir_.path();
        QVERIFY(ok({"sign", "add", "Shop window", "--port", "/dev/null"}));
        QVERIFY(ok({"sign", "add", "Counter", "--port", "/dev/null"}));
        // Runs a schedule command and returns its output only. The exit status isn't looked at: a
        // command that failed shows up as text that differs from the expected.
        auto said = [&](const QStringList& args) { return QString::fromUtf8(run(QStringList{"schedule"} + args).out); };
        QCOMPARE(said({"add", "Shop window", path("night.zvl"), "--days", "daily", "--from", "22:00", "--to", "06:00"}),
                 "Shop window: rule 1 added\n");
        // Dates without a year come round each December. A dated rule goes behind the undated
        // ones, so in Shop window it is rule 2, after the sign's own night, and in Counter, which
        // has no other, rule 1.
        QCOMPARE(said({"add", "--all-signs", path("xmas.zvl"), "--days", "daily", "--from", "00:00", "--to", "00:00",
                       "--dates", "12-24..12-26"}),
                 "Every sign: rule 1 added\n  Shop window: rule 2\n  Counter: rule 1\n");
        // An undated rule for every sign goes ahead of the sign's own undated ones and of all
        // dated ones. In Shop window the order becomes lunch 1, night 2, xmas 3, so the old 1 and
        // 2 are now 2 and 3; Counter has only xmas to move, from 1 to 2.
        QCOMPARE(said({"add", "--all-signs", path("lunch.zvl"), "--days", "mon-fri", "--from", "11:00", "--to", "14:00"}),
                 "Every sign: rule 1 added; rule 2 was rule 1\n"
                 "  Shop window: rule 1; rules 2 to 3 were 1 to 2\n"
                 "  Counter: rule 1; rule 2 was rule 1\n");
        QCOMPARE(said({"default", "Shop window", path("open.zvl")}), "Shop window: default playlist " + path("open.zvl") + "\n");
        QCOMPARE(said({"default", "--all-signs", path("night.zvl")}),
                 "Every sign: default playlist " + path("night.zvl") + "\n  Shop window keeps its own default, " + path("open.zvl") + "\n");
        // Added after the rules and the default for every sign, which it must take on without any
        // further command.
        QVERIFY(ok({"sign", "add", "Bus stop", "--port", "/dev/null"}));

        const auto list = run({"schedule", "list", "Bus stop"});
        QCOMPARE(list.exit_code, 0);
        QCOMPARE(QString::fromUtf8(list.out),
                 QString("Bus stop\n"
                         "   1  mon-fri          11:00-14:00                          %1/lunch.zvl  (fit)  (every sign)\n"
                         "   2  daily            00:00-00:00  12-24..12-26            %1/xmas.zvl  (fit)  (every sign)\n"
                         "      default                                               %1/night.zvl  (every sign)\n").arg(d));
        // Monday 21 December 2026, Thursday 24 December 2026, Friday 24 December 2027.
        const struct {
            const char* at;
            const char* shop;
            const char* bus;
        } times[] = {{"2026-12-21 12:00", "lunch.zvl\", \"rule\": 1", "lunch.zvl\", \"rule\": 1"},
                     {"2026-12-21 23:00", "night.zvl\", \"rule\": 2", "night.zvl\", \"rule\": 0"},
                     {"2026-12-21 15:00", "open.zvl\", \"rule\": 0", "night.zvl\", \"rule\": 0"},
                     {"2027-12-24 12:00", "xmas.zvl\", \"rule\": 3", "xmas.zvl\", \"rule\": 2"}};
        // The same four moments for a sign with its own rule and default and for one without. At
        // 23:00 both show night.zvl, but Shop window by its own rule 2 and Bus stop by the
        // default, rule 0. On Friday 24 December 2027 lunch is due as well, and Christmas wins by
        // its higher number: 3 in the shop, 2 at the bus stop.
        for (const auto& t : times) {
            const QString now = QString::fromUtf8(run({"schedule", "now", "--at", t.at, "--json"}).out);
            QVERIFY2(now.contains(QString("\"sign\": \"Shop window\", \"playlist\": \"%1/").arg(d) + t.shop), qPrintable(now));
            QVERIFY2(now.contains(QString("\"sign\": \"Bus stop\", \"playlist\": \"%1/").arg(d) + t.bus), qPrintable(now));
        }
        // The default fills the time from 14:00 to the next day's 11:00 in one row. Christmas ends
        // at Monday 00:00, as its last date, the 26th, is a Sunday.
        const auto week = run({"schedule", "week", "Counter", "--at", "2027-12-20"});
        QVERIFY2(week.out.contains(QString("  Mon 2027-12-20  11:00  14:00      %1/lunch.zvl  (rule 1, for every sign)\n"
                                           "  Mon 2027-12-20  14:00  Tue 11:00  %1/night.zvl  (default, for every sign)\n").arg(d).toUtf8()),
                 week.out.constData());
        QVERIFY(week.out.contains(QString("  Fri 2027-12-24  00:00  Mon 00:00  %1/xmas.zvl  (rule 2, for every sign)\n").arg(d).toUtf8()));
        const auto units = run({"schedule", "install", "--dry-run"});
        QCOMPARE(units.exit_code, 0);
        // Yearly dates give calendar entries without a year. The end of the range needs one too:
        // the last date is the 26th, so the change falls on the 27th at 00:00.
        QVERIFY2(units.out.contains("OnCalendar=Mon..Fri *-*-* 11:00:00\n") && units.out.contains("OnCalendar=*-12-24 00:00:00\n")
                     && units.out.contains("OnCalendar=*-12-27 00:00:00\n"),
                 units.out.constData());

        // A rule for every sign is removed as such.
        const auto refused = run({"schedule", "remove", "Shop window", "1"});
        QCOMPARE(refused.exit_code, 1);
        QVERIFY2(refused.err.contains("rule 1 of \"Shop window\" is a rule for every sign: remove it with "
                                      "'zeltactl schedule remove --all-signs 1'"), refused.err.constData());
        QVERIFY(ok({"schedule", "remove", "Shop window", "2"})); // its own night
        // Here 2 is counted among the rules for every sign, where lunch is 1 and xmas 2. The
        // number is not taken from any sign's own list.
        QVERIFY(ok({"schedule", "remove", "--all-signs", "2"}));
        QCOMPARE(QString::fromUtf8(run({"schedule", "list", "Shop window"}).out),
                 QString("Shop window\n"
                         "   1  mon-fri          11:00-14:00                          %1/lunch.zvl  (fit)  (every sign)\n"
                         "      default                                               %1/open.zvl\n").arg(d));
        // Taking away a sign's own default does not leave it without one: the default for every
        // sign shows through, and the message says which it is.
        QCOMPARE(said({"default", "Shop window", "--none"}),
                 "Shop window: no default playlist\n  the default for every sign holds: " + path("night.zvl") + "\n");
    }

    // A record for every sign that names a sign is a line that cannot be read.
    void every_sign_record_naming_a_sign()
    {
        fresh("every-named");
        QVERIFY(ok({"sign", "add", "Shop window", "--port", "/dev/null"}));
        // No rule has been added yet, so the folder for the schedule file is made here before the
        // file is written by hand.
        QDir().mkpath(path("every-named/config/zelta-control"));
        QVERIFY(write_file(path("every-named/config/zelta-control/schedule.ini"),
                           "[rule for every sign]\nsign=\"Shop window\"\ndays=daily\nfrom=10:00\nto=11:00\nplaylist=/p/x.zvl\n"));
        const auto r = run({"schedule", "list"});
        QCOMPARE(r.exit_code, 1);
        QVERIFY2(r.err.contains("schedule.ini, line 2: a record for every sign names no sign"), r.err.constData());
    }

    // A damaged schedule file: named by line, the rest still used.
    void damaged_schedule_file()
    {
        shop();
        QFile f(path("shop/config/zelta-control/schedule.ini"));
        QVERIFY(f.open(QIODevice::Append));
        // A complete rule except for its days, appended behind the shop's good ones, so that there
        // is something left to go by.
        f.write("\n[rule]\nsign=\"Shop window\"\ndays=\"someday\"\nfrom=\"10:00\"\nto=\"11:00\"\nplaylist=\"/p/x.zvl\"\n");
        f.close();
        const auto r = run({"schedule", "now", "Shop window", "--at", "2026-12-14 11:00"});
        // Both at once: the answer is still given from the rules that could be read, and the
        // status is 1 so that the damage isn't overlooked.
        QCOMPARE(r.exit_code, 1);
        QVERIFY(r.out.startsWith("Shop window: " + path("lunch.zvl").toUtf8()));
        QVERIFY2(r.err.contains("schedule.ini, line 44: a rule with no valid days"), r.err.constData());
        // Reading goes on with a damaged file, but a command that would change the schedule stops
        // until the bad lines are mended.
        const auto add = run({"schedule", "default", "Shop window", "--none"});
        QCOMPARE(add.exit_code, 1);
        QVERIFY(add.err.contains("mend them first"));
    }

    // A rule that can never fire is added with a warning, and status
    // names it; one that can is added quietly.
    void rules_that_never_fire_data()
    {
        // The dates lie in 2099 or in 2020, so that "still to come" and "past" hold on whatever
        // day the test runs. A single date is shown as a range from itself to itself.
        QTest::addColumn<QString>("days");
        QTest::addColumn<QString>("dates");
        QTest::addColumn<QString>("why"); // empty: it fires
        QTest::newRow("a Thursday for Monday") << "mon" << "2099-12-24" << "never fires: its dates (2099-12-24..2099-12-24) hold none of its days (mon)";
        QTest::newRow("a weekend on weekdays") << "mon-fri" << "2099-12-19..2099-12-20"
                                               << "never fires: its dates (2099-12-19..2099-12-20) hold none of its days (mon-fri)";
        QTest::newRow("dates past") << "daily" << "2020-01-01..2020-01-31" << "never fires again: its dates (2020-01-01..2020-01-31) are past";
        // Two days more or less decide it: the 19th and 20th are a weekend, and with the 21st the
        // range holds a Monday, so the rule can fire once and gets no warning.
        QTest::newRow("its day in the dates") << "mon" << "2099-12-19..2099-12-21" << "";
        QTest::newRow("a long range from the past") << "sun" << "2020-01-01..2099-12-31" << "";
    }
    void rules_that_never_fire()
    {
        QFETCH(QString, days);
        QFETCH(QString, dates);
        QFETCH(QString, why);
        shop();
        const auto r = run({"schedule", "add", "Shop window", path("lunch.zvl"), "--days", days, "--from", "10:00", "--to", "11:00",
                            "--dates", dates});
        QCOMPARE(r.exit_code, 0);
        // The new rule is 4 in every row: it is dated, so it comes after the undated ones, and
        // after the Christmas rule because that was added earlier. The dates themselves don't
        // order the rules, as the rows from 2020 show.
        QCOMPARE(r.out, QByteArray("Shop window: rule 4 added\n"));
        QCOMPARE(QString::fromUtf8(r.err), why.isEmpty() ? QString() : "zeltactl: schedule: warning: rule 4 of Shop window " + why + "\n");
        const auto status = run({"schedule", "status"});
        // No units are installed here, so status may end with 3 for "not running". Status 1 would
        // mean an error, which a rule that can't fire is not.
        QVERIFY(status.exit_code != 1); // a warning, not an error
        QCOMPARE(status.out.contains("Shop window: rule 4 " + why.toUtf8() + "\n"), !why.isEmpty());
        // The shop's Christmas of 2026 is over.
        QVERIFY2(status.out.contains("Shop window: rule 3 never fires again: its dates (2026-12-24..2026-12-26) are past\n"),
                 status.out.constData());
    }

    // A file that cannot be read whole: install and its dry run refuse,
    // naming it, and leave the units and the manager as they were.
    void unreadable_files_leave_the_units_data()
    {
        // The file to damage, what is put at its end, and the words that must name the damage. The
        // first row adds 5 << 20 bytes, that is 5,242,880, which takes the file past the 4 MiB
        // limit.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("append");
        QTest::addColumn<QString>("named"); // in the message
        QTest::newRow("schedule over 4 MiB") << "schedule.ini" << QByteArray(5 << 20, ';') << "schedule.ini: File too large";
        QTest::newRow("a bad rule line") << "schedule.ini"
                                         << QByteArray("\n[rule]\nsign=\"Shop window\"\ndays=\"mon\"\nfrom=\"10:00\"\nto=\"10:61\"\nplaylist=\"/p/x.zvl\"\n")
                                         << "schedule.ini, line 46: a rule with no valid to";
        QTest::newRow("a bad sign record") << "signs.ini" << QByteArray("\n[sign]\nport=/dev/null\n") << "signs.ini, line ";
    }
    void unreadable_files_leave_the_units()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, append);
        QFETCH(QString, named);
        shop();
        // Installed while the files are still good, so there are units that a failed install could
        // spoil.
        QVERIFY(ok({"schedule", "install"}));
        const QDir units(path("shop/config/systemd/user"));
        // Takes the name and text of each unit file, so a file that is added, removed or rewritten
        // makes the lists differ. entryList() sorts by name, which keeps two takes in the same
        // order.
        auto contents = [&] {
            QStringList all;
            for (const QString& name : units.entryList(QDir::Files)) {
                QFile f(units.filePath(name));
                all << name + '\n' + (f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString());
            }
            return all;
        };
        const QStringList before = contents();
        // Guards the later comparison: with a wrong folder both lists would be empty and equal.
        QCOMPARE(before.size(), 3);
        QFile f(path("shop/config/zelta-control/") + file);
        QVERIFY(f.open(QIODevice::Append) && f.write(append) == append.size());
        f.close();
        QFile::remove(path("calls"));
        // The dry run is held to the same rule: units made from half a schedule would lack some of
        // the changes, so it prints none.
        for (const QStringList& args : {QStringList{"schedule", "install"}, QStringList{"schedule", "install", "--dry-run"}}) {
            const auto r = run(args);
            QCOMPARE(r.exit_code, 1);
            QVERIFY2(r.err.contains(named.toUtf8()) && r.err.contains("nothing was installed"), r.err.constData());
            QCOMPARE(r.out, QByteArray());
        }
        QCOMPARE(contents(), before);
        QVERIFY(!QFile::exists(path("calls"))); // systemctl never asked
        // Every other command says so too.
        for (const char* action : {"status", "list", "now", "week"}) {
            const auto r = run({"schedule", action});
            QCOMPARE(r.exit_code, 1);
            QVERIFY2(r.err.contains(named.toUtf8()), r.err.constData());
        }
    }

    // install writes the units where the user manager reads them and
    // enables them; uninstall takes them away.
    void install_and_uninstall()
    {
        shop();
        QFile::remove(path("bin/calls"));
        const auto r = run({"schedule", "install"});
        QCOMPARE(r.exit_code, 0);
        const QString units = path("shop/config/systemd/user/");
        for (const char* kind : {"service", "timer", "path"})
            QVERIFY(r.out.contains(("installed " + units + "zelta-control-schedule." + kind + "\n").toUtf8()));
        QVERIFY(r.out.contains("\nNext change: "));
        QVERIFY(r.out.contains("loginctl enable-linger"));
        QFile calls(path("bin/calls"));
        QVERIFY(calls.open(QIODevice::ReadOnly));
        const QByteArray said = calls.readAll();
        // The three calls must come in this order and directly after one another. The manager has
        // to read the new files before it can enable them, and the service is then started at
        // once, so that what is due now doesn't wait for the next change; --no-block returns
        // without waiting for it.
        QVERIFY2(said.contains("systemctl --user daemon-reload\n"
                               "systemctl --user enable --now zelta-control-schedule.path zelta-control-schedule.timer\n"
                               "systemctl --user start --no-block zelta-control-schedule.service\n"),
                 said.constData());
        const auto status = run({"schedule", "status"});
        QVERIFY2(status.out.startsWith("zelta-control-schedule.timer: installed, enabled, active\n"), status.out.constData());

        const auto u = run({"schedule", "uninstall"});
        QCOMPARE(u.exit_code, 0);
        QVERIFY(!QFile::exists(units + "zelta-control-schedule.timer"));
        QVERIFY(!QFile::exists(units + "zelta-control-schedule.service"));
        // A second uninstall finds nothing and says so, which also shows that the first one left
        // nothing it would count as installed.
        QCOMPARE(run({"schedule", "uninstall"}).out, QByteArray("nothing was installed\n"));
    }

    // status asks the manager whether the units are enabled and active:
    // running (with a word on lingering), or what is missing, exiting 3.
    void status_data()
    {
        QTest::addColumn<int>("manager");
        QTest::addColumn<bool>("lingers");
        QTest::addColumn<int>("exit");
        QTest::addColumn<QString>("says");
        QTest::newRow("running, no lingering") << int(Manager::Active) << false << 0
                                               << "Running: installed, enabled, active; next change 20";
        QTest::newRow("running, lingering") << int(Manager::Active) << true << 0 << "Running: installed, enabled, active; next change 20";
        QTest::newRow("inactive") << int(Manager::Inactive) << false << 3
                                  << "Not running: zelta-control-schedule.timer is not active (inactive); "
                                     "zelta-control-schedule.path is not active (inactive)\n";
        QTest::newRow("no manager") << int(Manager::Unreachable) << false << 3
                                    << "Not running: No service manager answers for this user: systemd is not running here, "
                                       "or there is no user session (as root: loginctl enable-linger ";
    }
    void status()
    {
        QFETCH(int, manager);
        QFETCH(bool, lingers);
        QFETCH(int, exit);
        QFETCH(QString, says);
        shop();
        QVERIFY(write_manager_standins(path("bin"), Manager::Active));
        QCOMPARE(run({"schedule", "install"}).exit_code, 0);
        // Switched only after the install, which needs a manager that answers. So the units are in
        // place in every row, and what differs is what the manager says about them.
        QVERIFY(write_manager_standins(path("bin"), Manager(manager), lingers));
        const auto r = run({"schedule", "status"});
        // Put back before the results are checked, because a failed check leaves the function at
        // once and the tests after it would meet the wrong manager.
        QVERIFY(write_manager_standins(path("bin"), Manager::Active));
        QCOMPARE(r.exit_code, exit);
        QVERIFY2(r.out.contains(says.toUtf8()), r.out.constData());
        // The word on lingering belongs to one case alone: the units run, but they would stop with
        // the user's session. With lingering on it isn't true, and when nothing runs it would only
        // distract.
        QCOMPARE(r.out.contains("the timers stop at logout"), manager == int(Manager::Active) && !lingers);
        // systemctl's own complaint must not come through; the plain sentence stands in its place.
        QVERIFY(!r.out.contains("Failed to connect"));
    }

    // Without a manager, install says so in plain words and fails.
    void install_without_manager()
    {
        shop();
        QVERIFY(write_manager_standins(path("bin"), Manager::Unreachable));
        // Without USER (su, a service), the account is named all the same.
        const QProcessEnvironment kept = env_;
        env_.remove("USER");
        const auto r = run({"schedule", "install"});
        // The whole environment is put back, and the active manager after it, before anything is
        // checked, so that a failure here doesn't spread to other tests.
        env_ = kept;
        QVERIFY(write_manager_standins(path("bin"), Manager::Active));
        QCOMPARE(r.exit_code, 1);
        // The expected name comes from the user database by user id. This needs no USER variable,
        // so it holds in the very case that is tested.
        const passwd* account = ::getpwuid(::getuid());
        QVERIFY(account);
        QVERIFY2(r.err.contains("No service manager answers for this user: systemd is not running here, or there is no user "
                                "session (as root: loginctl enable-linger " + QByteArray(account->pw_name) + ")"),
                 r.err.constData());
        QVERIFY(!r.err.contains("Failed to connect") && !r.err.contains("daemon-reload failed"));
    }
};

QTEST_GUILESS_MAIN(TestZeltactlSchedule)
#include "test_zeltactl_schedule.moc"
