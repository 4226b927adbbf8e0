// The systemd units of the schedule: accepted by systemd-analyze, and
// their timer fires at exactly the changes the rules resolve to.
#include "signs/scheduleunits.h"

#include "model/errors.h"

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

// The day and clock texts must be valid, since their parse results are dereferenced unchecked. The
// end alone may be "24:00".
ScheduleRule rule(const char* days, const char* from, const char* to, const char* playlist, const char* dates = nullptr)
{
    ScheduleRule r;
    r.days = *parse_days(QString::fromLatin1(days));
    r.from = *parse_clock(QString::fromLatin1(from));
    r.to = *parse_clock(QString::fromLatin1(to), true);
    if (dates)
        parse_dates(QString::fromLatin1(dates), r.first, r.last);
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
    platform.add_rule(rule("sun", "02:30", "04:00", "/p/early.zvl"));
    // Both signs change on weekdays at 11:00 and 14:00, so the shared times must be merged before
    // the lists are compared.
    platform.add_rule(rule("mon-fri", "11:00", "14:00", "/p/lunch.zvl")); // the shop's change too
    return {shop, platform};
}

const QTimeZone& prague()
{
    static const QTimeZone zone("Europe/Prague");
    return zone;
}

// Calendar lines carry no zone, so systemd-analyze reads them in the local one. TZ makes that
// Prague, whatever the machine is set to.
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
    // Takes the local time from the "Next elapse" and "Iter. #" lines, to the minute. The seconds
    // must be 00, so an elapse off the full minute would not be found.
    static const QRegularExpression elapse(QStringLiteral("^\\s*(?:Next elapse|Iter\\. #\\d+): \\w+ (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d):00"));
    for (const QString& line : lines) {
        QProcess p;
        p.setProcessEnvironment(prague_environment());
        // The base lies one second before the span, so that an elapse exactly at its start is
        // still reported. Eight iterations cover a line that fires once a day for seven days.
        p.start(QStringLiteral("systemd-analyze"),
                {QStringLiteral("calendar"), QStringLiteral("--iterations=8"),
                 QStringLiteral("--base-time=") + from.addSecs(-1).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), line});
        // A program that does not start or takes over 30 seconds counts as a failure too. The
        // empty list returned then means nothing, so callers must look at the error first.
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            error = line + QLatin1String(": ") + QString::fromLocal8Bit(p.readAllStandardError());
            return {};
        }
        for (const QString& out : QString::fromLocal8Bit(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const auto m = elapse.match(out);
            // Plain text comparison follows time order because the format has fixed width, with
            // the year first. An elapse exactly at the end of the span is left out.
            if (m.hasMatch() && m.captured(1) < to.toString(QStringLiteral("yyyy-MM-dd HH:mm")))
                found << m.captured(1);
        }
    }
    // Several lines may elapse in the same minute, and they come grouped by line. Sorting and
    // merging gives the same form as the list of changes.
    found.sort();
    found.removeDuplicates();
    return found;
}

} // namespace

class TestScheduleUnits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips every test of the class, including those that never run
        // systemd-analyze.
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
        // True asks for equal lists; false allows extra elapses on the dated days.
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
        const QStringList calendar = schedule_calendar(schedules, day, prague());
        const int64_t from = day_start(prague(), day);
        // Taken from the calendar and not as seven times 24 hours: the week of the spring change
        // has 167 hours, that of the autumn change 169.
        const int64_t to = day_start(prague(), day.addDays(7));
        QStringList changes;
        for (const SignSchedule& s : schedules) {
            // Starting a minute early makes a change at Monday 00:00 show up as a boundary between
            // two segments.
            const auto segments = schedule_timeline(s, from - 60, to, prague());
            // The first segment begins where the span was cut, not at a change, so it is passed
            // over.
            for (size_t i = 1; i < segments.size(); ++i)
                changes << local_time(prague(), segments[i].from).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        }
        changes.sort();
        changes.removeDuplicates();
        // Guards against a comparison of two nearly empty lists, which would prove little.
        QVERIFY(changes.size() > 10);
        QString error;
        const QStringList elapses = timer_elapses(calendar, local_time(prague(), from), local_time(prague(), to), error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        if (exact) {
            QCOMPARE(elapses, changes);
        } else {
            // No change may be missed, even in the week where extra elapses are allowed.
            for (const QString& c : changes)
                QVERIFY2(elapses.contains(c), qPrintable(c));
            // An elapse that is no change must fall on 24, 25 or 26 December. As text, "2026-12-27
            // 00:00" sorts after "2026-12-27", so that one has to be a real change.
            for (const QString& e : elapses)
                QVERIFY2(changes.contains(e) || (e >= QLatin1String("2026-12-24") && e < QLatin1String("2026-12-27")), qPrintable(e));
        }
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
        options.program = qgetenv("ZELTACTL"); // ExecStart= must name a program that exists
        options.system = system;
        // The second path has a percent sign and a blank to be written correctly, and the last two
        // are equal to show that duplicates are merged.
        options.watched = {"/etc/zelta-control/signs.ini", "/home/u/100% sale.zvl", "/p/lunch.zvl", "/p/lunch.zvl"};
        const auto units = schedule_units(signs(), options, QDate(2026, 12, 14), prague());
        QCOMPARE(units.size(), size_t(3));
        QStringList paths;
        for (const UnitFile& u : units) {
            // The file is closed and flushed when f goes out of scope at the end of each turn,
            // before systemd-analyze reads it.
            QFile f(dir.filePath(QString::fromLatin1(u.name)));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(u.text) == u.text.size());
            paths << f.fileName();
        }
        // The checks below rely on this order: service, timer, path.
        const QByteArray service = units[0].text, timer = units[1].text, path = units[2].text;
        QVERIFY(service.contains("\nType=oneshot\n"));
        QVERIFY(service.contains("\nExecStart=\"" + options.program + "\" schedule apply\n"));
        // One text for three lines, so their order and adjacency are checked too. Exit codes 1 and
        // 2 must not lead to a restart.
        QVERIFY(service.contains("\nRestart=on-failure\nRestartPreventExitStatus=1 2\nRestartSec=60\n"));
        QCOMPARE(service.contains("StateDirectory=zelta-control"), system);
        QVERIFY(timer.contains("\nOnCalendar=Mon..Fri *-*-* 11:00:00\n"));
        QVERIFY(timer.contains("\nOnCalendar=2026-12-24 00:00:00\n"));
        QVERIFY(timer.contains("\nPersistent=true\nAccuracySec=1s\n"));
        // systemd expands % in unit files, so a literal one has to be doubled.
        QVERIFY(path.contains("\nPathChanged=/home/u/100%% sale.zvl\n"));
        QCOMPARE(path.count("PathChanged=/p/lunch.zvl\n"), 1);

        const QTemporaryDir runtime; // the user manager's, which verify asks for
        QProcessEnvironment env = prague_environment();
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        QProcess p;
        p.setProcessEnvironment(env);
        // Puts warnings from the error channel into the same text, which must be empty for the
        // test to pass.
        p.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{QStringLiteral("verify"), QStringLiteral("--man=no")};
        if (!system)
            args.prepend(QStringLiteral("--user"));
        p.start(QStringLiteral("systemd-analyze"), args + paths);
        QVERIFY(p.waitForFinished(60000));
        const QByteArray said = p.readAll();
        // An exit code of 0 is not enough: a mere warning also fails the test and is shown as its
        // message.
        QVERIFY2(p.exitCode() == 0 && said.isEmpty(), said.constData());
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
        QCOMPARE(units.size(), size_t(2));
        // Without a timer the path unit moves up to index 1, so a unit's place in the list depends
        // on the schedules.
        QCOMPARE(units[1].name, QByteArray("zelta-control-schedule.path"));
    }

    void paths_a_unit_cannot_hold_data()
    {
        // Bytes and not QString, since one of the paths is not valid UTF-8 and would not survive
        // the conversion.
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("line break") << QByteArray("/p/a\nb.zvl");
        // A line break would end the setting and make the rest of the path a line of its own.
        QTest::newRow("no UTF-8") << QByteArray("/p/\xE8.zvl");
        QTest::newRow("blank at the end") << QByteArray("/p/a.zvl ");
        // A backslash at the end of a line joins it with the next one in a unit file.
        QTest::newRow("backslash at the end") << QByteArray("/p/a\\");
        QTest::newRow("relative") << QByteArray("p/a.zvl");
    }
    void paths_a_unit_cannot_hold()
    {
        QFETCH(QByteArray, path);
        // Checked twice: the path alone is refused, and as the only bad option it makes the whole
        // set of units fail with an exception.
        QVERIFY(!unit_path(path));
        ScheduleUnitOptions options;
        options.program = "/usr/bin/zeltactl";
        options.watched = {path};
        QVERIFY_THROWS_EXCEPTION(zelta::Exception, schedule_units(signs(), options, QDate(2026, 12, 14), prague()));
    }
};

QTEST_GUILESS_MAIN(TestScheduleUnits)
#include "test_scheduleunits.moc"
