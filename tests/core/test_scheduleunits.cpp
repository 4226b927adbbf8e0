// The systemd units of the schedule: accepted by systemd-analyze, and
// their timer fires at exactly the changes the rules resolve to.
#include "signs/scheduleunits.h"

#include "model/errors.h"
#include "unitverify.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace zelta;

namespace {

// Builds one rule from text. Days and clocks are dereferenced without a check, so callers must
// pass forms the parsers accept; a null dates leaves the rule undated.
ScheduleRule rule(const char* days, const char* from, const char* to, const char* playlist, const char* dates = nullptr)
{
    ScheduleRule r;
    r.days = *parse_days(QString::fromLatin1(days));
    r.from = *parse_clock(QString::fromLatin1(from));
    r.to = *parse_clock(QString::fromLatin1(to), true);
    if (dates)
        parse_dates(QString::fromLatin1(dates), r);
    r.playlist = playlist;
    return r;
}

// Two signs: a shop (lunch, night, weekend, Christmas) and a platform
// whose early Sunday set starts at a time the spring change skips.
std::vector<SignSchedule> signs()
{
    SignSchedule shop;
    shop.sign = QStringLiteral("Shop window");
    shop.default_playlist = "/p/open.zvl";
    shop.add_rule(rule("daily", "22:00", "06:00", "/p/night.zvl"));
    shop.add_rule(rule("mon-fri", "11:00", "14:00", "/p/lunch.zvl"));
    shop.add_rule(rule("sat,sun", "09:00", "18:00", "/p/weekend.zvl"));
    shop.add_rule(rule("fri", "13:00", "23:00", "/p/party.zvl"));
    shop.add_rule(rule("daily", "00:00", "00:00", "/p/xmas.zvl", "2026-12-24..2026-12-26"));
    SignSchedule platform;
    platform.sign = QStringLiteral("Platform 2");
    // The platform has no default playlist, so outside its two windows nothing is due. The start
    // at 02:30 does not exist on 28 March 2027, when the clock jumps from 02:00 to 03:00.
    platform.add_rule(rule("sun", "02:30", "04:00", "/p/early.zvl"));
    platform.add_rule(rule("mon-fri", "11:00", "14:00", "/p/lunch.zvl")); // the shop's change too
    return {shop, platform};
}

const QTimeZone& prague()
{
    static const QTimeZone zone("Europe/Prague");
    return zone;
}

// OnCalendar= lines without a zone are read in the local time of the process. Setting TZ makes
// systemd-analyze resolve them in the zone the expected changes are computed in, whatever the
// machine's own zone.
QProcessEnvironment prague_environment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Prague"));
    return env;
}

// Every elapse of the lines within [from, to), local "yyyy-MM-dd HH:mm".
QStringList timer_elapses(const QStringList& lines, const QDateTime& from, const QDateTime& to, QString& error)
{
    QStringList found;
    // Takes the date and time to the minute from the first elapse and from the numbered ones after
    // it. The seconds must be 00, so an elapse off the minute would not be found.
    static const QRegularExpression elapse(QStringLiteral("^\\s*(?:Next elapse|Iter\\. #\\d+): \\w+ (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d):00"));
    for (const QString& line : lines) {
        QProcess p;
        p.setProcessEnvironment(prague_environment());
        // The base time lies one second before from, because an elapse has to come after the base
        // and one exactly at from must count. A daily line elapses seven times in a week, so eight
        // iterations reach past its end.
        p.start(QStringLiteral("systemd-analyze"),
                {QStringLiteral("calendar"), QStringLiteral("--iterations=8"),
                 QStringLiteral("--base-time=") + from.addSecs(-1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), line});
        // On failure the list is empty and error is set, so callers must look at error before they
        // trust the list.
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            error = line + QLatin1String(": ") + QString::fromLocal8Bit(p.readAllStandardError());
            return {};
        }
        for (const QString& out : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const auto m = elapse.match(out);
            // Text comparison gives time order here because each field is padded with zeros and
            // runs from year down to minute. The end itself is excluded.
            if (m.hasMatch() && m.captured(1) < to.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                found << m.captured(1);
        }
    }
    // Several lines may name the same moment, and the lines are asked one after another, so the
    // result is put in order and made unique to compare with the changes.
    found.sort();
    found.removeDuplicates();
    return found;
}

} // namespace

// Checks the generated units from two sides: the times of the timer against schedule_timeline, and
// the text of the files against systemd's own reading of them.
class TestScheduleUnits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole run, so a machine without the tool reports the
        // tests as skipped, not failed.
        if (QStandardPaths::findExecutable(QStringLiteral("systemd-analyze")).isEmpty())
            QSKIP("systemd-analyze is missing (Debian: systemd)");
    }

    // A week installed on its Monday: the timer's elapses over the week
    // against the changes of the resolved schedule. Within dated ranges
    // the weekly lines also fire where the dates hold the sign: extra
    // applies that find the sign already showing its playlist.
    void timer_fires_at_the_changes_data()
    {
        QTest::addColumn<QString>("monday");
        // Where exact is true, elapses and changes must be equal. Otherwise extra elapses are
        // allowed, but within the dated days alone.
        QTest::addColumn<bool>("exact");
        QTest::newRow("ordinary week") << "2026-12-14" << true;
        QTest::newRow("spring change") << "2027-03-22" << true;
        QTest::newRow("autumn change") << "2026-10-19" << true;
        QTest::newRow("Christmas") << "2026-12-21" << false;
        QTest::newRow("a week after Christmas") << "2026-12-28" << true;
    }
    void timer_fires_at_the_changes()
    {
        QFETCH(QString, monday);
        QFETCH(bool, exact);
        const QDate day = QDate::fromString(monday, Qt::ISODate);
        const auto schedules = signs();
        // The Monday doubles as the installation date that the calendar lines are written for.
        const QStringList calendar = schedule_calendar(schedules, day, prague());
        const int64_t from = day_start(prague(), day);
        // Seven calendar days, not seven times 24 hours: the spring week has 167 hours and the
        // autumn week 169.
        const int64_t to = day_start(prague(), day.addDays(7));
        QStringList changes;
        for (const SignSchedule& s : schedules) {
            // Starting a minute early makes a change exactly at from show up as a border between
            // segments. The loop begins at 1 because the first segment starts at the edge of the
            // span, which is no change.
            const auto segments = schedule_timeline(s, from - 60, to, prague());
            for (size_t i = 1; i < segments.size(); ++i)
                changes << local_time(prague(), segments[i].from).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        }
        // Both signs start lunch at 11:00 on weekdays. That is one elapse of the shared timer, so
        // it must count as one change.
        changes.sort();
        changes.removeDuplicates();
        // Guards against a comparison that passes because both lists are empty or nearly so.
        QVERIFY(changes.size() > 10);
        QString error;
        const QStringList elapses = timer_elapses(calendar, local_time(prague(), from), local_time(prague(), to), error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        if (exact) {
            QCOMPARE(elapses, changes);
        } else {
            // No change may be missed, even where extra elapses are allowed.
            for (const QString& c : changes)
                QVERIFY2(elapses.contains(c), qPrintable(c));
            // The bounds are bare dates compared as text, so they cover 24 December 00:00 up to,
            // but not including, 27 December 00:00.
            for (const QString& e : elapses)
                QVERIFY2(changes.contains(e) || (e >= QLatin1String("2026-12-24") && e < QLatin1String("2026-12-27")), qPrintable(e));
        }
    }

    // Dates every year, installed on 1 December 2026: the timer's lines of
    // month and day fire at each change in later years too, across New
    // Year and on 29 February, whichever weekday the dates fall on.
    void yearly_lines_fire_every_year_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("days");
        // Sixteen days from 20 December end before 5 January, which takes in Christmas and the New
        // Year party that closes on 2 January at 02:00.
        QTest::newRow("Christmas 2026 into 2027") << "2026-12-20" << 16;
        QTest::newRow("Christmas 2028 (a Sunday)") << "2028-12-20" << 16;
        QTest::newRow("Christmas 2031 into 2032") << "2031-12-20" << 16;
        QTest::newRow("29 February 2028") << "2028-02-26" << 5;
        QTest::newRow("no 29 February in 2029") << "2029-02-26" << 5;
        QTest::newRow("29 February 2032") << "2032-02-26" << 5;
    }
    void yearly_lines_fire_every_year()
    {
        QFETCH(QString, first);
        QFETCH(int, days);
        SignSchedule s;
        s.sign = QStringLiteral("Shop window");
        s.default_playlist = "/p/open.zvl";
        s.add_rule(rule("mon-fri", "00:00", "00:00", "/p/xmas.zvl", "12-24..12-26"));
        s.add_rule(rule("daily", "18:00", "02:00", "/p/party.zvl", "12-31..01-01"));
        s.add_rule(rule("daily", "08:00", "20:00", "/p/leap.zvl", "02-29"));
        // The installation date stays the same for each row, so the later rows test lines written
        // years before they fire.
        const QStringList calendar = schedule_calendar({s}, QDate(2026, 12, 1), prague());
        // The lines must leave the year open and begin with no weekday. A weekday or a fixed year
        // in front would tie them to the year of installation.
        for (const QString& line : calendar)
            QVERIFY2(line.startsWith(QLatin1String("*-")), qPrintable(line));
        const QDate day = QDate::fromString(first, Qt::ISODate);
        const int64_t from = day_start(prague(), day);
        const int64_t to = day_start(prague(), day.addDays(days));
        QStringList changes;
        const auto segments = schedule_timeline(s, from - 60, to, prague());
        for (size_t i = 1; i < segments.size(); ++i)
            changes << local_time(prague(), segments[i].from).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        QString error;
        const QStringList elapses = timer_elapses(calendar, local_time(prague(), from), local_time(prague(), to), error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (const QString& c : changes)
            QVERIFY2(elapses.contains(c), qPrintable(c + QLatin1String(" missing from ") + elapses.join(QLatin1String(", "))));
        // Where a weekday or the year leaves a day out, its line fires all
        // the same: an apply that finds nothing to change.
        for (const QString& e : elapses) {
            // An elapse without a change is accepted if a rule's dates hold on that day or the day
            // before. The day before matters for windows past midnight: the party of 1 January
            // ends on the 2nd, where its dates no longer hold.
            const QDate on = QDate::fromString(e.left(10), Qt::ISODate);
            bool held = false;
            for (const ScheduleRule& r : s.rules)
                held = held || dates_hold(r, on) || dates_hold(r, on.addDays(-1));
            QVERIFY2(changes.contains(e) || held, qPrintable(e));
        }
        // In 2029 the span has no leap day and so no change, and with no dates holding there, any
        // elapse would have failed above. The other spans must have changes, or the loops would
        // have checked nothing.
        if (first == QLatin1String("2029-02-26"))
            QVERIFY(changes.isEmpty());
        else
            QVERIFY(!changes.isEmpty());
    }

    void units_pass_verify_data()
    {
        QTest::addColumn<bool>("system");
        QTest::newRow("user") << false;
        QTest::newRow("system") << true;
    }
    void units_pass_verify()
    {
        QFETCH(bool, system);
        const QTemporaryDir dir;
        ScheduleUnitOptions options;
        // The environment variable ZELTACTL has to be set for the test run to the path of the
        // built program.
        options.program = qgetenv("ZELTACTL"); // ExecStart= must name a program that exists
        options.system = system;
        // The percent sign tests escaping, since systemd expands % in unit files. The playlist
        // named twice tests that it is watched once.
        options.watched = {"/etc/zelta-control/signs.ini", "/home/u/100% sale.zvl", "/p/lunch.zvl", "/p/lunch.zvl"};
        const auto units = schedule_units(signs(), options, QDate(2026, 12, 14), prague());
        // The order is service, timer, path, and the indexes below depend on it.
        QCOMPARE(units.size(), size_t(3));
        QStringList paths;
        for (const UnitFile& u : units) {
            QFile f(dir.filePath(QString::fromLatin1(u.name)));
            // The file is closed, and its buffer written out, when f goes out of scope at the end
            // of each pass, so verify finds complete files after the loop.
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(u.text) == u.text.size());
            paths << f.fileName();
        }
        const QByteArray service = units[0].text, timer = units[1].text, path = units[2].text;
        QVERIFY(service.contains("\nType=oneshot\n"));
        // The line break in front pins the setting to the start of a line. The quotes keep a
        // program path with blanks in one piece.
        QVERIFY(service.contains("\nExecStart=\"" + options.program + "\" schedule apply\n"));
        // Exit codes 1 and 2 are final. Other failures are tried again after a minute.
        QVERIFY(service.contains("\nRestart=on-failure\nRestartPreventExitStatus=1 2\nRestartSec=60\n"));
        QCOMPARE(service.contains("StateDirectory=zelta-control"), system);
        QVERIFY(timer.contains("\nOnCalendar=Mon..Fri *-*-* 11:00:00\n"));
        QVERIFY(timer.contains("\nOnCalendar=2026-12-24 00:00:00\n"));
        // Persistent= makes up for an elapse missed while the machine was off. AccuracySec=
        // replaces systemd's default leeway of a minute, which could delay a change visibly.
        QVERIFY(timer.contains("\nPersistent=true\nAccuracySec=1s\n"));
        QVERIFY(path.contains("\nPathChanged=/home/u/100%% sale.zvl\n"));
        QCOMPARE(path.count("PathChanged=/p/lunch.zvl\n"), 1);

        // verify returns what systemd-analyze has to say, so empty output means that it accepted
        // the units.
        QCOMPARE(verify(system, paths), QByteArray());
    }

    // Nothing ever changes: no timer, only the service and the path unit.
    void no_changes_no_timer()
    {
        SignSchedule only_default;
        only_default.default_playlist = "/p/open.zvl";
        ScheduleUnitOptions options;
        options.program = "/usr/bin/zeltactl";
        options.watched = {"/p/open.zvl"};
        const auto units = schedule_units({only_default}, options, QDate(2026, 12, 14), prague());
        // Without a timer the path unit moves up to index 1, so the position of a unit depends on
        // whether the schedule has changes.
        QCOMPARE(units.size(), size_t(2));
        QCOMPARE(units[1].name, QByteArray("zelta-control-schedule.path"));
    }

    // The program and a playlist in a folder of each name: systemd reads
    // back exactly those paths. verify finds the program only where it is
    // (through sh when systemd takes no such executable name); the
    // condition ConditionPathExists=, parsed as PathChanged= is, prints
    // the path it read.
    void folder_names_read_back_data()
    {
        QTest::addColumn<QByteArray>("folder");
        // systemd expands variables in ExecStart= and specifiers such as %h in settings, so
        // unescaped names like these two would be read as other paths.
        QTest::newRow("dollar") << QByteArray("dol$USER");
        QTest::newRow("percent") << QByteArray("100%h");
        QTest::newRow("apostrophe") << QByteArray("o'brien");
        QTest::newRow("quotes") << QByteArray("say \"hi\"");
        QTest::newRow("backslash") << QByteArray("back\\slash\\");
        QTest::newRow("spaces") << QByteArray(" two  spaces");
        QTest::newRow("non-ASCII") << QByteArray("P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD k\xC5\xAF\xC5\x88");
        // Holds pairs that already look escaped, $$ and %%. They must be escaped again, or systemd
        // would read back one character for two.
        QTest::newRow("all at once") << QByteArray("$${A}%%'\"\\ ;x");
    }
    void folder_names_read_back()
    {
        QFETCH(QByteArray, folder);
        const QTemporaryDir dir;
        const QByteArray base = QFile::encodeName(dir.path()) + '/' + folder;
        QVERIFY(QDir().mkpath(QFile::decodeName(base)));
        const QByteArray program = base + "/zeltactl", playlist = base + "/lunch.zvl";
        // The copy keeps the permissions of /bin/true, so verify finds an executable file under
        // the odd name.
        QVERIFY(QFile::copy(QStringLiteral("/bin/true"), QFile::decodeName(program)));
        // Creates an empty file, which closes at once. It must exist for ConditionPathExists= to
        // succeed further down.
        QFile(QFile::decodeName(playlist)).open(QIODevice::WriteOnly);
        ScheduleUnitOptions options;
        options.program = program;
        options.watched = {playlist};
        // The same odd name goes through the environment setting too, which has quoting of its
        // own.
        options.environment = {{"XDG_CONFIG_HOME", base}};
        const auto units = schedule_units(signs(), options, QDate(2026, 12, 14), prague());
        QStringList paths;
        for (const UnitFile& u : units) {
            QFile f(dir.filePath(QString::fromLatin1(u.name)));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(u.text) == u.text.size());
            paths << f.fileName();
        }
        QCOMPARE(verify(false, paths), QByteArray());
        if (!units[0].text.contains("/bin/sh")) { // a program elsewhere would not be found
            // With the program gone, verify must complain. That shows the clean result before came
            // from finding this very path. Through /bin/sh the check would say nothing, as the
            // shell is still there.
            QFile::remove(QFile::decodeName(program));
            QVERIFY(verify(false, paths).contains("is not executable"));
        }

        const QByteArray path_unit = units.back().text;
        // Finds the playlist's line by the temporary directory in front of the odd folder name.
        // The path unit is the last one, whether or not there is a timer.
        const qsizetype at = path_unit.indexOf("\nPathChanged=" + QFile::encodeName(dir.path()));
        QVERIFY(at > 0);
        // The line break and "PathChanged=" make 13 characters, so the value begins at at + 13 and
        // runs to the next line break. That search starts at at + 1 to step over the break that at
        // itself points to.
        const QByteArray setting = path_unit.mid(at + 13, path_unit.indexOf('\n', at + 1) - at - 13);
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("systemd-analyze"), {QStringLiteral("condition"), QString::fromUtf8("ConditionPathExists=" + setting)});
        QVERIFY(p.waitForFinished(30000));
        const QByteArray said = p.readAll();
        // The output repeats the path as systemd read it, so finding the plain playlist name there
        // proves that the escaping was undone exactly.
        QVERIFY2(p.exitCode() == 0 && said.contains("ConditionPathExists=" + playlist + " succeeded."), said.constData());
    }

    // Where systemd cannot hold a path, the character is named.
    void paths_a_unit_cannot_hold_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QString>("why");
        QTest::newRow("line break") << QByteArray("/p/a\nb.zvl") << "it holds a line break";
        QTest::newRow("tab") << QByteArray("/p/a\tb.zvl") << "it holds a tab";
        QTest::newRow("control character") << QByteArray("/p/a\x1b[0m.zvl") << "it holds the control character 0x1B";
        // The pair C5 99 is a valid character and must pass. E8 opens a longer sequence that the
        // full stop breaks off, so that byte is the one named.
        QTest::newRow("no UTF-8") << QByteArray("/p/\xC5\x99\xE8.zvl") << "it holds the byte 0xE8, which is no UTF-8";
        QTest::newRow("UTF-8 cut short") << QByteArray("/p/a\xC5") << "it holds the byte 0xC5, which is no UTF-8";
        QTest::newRow("blank at the end") << QByteArray("/p/a.zvl ") << "it ends in a blank";
        // In a unit file a backslash at the end of a line joins the next line to it.
        QTest::newRow("backslash at the end") << QByteArray("/p/a\\") << "it ends in a backslash";
        QTest::newRow("relative") << QByteArray("p/a.zvl") << "it is not an absolute path";
    }
    void paths_a_unit_cannot_hold()
    {
        QFETCH(QByteArray, path);
        QFETCH(QString, why);
        QVERIFY(!unit_path(path));
        // Both sides go through the same conversion, so bytes that are no UTF-8 turn into the same
        // replacement characters and still compare equal.
        QCOMPARE(QString::fromStdString(unit_path_problem(path)),
                 QString::fromStdString(path.toStdString()) + " cannot be named in a systemd unit: " + why);
        ScheduleUnitOptions options;
        options.program = "/usr/bin/zeltactl";
        options.watched = {path};
        QVERIFY_THROWS_EXCEPTION(zelta::Exception, schedule_units(signs(), options, QDate(2026, 12, 14), prague()));
        // The watched list is emptied so that the bad path is now the program alone, and the
        // exception can come from nowhere else.
        options.watched.clear();
        options.program = path;
        QVERIFY_THROWS_EXCEPTION(zelta::Exception, schedule_units(signs(), options, QDate(2026, 12, 14), prague()));
        options.program = "/usr/bin/zeltactl";
        options.environment = {{"TZ", path}};
        // A value in the environment need not be a path: it may be relative or end in a blank or a
        // backslash. It is refused just for characters a unit cannot hold, the reasons that begin
        // with "it holds".
        QCOMPARE(units_throw(options), why.startsWith("it holds"));
    }

private:
    // Returns the outcome as a bool because the expected one differs from row to row. Exceptions
    // of other types pass through and fail the test.
    static bool units_throw(const ScheduleUnitOptions& options)
    {
        try {
            schedule_units(signs(), options, QDate(2026, 12, 14), prague());
        } catch (const zelta::Exception&) {
            return true;
        }
        return false;
    }

    // Runs the check with TZ set to Prague, as timer_elapses does.
    static QByteArray verify(bool system, const QStringList& paths) { return verify_units(system, paths, prague_environment()); }
};

QTEST_GUILESS_MAIN(TestScheduleUnits)
#include "test_scheduleunits.moc"
