// The schedule's rules resolved at given times, in Prague's local time.
#include "signs/schedule.h"

#include <QDateTime>
#include <QTest>

using namespace zelta;

namespace {

// Builds one rule from the text forms the parsers take. The optionals are dereferenced unchecked,
// so days and both clocks must be well formed. A null dates leaves the rule undated.
ScheduleRule rule(const char* days, const char* from, const char* to, const char* playlist, const char* dates = nullptr)
{
    ScheduleRule r;
    r.days = *parse_days(QString::fromLatin1(days));
    r.from = *parse_clock(QString::fromLatin1(from));
    // The flag admits 24:00, which parse_clock takes as an end but refuses as a start.
    r.to = *parse_clock(QString::fromLatin1(to), true);
    if (dates)
        parse_dates(QString::fromLatin1(dates), r);
    r.playlist = playlist;
    return r;
}

// A shop: lunch on weekdays, a party on Friday afternoon (listed later, so
// it wins over lunch and the night), closed at night, a weekend set, and a
// Christmas notice all day (dated, so it wins over everything).
SignSchedule shop()
{
    SignSchedule s;
    s.sign = QStringLiteral("Shop window");
    s.default_playlist = "/p/open.zvl";
    // An end earlier than the start runs past midnight, so this window opened on Monday at 22:00
    // closes on Tuesday at 06:00.
    s.add_rule(rule("daily", "22:00", "06:00", "/p/night.zvl"));     // 1
    s.add_rule(rule("mon-fri", "11:00", "14:00", "/p/lunch.zvl"));   // 2
    s.add_rule(rule("sat,sun", "09:00", "18:00", "/p/weekend.zvl")); // 3
    s.add_rule(rule("fri", "13:00", "23:00", "/p/party.zvl"));       // 4
    // Equal start and end mean the whole day, not an empty window. Three such days in a row make
    // one stretch from 24 December 00:00 to 27 December 00:00.
    s.add_rule(rule("daily", "00:00", "00:00", "/p/xmas.zvl", "2026-12-24..2026-12-26")); // 5
    return s;
}

// Maps the schedule column of due_data to a schedule. A name that matches no branch, such as the
// empty one, yields a schedule with neither default nor rules, which the row "nothing at all"
// relies on.
SignSchedule named(const QString& name)
{
    if (name == QLatin1String("shop"))
        return shop();
    SignSchedule s;
    if (name == QLatin1String("no default")) {
        // With default_playlist left empty, the hours outside lunch resolve to nothing, number -1
        // in the table, rather than to a default.
        s.add_rule(rule("mon-fri", "11:00", "14:00", "/p/lunch.zvl"));
    } else if (name == QLatin1String("only default")) {
        s.default_playlist = "/p/open.zvl";
    } else if (name == QLatin1String("early sunday")) {
        s.default_playlist = "/p/open.zvl";
        s.add_rule(rule("sun", "02:30", "04:00", "/p/early.zvl"));
    } else if (name == QLatin1String("dated first")) {
        // As a file edited by hand may list them.
        s.rules.push_back(rule("daily", "00:00", "00:00", "/p/xmas.zvl", "2026-12-24..2026-12-26"));
        // push_back bypasses the ordering of add_rule and leaves the dated rule first. At noon on
        // 24 December both rules hold, and the dated one must win although this one is listed
        // later.
        s.rules.push_back(rule("daily", "08:00", "20:00", "/p/open.zvl"));
    } else if (name == QLatin1String("every year")) {
        // Christmas on weekdays only, New Year's Eve into New Year's Day.
        s.default_playlist = "/p/open.zvl";
        // Weekday and date must both hold: on Saturday 25 December 2027 this rule is silent and
        // the default shows.
        s.add_rule(rule("mon-fri", "00:00", "00:00", "/p/xmas.zvl", "12-24..12-26"));
        // The range wraps over the year's end, and the window of 1 January itself runs on to 02:00
        // on 2 January.
        s.add_rule(rule("daily", "18:00", "02:00", "/p/party.zvl", "12-31..01-01"));
        s.add_rule(rule("daily", "00:00", "00:00", "/p/leap.zvl", "02-29"));
    } else if (name == QLatin1String("leap day")) {
        s.default_playlist = "/p/open.zvl";
        // An end of 24:00 closes the window at 1 March 00:00. With the year given, the rule holds
        // on a single day and never returns.
        s.add_rule(rule("daily", "00:00", "24:00", "/p/leap.zvl", "2028-02-29..2028-02-29"));
    }
    return s;
}

const QTimeZone& prague()
{
    // Built on the first call and kept, so the returned reference stays valid for the whole run.
    static const QTimeZone zone("Europe/Prague");
    return zone;
}

// "YYYY-MM-DD HH:MM" as the wall clock first reads it, or ISO with an offset.
int64_t instant(const QString& text)
{
    // The letter T tells the two forms apart. The offset form is needed in the autumn hour that
    // occurs twice: 02:30+02:00 and 02:30+01:00 are an hour apart but read the same on the wall.
    if (text.contains(QLatin1Char('T')))
        return QDateTime::fromString(text, Qt::ISODate).toSecsSinceEpoch();
    const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
    // Position 11 skips the ten characters of the date and the blank after them.
    return wall_to_instant(prague(), date, *parse_clock(QStringView(text).mid(11)));
}

// The inverse of instant() for comparisons, to the minute and without an offset, so both passes
// through the repeated autumn hour print alike.
QString local(int64_t t)
{
    return local_time(prague(), t).toString(QStringLiteral("yyyy-MM-ddTHH:mm"));
}

} // namespace

class TestSchedule : public QObject {
    Q_OBJECT
private slots:
    // Runs before the other tests. If the system has no data for the zone, the failure here stops
    // the run instead of showing up as wrong times throughout.
    void initTestCase() { QVERIFY(prague().isValid()); }

    void parsing_data()
    {
        // The kind picks the parser in parsing(): "end" is the clock parser with 24:00 allowed,
        // "clock" the same without it.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("parsed"); // empty: refused
        QTest::newRow("daily") << "days" << "daily" << "daily";
        QTest::newRow("range") << "days" << "mon-fri" << "mon-fri";
        QTest::newRow("list") << "days" << "sat,sun" << "sat,sun";
        // The range runs through Sunday to Monday. The text comes back in week order from Monday,
        // so the one range splits into mon and fri-sun.
        QTest::newRow("wrapping range") << "days" << "fri-mon" << "mon,fri-sun";
        QTest::newRow("all days") << "days" << "Mon-Sun" << "daily";
        // A run of two days is written with a comma, as wed,thu here, while three in a row such as
        // fri-sun become a range.
        QTest::newRow("mixed") << "days" << "mon,wed-thu,sat" << "mon,wed,thu,sat";
        QTest::newRow("bad day") << "days" << "mon-fry" << "";
        QTest::newRow("empty day") << "days" << "mon,,tue" << "";
        QTest::newRow("no days") << "days" << "" << "";
        QTest::newRow("clock") << "clock" << "7:05" << "07:05";
        QTest::newRow("clock 23:59") << "clock" << "23:59" << "23:59";
        QTest::newRow("clock 24:00 only as an end") << "clock" << "24:00" << "";
        QTest::newRow("clock 24:00 as end") << "end" << "24:00" << "24:00";
        QTest::newRow("clock 24:01") << "end" << "24:01" << "";
        QTest::newRow("clock minutes") << "clock" << "12:60" << "";
        // A plain number conversion would accept the plus sign, so this row pins that the clock
        // does not.
        QTest::newRow("clock sign") << "clock" << "+1:00" << "";
        QTest::newRow("clock seconds") << "clock" << "12:00:00" << "";
        QTest::newRow("dates") << "dates" << "2026-12-24..2026-12-26" << "2026-12-24..2026-12-26";
        QTest::newRow("one date") << "dates" << "2028-02-29" << "2028-02-29..2028-02-29";
        QTest::newRow("29 Feb, no leap year") << "dates" << "2027-02-29..2027-03-01" << "";
        // Dates with years must run forwards. The yearly form may run backwards, as 12-31..01-01
        // below does, because it then wraps into the next year.
        QTest::newRow("dates reversed") << "dates" << "2026-12-26..2026-12-24" << "";
        QTest::newRow("dates short") << "dates" << "2026-1-2..2026-01-03" << "";
        QTest::newRow("every year") << "dates" << "12-24..12-26" << "12-24..12-26";
        QTest::newRow("every year over New Year") << "dates" << "12-31..01-01" << "12-31..01-01";
        // Accepted because the day exists in some years, whereas 02-30 exists in none.
        QTest::newRow("every year, one day") << "dates" << "02-29" << "02-29..02-29";
        QTest::newRow("every year, no such day") << "dates" << "02-30" << "";
        QTest::newRow("every year, no such month") << "dates" << "13-01" << "";
        QTest::newRow("a year on one side only") << "dates" << "12-24..2026-12-26" << "";
        QTest::newRow("every year, short") << "dates" << "1-2..01-03" << "";
    }
    // Parses the text and formats the result back, so each row checks the parser together with its
    // writer. A refusal leaves got empty, which equals the empty expected text.
    void parsing()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, parsed);
        QString got;
        if (kind == QLatin1String("days")) {
            if (const auto d = parse_days(text))
                got = days_text(*d);
        } else if (kind == QLatin1String("dates")) {
            ScheduleRule r;
            // parse_dates fills the rule and reports success as its result, unlike the other two
            // parsers, which return an optional value.
            if (parse_dates(text, r))
                got = dates_text(r);
        } else if (const auto c = parse_clock(text, kind == QLatin1String("end"))) {
            got = clock_text(*c);
        }
        QCOMPARE(got, parsed);
    }

    // Rules added out of order keep undated before dated.
    void precedence_order()
    {
        SignSchedule s;
        // add_rule returns the index where the rule landed. The undated u1 goes ahead of d1 and
        // gets 0, d2 follows d1 at 2, and u2 lands at 1, after u1 but before both dated rules.
        QCOMPARE(s.add_rule(rule("daily", "00:00", "00:00", "/d1", "2026-01-01")), 0);
        QCOMPARE(s.add_rule(rule("daily", "00:00", "00:00", "/u1")), 0);
        QCOMPARE(s.add_rule(rule("daily", "00:00", "00:00", "/d2", "2026-01-01")), 2);
        QCOMPARE(s.add_rule(rule("daily", "00:00", "00:00", "/u2")), 1);
        QCOMPARE(s.rules[0].playlist, QByteArray("/u1"));
        QCOMPARE(s.rules[1].playlist, QByteArray("/u2"));
        QCOMPARE(s.rules[2].playlist, QByteArray("/d1"));
        QCOMPARE(s.rules[3].playlist, QByteArray("/d2"));
    }

    // Each row gives a schedule, a moment, the rule expected then and the time of the next change.
    // An empty until means that nothing changes any more.
    void due_data()
    {
        QTest::addColumn<QString>("schedule");
        QTest::addColumn<QString>("at");
        QTest::addColumn<int>("due"); // rule number from 1, 0 default, -1 nothing
        QTest::addColumn<QString>("until");
        // Monday 14 December 2026.
        QTest::newRow("before lunch") << "shop" << "2026-12-14 10:59" << 0 << "2026-12-14T11:00";
        // A window includes its start and excludes its end: 11:00 is already lunch, 14:00 no
        // longer is.
        QTest::newRow("lunch starts") << "shop" << "2026-12-14 11:00" << 2 << "2026-12-14T14:00";
        QTest::newRow("lunch ends") << "shop" << "2026-12-14 14:00" << 0 << "2026-12-14T22:00";
        QTest::newRow("night") << "shop" << "2026-12-14 23:30" << 1 << "2026-12-15T06:00";
        QTest::newRow("night from the day before") << "shop" << "2026-12-15 05:59" << 1 << "2026-12-15T06:00";
        QTest::newRow("Sunday's night on Monday") << "shop" << "2026-12-14 00:30" << 1 << "2026-12-14T06:00";
        // Lunch also holds at 13:30, but its end at 14:00 lies under the party and is no change,
        // so until is 23:00.
        QTest::newRow("later over earlier") << "shop" << "2026-12-18 13:30" << 4 << "2026-12-18T23:00";
        QTest::newRow("later over the night") << "shop" << "2026-12-18 22:30" << 4 << "2026-12-18T23:00";
        QTest::newRow("night after the party") << "shop" << "2026-12-18 23:00" << 1 << "2026-12-19T06:00";
        QTest::newRow("weekend morning") << "shop" << "2026-12-19 06:00" << 0 << "2026-12-19T09:00";
        QTest::newRow("weekend") << "shop" << "2026-12-19 09:00" << 3 << "2026-12-19T18:00";
        // The night would last to 06:00, but the dated rule cuts it off at midnight.
        QTest::newRow("dates over the night") << "shop" << "2026-12-23 23:59" << 1 << "2026-12-24T00:00";
        QTest::newRow("dates over weekdays") << "shop" << "2026-12-24 12:00" << 5 << "2026-12-27T00:00";
        QTest::newRow("dates over the weekend") << "shop" << "2026-12-26 10:00" << 5 << "2026-12-27T00:00";
        // The night that began on 26 December at 22:00 was hidden by the notice and reappears when
        // the dates end.
        QTest::newRow("night after the dates") << "shop" << "2026-12-27 00:00" << 1 << "2026-12-27T06:00";
        QTest::newRow("dates listed first still win") << "dated first" << "2026-12-24 12:00" << 1 << "2026-12-27T00:00";
        QTest::newRow("no default") << "no default" << "2026-12-14 15:00" << -1 << "2026-12-15T11:00";
        QTest::newRow("no default, weekend") << "no default" << "2026-12-19 15:00" << -1 << "2026-12-21T11:00";
        QTest::newRow("default only, never ends") << "only default" << "2026-12-14 15:00" << 0 << "";
        QTest::newRow("nothing at all") << "" << "2026-12-14 15:00" << -1 << "";
        // Spring forward on Sunday 28 March 2027: 02:00 becomes 03:00; the
        // window from 02:30 starts at the change.
        QTest::newRow("spring: before the change") << "early sunday" << "2027-03-28 01:59" << 0 << "2027-03-28T03:00";
        QTest::newRow("spring: at the change") << "early sunday" << "2027-03-28T03:00+02:00" << 1 << "2027-03-28T04:00";
        QTest::newRow("spring: a week later") << "early sunday" << "2027-04-04 02:00" << 0 << "2027-04-04T02:30";
        // Fall back on Sunday 25 October 2026: 03:00 becomes 02:00 again;
        // the window starts at the first 02:30 and holds through the second.
        QTest::newRow("autumn: first 02:30") << "early sunday" << "2026-10-25T02:30+02:00" << 1 << "2026-10-25T04:00";
        // The wall shows 02:10, before the start at 02:30, yet the window opened in the first pass
        // 40 minutes ago and stays open.
        QTest::newRow("autumn: second 02:10") << "early sunday" << "2026-10-25T02:10+01:00" << 1 << "2026-10-25T04:00";
        QTest::newRow("autumn: first 02:29") << "early sunday" << "2026-10-25T02:29+02:00" << 0 << "2026-10-25T02:30";
        QTest::newRow("autumn: long night") << "shop" << "2026-10-25T05:59+01:00" << 1 << "2026-10-25T06:00";
        QTest::newRow("autumn: the night starts") << "shop" << "2026-10-24T22:00+02:00" << 1 << "2026-10-25T06:00";
        QTest::newRow("leap day: before") << "leap day" << "2028-02-28 23:00" << 0 << "2028-02-29T00:00";
        QTest::newRow("leap day") << "leap day" << "2028-02-29 12:00" << 1 << "2028-03-01T00:00";
        QTest::newRow("leap day: after, never again") << "leap day" << "2028-03-01 00:00" << 0 << "";
        // The next change lies more than fourteen months ahead, so the search for it must reach
        // beyond a year.
        QTest::newRow("leap day: years ahead") << "leap day" << "2026-12-14 12:00" << 0 << "2028-02-29T00:00";
        // 24 December 2027 is a Friday, 2028 a Sunday: Christmas from Monday.
        QTest::newRow("every year: Friday") << "every year" << "2027-12-24 12:00" << 1 << "2027-12-25T00:00";
        // The 26th is a Sunday and is left out too, so the next change is the New Year's Eve
        // party.
        QTest::newRow("every year: Saturday") << "every year" << "2027-12-25 12:00" << 0 << "2027-12-31T18:00";
        QTest::newRow("every year: Monday") << "every year" << "2027-12-27 12:00" << 0 << "2027-12-31T18:00";
        QTest::newRow("every year: a year later") << "every year" << "2028-12-25 12:00" << 1 << "2028-12-27T00:00";
        QTest::newRow("every year: over New Year") << "every year" << "2027-12-31 23:59" << 2 << "2028-01-01T02:00";
        QTest::newRow("every year: New Year's night") << "every year" << "2030-01-02 01:00" << 2 << "2030-01-02T02:00";
        QTest::newRow("every year: 29 Feb in a leap year") << "every year" << "2028-02-29 12:00" << 3 << "2028-03-01T00:00";
        // With no 29 February in 2027, the next change is Christmas, when 24 December is a Friday.
        QTest::newRow("every year: none in 2027") << "every year" << "2027-02-28 12:00" << 0 << "2027-12-24T00:00";
    }
    void due()
    {
        QFETCH(QString, schedule);
        QFETCH(QString, at);
        QFETCH(int, due);
        QFETCH(QString, until);
        const SignSchedule s = named(schedule);
        const ScheduleDue d = schedule_due(s, instant(at), prague());
        // Turns the result into the table's numbers: an index from 0 becomes a number from 1,
        // kDefault becomes 0 and anything else -1.
        const int got = d.due >= 0 ? d.due + 1 : d.due == kDefault ? 0 : -1;
        QCOMPARE(got, due);
        QCOMPARE(d.until ? local(*d.until) : QString(), until);
        // The playlist is looked up by the expected number, not by the returned one, so a result
        // whose index and playlist disagree fails.
        const QByteArray playlist = due > 0 ? s.rules[size_t(due - 1)].playlist : due == 0 ? s.default_playlist : QByteArray();
        QCOMPARE(d.playlist, playlist);
    }

    // The spring change shortens the night by an hour, the autumn one
    // lengthens it; both nights still end at 06:00.
    void night_lengths_over_the_changes_data()
    {
        QTest::addColumn<QString>("saturday");
        QTest::addColumn<int>("hours");
        QTest::newRow("spring") << "2027-03-27" << 7;
        QTest::newRow("autumn") << "2026-10-24" << 9;
        QTest::newRow("ordinary") << "2026-12-12" << 8;
    }
    void night_lengths_over_the_changes()
    {
        QFETCH(QString, saturday);
        QFETCH(int, hours);
        const QDate day = QDate::fromString(saturday, Qt::ISODate);
        // Noon to noon takes in the one whole night. The 12 hours are counted from midnight, so on
        // the spring Sunday the span ends at 13:00 and on the autumn one at 11:00, both well after
        // 06:00.
        const auto segments = schedule_timeline(shop(), day_start(prague(), day) + 12 * 3600, day_start(prague(), day.addDays(1)) + 12 * 3600, prague());
        // Here due is the raw index, so 0 is the night rule, not the default as in the table of
        // due_data.
        const auto night = std::find_if(segments.begin(), segments.end(), [](const ScheduleSegment& s) { return s.due == 0; });
        QVERIFY(night != segments.end());
        QCOMPARE(local(night->from), saturday + QLatin1String("T22:00"));
        // The bounds are instants in seconds, so the difference is time really elapsed: 22:00 to
        // 06:00 gives 7, 9 or 8 hours.
        QCOMPARE(int(night->to - night->from), hours * 3600);
    }
};

QTEST_GUILESS_MAIN(TestSchedule)
#include "test_schedule.moc"
