// The week picture of File > Schedule...: blocks where the playlists play,
// checked by colour at known times, and what the pointer is told.
#include "app/language.h"
#include "app/offthread.h"
#include "app/playlistfolder.h"
#include "app/scheduledialog.h"
#include "signs/urgent.h"
#include "view/weekpicture.h"
#include "managerstandin.h"
#include "rendered.h"
#include "windowfixture.h"
#include "zeltactl_run.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTranslator>

using namespace zelta;

namespace {

// The parent folder is made first, so a test can name a path in a folder that does not exist yet.
// If mkpath fails, the open fails after it and the result is false. A short write also gives
// false. The QFile closes as it leaves scope, so the bytes are flushed by the time the caller goes
// on and a dialog or another program can read them.
bool write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// Built once at the first call and handed out by reference. The dialogs and the expected times
// both take their zone from here, so the tests do not depend on the zone of the machine that runs
// them.
const QTimeZone& prague()
{
    static const QTimeZone zone("Europe/Prague");
    return zone;
}

// Must keep the name and port that initTestCase writes for the first sign in signs.ini. The urgent
// record is kept under this sign, and the dialogs opened on "Shop window" are expected to find it.
const Sign kShop{QStringLiteral("Shop window"), QStringLiteral("ttyS0")};

// An urgent message on the sign, as zeltactl urgent leaves it: the
// programme kept, the record marked. Ended again when the guard goes.
auto urgent(const std::vector<QByteArray>& texts, int64_t until)
{
    std::vector<TTextItem> entries;
    for (const QByteArray& t : texts) {
        TTextItem e;
        e.text = t.toStdString();
        entries.push_back(e);
    }
    // The texts are stored before the mark is set. A dialog already open, as in
    // urgent_band_follows_the_record, can then find the texts in place when the mark appears.
    keep_urgent_programme(kShop, Playlist(std::move(entries)));
    mark_urgent(kShop, until);
    // The caller has to keep the returned guard in a named variable, because a discarded one would
    // end the message at once. The guard ends whatever message the shop has at that moment, not
    // particularly the one it was made for, so nested guards simply end it twice.
    return qScopeGuard([] { end_urgent(kShop, 0); });
}

// The manager's answer shown: the dialog asks off the window's thread.
bool answered(ScheduleDialog& dialog)
{
    // The spy only counts signals emitted after it is made. Call this straight after the dialog is
    // constructed or the box is clicked, with no event loop run in between. If the answer has
    // already been delivered, the wait runs its full 20 seconds and returns false.
    QSignalSpy shown(&dialog, &ScheduleDialog::unattendedShown);
    return shown.wait(20000);
}

// The stand-ins first on PATH, once nothing asked earlier is still running
// (it would read PATH while it changes); the old PATH again at the end.
auto manager_on_path(const QTemporaryDir& bin)
{
    // PATH belongs to the whole process, so it may only change while no off-thread question is
    // running. The same wait stands in the guard below, for the change back.
    wait_for_off_thread_work();
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + path);
    return qScopeGuard([path] {
        wait_for_off_thread_work();
        qputenv("PATH", path);
    });
}

// Epoch seconds for a wall clock time: at(2026-12-14, 9, 47) is that day's midnight in Prague plus
// 32400 + 2820 = 35220 seconds. It adds plain elapsed seconds, so on a day when the clocks change,
// times after the change would be an hour off. The dates used here all lie in December.
int64_t at(QDate date, int hour, int minute) { return day_start(prague(), date) + hour * 3600 + minute * 60; }

// Points a quarter of a day's width right and left of its middle: where
// the band is drawn, and where the schedule shows beside it.
QPoint in_band(const WeekPicture* picture, int day, int minute, int side = 1)
{
    // The width of a day is taken from the picture itself, as the distance between Monday's and
    // Tuesday's middles, so the points follow any size of the dialog. With columns 100 pixels
    // wide, side 1 gives 25 pixels right of the middle and side -1 gives 25 left.
    const int column = picture->pointAt(1, 0).x() - picture->pointAt(0, 0).x();
    return picture->pointAt(day, minute) + QPoint(side * column / 4, 0);
}

// Its tooltip as shown.
QString tooltip_at(WeekPicture* picture, QPoint point)
{
    // The help event is sent directly, so the picture handles it before sendEvent returns and
    // there is no hover delay to wait for. The global position is needed as well, since a tooltip
    // is placed in screen coordinates.
    QHelpEvent help(QEvent::ToolTip, point, picture->mapToGlobal(point));
    QApplication::sendEvent(picture, &help);
    // The tooltip's own text may be rich text, so it goes through rendered() and is compared as a
    // reader would see it. An empty string means that no tooltip was up.
    const QString shown = QToolTip::isVisible() ? rendered(QToolTip::text()) : QString();
    QToolTip::hideText();
    return shown;
}

// How many pixels of a 9x9 square around a point are the band's amber.
int amber_around(const QImage& image, QPoint point)
{
    // Offsets run from -4 to 4 both ways, so 81 points are tested and the result lies between 0
    // and 81. They are stepped in widget pixels and scaled afterwards: at a ratio of 2 every
    // second image pixel is sampled, and the limits used by the callers hold on such a screen too.
    int n = 0;
    for (int dx = -4; dx <= 4; ++dx)
        for (int dy = -4; dy <= 4; ++dy)
            n += image.pixelColor((point + QPoint(dx, dy)) * image.devicePixelRatio()) == WeekPicture::urgentColour();
    return n;
}

} // namespace

// The tests share one folder, dir_, and the signs and schedule written there by initTestCase. Qt
// Test runs the slots in the order they are declared, so a test that changes those files has to
// put them back, by a scope guard or by removing what it added. Otherwise later tests find other
// rule counts. QObject must stay the first base, as moc requires.
class TestWeekPicture : public QObject, public WindowFixture {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    // A shop whose Friday party (listed later) overlaps lunch and the
    // night, with a Christmas notice, and a platform with no schedule.
    void initTestCase()
    {
        // These are set before any test opens a dialog, and they point into dir_, so the settings
        // and schedule of the person running the tests are neither read nor changed. "config"
        // holds the user's files and "etc" the machine's; copy_rules_to relies on the two being
        // apart.
        qputenv("XDG_CONFIG_HOME", dir_.filePath("config").toUtf8());
        qputenv("ZELTA_SYSTEM_CONFIG_DIR", dir_.filePath("etc").toUtf8());
        qputenv("XDG_STATE_HOME", dir_.filePath("state").toUtf8());
        qputenv("ZELTA_SYSTEM_STATE_DIR", dir_.filePath("var").toUtf8());
        QVERIFY(write_file(dir_.filePath("config/zelta-control/signs.ini"),
                           "[sign]\nname=\"Shop window\"\nport=\"ttyS0\"\n[sign]\nname=\"Platform 2\"\nport=\"ttyS1\"\n"));
        // The rules become rows 0 to 3 of the list: night, lunch, party, Christmas. Where rules
        // overlap the later one wins, so Friday 13:30, inside both lunch and party, belongs to the
        // party. From 22:00 to 06:00 runs over midnight, and 00:00 to 00:00 covers the whole day.
        // Times outside the rules fall to the default, open.zvl. Many tests count on these four
        // rules and their order.
        QVERIFY(write_file(dir_.filePath("config/zelta-control/schedule.ini"),
                           "[default]\nsign=\"Shop window\"\nplaylist=\"/p/open.zvl\"\n"
                           "[rule]\nsign=\"Shop window\"\ndays=\"daily\"\nfrom=\"22:00\"\nto=\"06:00\"\nplaylist=\"/p/night.zvl\"\n"
                           "[rule]\nsign=\"Shop window\"\ndays=\"mon-fri\"\nfrom=\"11:00\"\nto=\"14:00\"\nplaylist=\"/p/lunch.zvl\"\n"
                           "[rule]\nsign=\"Shop window\"\ndays=\"fri\"\nfrom=\"13:00\"\nto=\"23:00\"\nplaylist=\"/p/party.zvl\"\n"
                           "[rule]\nsign=\"Shop window\"\ndays=\"daily\"\nfrom=\"00:00\"\nto=\"00:00\"\ndates=\"2026-12-24..2026-12-26\"\nplaylist=\"/p/xmas.zvl\"\n"));
    }

    void blocks_by_colour_data()
    {
        // Each row names a week by its Monday, a point in it, and the rule expected there. The
        // rows cover a rule alone, the default, a rule past midnight, and overlaps won by a later
        // rule or by a dated one.
        QTest::addColumn<QString>("monday");
        QTest::addColumn<int>("day");    // from Monday
        QTest::addColumn<QString>("at"); // HH:MM
        QTest::addColumn<int>("rule");   // from 1; 0 the default
        QTest::newRow("lunch") << "2026-12-14" << 0 << "12:00" << 2;
        QTest::newRow("default") << "2026-12-14" << 0 << "08:00" << 0;
        QTest::newRow("night") << "2026-12-14" << 0 << "23:30" << 1;
        // Tuesday 03:00 belongs to the night that began on Monday at 22:00, so the block has to be
        // carried into the next day's column.
        QTest::newRow("night past midnight") << "2026-12-14" << 1 << "03:00" << 1;
        QTest::newRow("party over lunch") << "2026-12-14" << 4 << "13:30" << 3;
        QTest::newRow("lunch before the party") << "2026-12-14" << 4 << "12:30" << 2;
        QTest::newRow("party over the night") << "2026-12-14" << 4 << "22:30" << 3;
        QTest::newRow("Christmas over lunch") << "2026-12-21" << 3 << "12:00" << 4;
        // Five days after Monday the 21st is the 26th, the last day of the Christmas rule. It
        // still wins at 23:30, although the night rule has begun at 22:00.
        QTest::newRow("Christmas over the night") << "2026-12-21" << 5 << "23:30" << 4;
        // The 27th at 01:00 is past the Christmas dates, so the night rule shows again there, even
        // though the evening it started on was covered by Christmas.
        QTest::newRow("the night after Christmas") << "2026-12-21" << 6 << "01:00" << 1;
    }
    void blocks_by_colour()
    {
        QFETCH(QString, monday);
        QFETCH(int, day);
        QFETCH(QString, at);
        QFETCH(int, rule);
        const QDate first = QDate::fromString(monday, Qt::ISODate);
        ScheduleDialog dialog(nullptr, first, prague(), day_start(prague(), first) + 9 * 3600 + 47 * 60); // the line at now clear of the points
        dialog.resize(760, 860);
        dialog.show();
        // The dialog must be on screen at its final size before points are asked for, because
        // pointAt follows the layout.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.signChooser()->currentText(), QStringLiteral("Shop window"));
        QCOMPARE(dialog.rules()->count(), 4);
        WeekPicture* picture = dialog.picture();
        const QImage image = picture->grab().toImage();
        // parse_clock gives an optional that is dereferenced unchecked, so the "at" column must
        // hold valid times; "13:30" becomes 810 minutes. The point is in widget coordinates, while
        // the grabbed image is in device pixels, hence the multiplication by the device pixel
        // ratio on the next line.
        const QPoint point = picture->pointAt(day, *parse_clock(at));
        // The data counts rules from 1 as the dialog words them, and the picture counts from 0.
        // Rule 3, the party, is index 2 here, and 0 in the data stands for the default.
        const int due = rule == 0 ? kDefault : rule - 1;
        QCOMPARE(image.pixelColor(point * image.devicePixelRatio()), picture->colourOf(due));
        // The colour shows what was painted and dueAt shows what the pointer is told. Checking
        // both at one point catches the two drifting apart.
        QCOMPARE(picture->dueAt(point), std::optional<int>(due));
        if (rule == 3)
            QCOMPARE(picture->describe(due), QStringLiteral("Rule 3: fri 13:00-23:00, party.zvl"));
        if (QTest::currentDataTag() == QByteArrayLiteral("party over lunch"))
            QVERIFY(dialog.grab().save(QDir::temp().filePath("zelta-schedule-dialog.png"))); // to look at
    }

    // Any week: previous, next, a date, Today; a dated rule selected shows
    // its week. At the designed size.
    void week_paging()
    {
        const QDate today(2026, 12, 14);
        ScheduleDialog dialog(nullptr, today, prague(), day_start(prague(), today) + 9 * 3600 + 47 * 60);
        dialog.resize(780, 860);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        WeekPicture* picture = dialog.picture();
        WeekBar* bar = dialog.weekBar();
        // Thursday noon: lunch this week, Christmas Eve the next.
        const auto thursday_noon = [&] {
            // The picture is grabbed anew at each call, since paging repaints it; an image kept
            // from before would still show the old week. The answers are C strings, which QCOMPARE
            // compares by their content.
            const QImage image = picture->grab().toImage();
            const QColor c = image.pixelColor(picture->pointAt(3, 12 * 60) * image.devicePixelRatio());
            return c == picture->colourOf(3) ? "xmas" : c == picture->colourOf(1) ? "lunch" : "other";
        };
        QCOMPARE(thursday_noon(), "lunch");
        bar->findChild<QPushButton*>("nextWeek")->click();
        QCOMPARE(bar->week(), QDate(2026, 12, 21));
        QCOMPARE(thursday_noon(), "xmas");
        bar->findChild<QPushButton*>("previousWeek")->click();
        QCOMPARE(bar->week(), today);
        QCOMPARE(thursday_noon(), "lunch");
        bar->findChild<QDateEdit*>("weekDate")->setDate(QDate(2026, 12, 21));
        QCOMPARE(thursday_noon(), "xmas");
        // Today goes back to the date handed to the constructor, 14 December 2026, and not to the
        // machine's own date, so the check holds whenever it is run.
        bar->findChild<QPushButton*>("today")->click();
        QCOMPARE(thursday_noon(), "lunch");
        // The Christmas rule shows its week; an undated one leaves it.
        dialog.rules()->setCurrentRow(3);
        // The bar keeps the date it was given, the first day of the Christmas rule, which is a
        // Thursday. week() is therefore not always a Monday, and any date inside the week may come
        // back.
        QCOMPARE(bar->week(), QDate(2026, 12, 24));
        QVERIFY(dialog.grab().save(QDir::temp().filePath("zelta-schedule-week.png"))); // to look at
        dialog.rules()->setCurrentRow(1);
        QCOMPARE(bar->week(), QDate(2026, 12, 24));
        // Readable: an hour is at least a line of text high.
        QVERIFY(picture->pointAt(0, 60).y() - picture->pointAt(0, 0).y() >= picture->fontMetrics().height());
    }

    // However many playlists, the legend takes no more than its rows.
    void legend_keeps_to_its_rows()
    {
        // The picture is used here without a dialog around it, so the schedule, the week and the
        // zone are passed in directly and nothing is read from disk.
        WeekPicture picture;
        picture.resize(780, 600);
        // Measures how high a day is drawn, from minute 0 to minute 1440, with the given number of
        // differently named playlists. The widget's size is fixed, so height taken by the legend
        // is missing from the day, and the result shrinks as the legend grows.
        const auto day_height = [&](int playlists) {
            SignSchedule s;
            for (int i = 0; i < playlists; ++i) {
                ScheduleRule r;
                r.playlist = "/p/a playlist with a long name " + QByteArray::number(i) + ".zvl";
                s.rules.push_back(r);
            }
            picture.setSchedule(s, QDate(2026, 12, 14), prague());
            return picture.pointAt(0, 1440).y() - picture.pointAt(0, 0).y();
        };
        const int few = day_height(1);
        // Going from one playlist to 40 may cost the day at most 36 pixels. The next check doubles
        // the number to 80 and expects exactly the same height, which shows that the legend has
        // reached its limit and is not just growing slowly.
        QVERIFY(day_height(40) >= few - 2 * 18);
        QCOMPARE(day_height(40), day_height(80));
    }

    // OK saves and closes, Apply saves and stays, Cancel saves nothing.
    void ok_apply_cancel()
    {
        FakeUi fake;
        const QString schedule = dir_.filePath("config/zelta-control/schedule.ini");
        const auto remove_first_rule = [&](ScheduleDialog& dialog) {
            dialog.rules()->setCurrentRow(0);
            dialog.findChild<QPushButton*>("remove")->click();
        };
        // Reads the file again at each call, so it tells what is saved and not what the dialog
        // holds. find() is dereferenced unchecked, so the shop must keep an entry; with four rules
        // and two removed, it does.
        const auto rules = [] { return ScheduleFile::read(SignPlace::User).find(QStringLiteral("Shop window"))->rules.size(); };
        const size_t before = rules();
        QFile file(schedule);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray kept = file.readAll();
        file.close();
        // The bytes are put back as they were read, at whatever point the test ends. It is set up
        // before the first dialog opens, so a failure half way does not leave later tests a
        // shorter schedule.
        const auto restore = qScopeGuard([&] { QVERIFY(write_file(schedule, kept)); });
        {
            // The last argument is the dialog's idea of now. Zero is the start of 1970, far from
            // the week shown, and serves the tests that do not depend on the time of day.
            ScheduleDialog dialog(nullptr, QDate(2026, 12, 14), prague(), 0);
            dialog.show();
            remove_first_rule(dialog);
            dialog.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Cancel)->click();
            QVERIFY(!dialog.isVisible());
            QCOMPARE(rules(), before);
        }
        {
            ScheduleDialog dialog(nullptr, QDate(2026, 12, 14), prague(), 0);
            dialog.show();
            remove_first_rule(dialog);
            dialog.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Apply)->click();
            QVERIFY(dialog.isVisible());
            // Counted from the file: four rules before, three after Apply, two after OK. The
            // second removal is made in the same dialog, which shows that it goes on correctly
            // from the state it has just saved.
            QCOMPARE(rules(), before - 1);
            remove_first_rule(dialog);
            dialog.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
            QVERIFY(!dialog.isVisible());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
            QCOMPARE(rules(), before - 2);
        }
        QVERIFY(fake.boxes.empty());
    }

    // Every playlist has a colour of its own, apart from the default's.
    void colours_apart()
    {
        ScheduleDialog dialog(nullptr, QDate(2026, 12, 14), prague(), 0);
        WeekPicture* picture = dialog.picture();
        // The list starts with the colours of the default and of nothing sent, and grows by one
        // with each rule. Rule 0 is compared with two colours and rule 3 with five, so no two
        // rules can share one.
        QList<QColor> seen{picture->colourOf(kDefault), picture->colourOf(kNothing)};
        for (int rule = 0; rule < 4; ++rule) {
            QVERIFY(!seen.contains(picture->colourOf(rule)));
            seen << picture->colourOf(rule);
        }
    }

    // A sign without a schedule: nothing is sent, all week white.
    void sign_without_schedule()
    {
        ScheduleDialog dialog(nullptr, QDate(2026, 12, 14), prague(), 0);
        dialog.resize(760, 720);
        // Index 1 is "Platform 2", since the chooser lists the signs in the order of signs.ini.
        // The schedule has neither a default nor a rule for it.
        dialog.signChooser()->setCurrentIndex(1);
        QCOMPARE(dialog.rules()->count(), 0);
        WeekPicture* picture = dialog.picture();
        const QImage image = picture->grab().toImage();
        QCOMPARE(image.pixelColor(picture->pointAt(2, 12 * 60) * image.devicePixelRatio()), picture->colourOf(kNothing));
        QCOMPARE(picture->describe(kNothing), QStringLiteral("Nothing is sent"));
    }

    // Add and both Browse buttons start where the playlists were last
    // opened or saved; a field that holds a path offers that path.
    void choosers_start_in_the_playlists_folder()
    {
        FakeUi fake;
        // A file path is handed over, but its folder is what the choosers are expected to offer:
        // shop/week.zvl leads to shop.
        remember_playlist_folder(QFile::encodeName(dir_.filePath("shop/week.zvl")));
        // Other tests open choosers too, so the remembered folder is replaced with an empty one
        // again when this test ends.
        const auto forget = qScopeGuard([] { remember_playlist_folder(QByteArray()); });
        ScheduleDialog dialog(nullptr, QDate(2026, 12, 14), prague(), 0);
        dialog.signChooser()->setCurrentIndex(1); // no rules, no default
        dialog.findChild<QPushButton*>("browse_default")->click();
        dialog.findChild<QPushButton*>("add")->click(); // cancelled: nothing added
        // The selection is cleared before the sign changes, and row 0 is then chosen afresh, so
        // the playlist field is filled from the shop's night rule. Browse then has a path to
        // offer, /p/night.zvl, in place of the remembered folder.
        dialog.rules()->setCurrentRow(-1);
        dialog.signChooser()->setCurrentIndex(0);
        dialog.rules()->setCurrentRow(0);
        dialog.findChild<QPushButton*>("browse")->click();
        // The offers are listed in the order of the clicks: browse_default and add had no path of
        // their own and gave the folder, browse gave the rule's playlist.
        QCOMPARE(fake.open_offered,
                 (QStringList{dir_.filePath("shop"), dir_.filePath("shop"), QStringLiteral("/p/night.zvl")}));
    }

    // A new rule for the platform: Saturday from 10:00, drawn at once and
    // saved beside the signs.
    void edit_and_save()
    {
        FakeUi fake;
        ScheduleDialog dialog(nullptr, QDate(2026, 12, 14), prague(), 0);
        dialog.resize(760, 860);
        dialog.signChooser()->setCurrentIndex(1);
        // The answer is queued before the click, because Add asks for the file within the click
        // itself. With no answer queued the chooser counts as cancelled and no rule is added.
        fake.open_answers << dir_.filePath("cellar.zvl");
        dialog.findChild<QPushButton*>("add")->click();
        QCOMPARE(dialog.rules()->count(), 1);
        // A new rule starts on Monday to Friday, and a click toggles a day. Clicking day0 to day4
        // clears these, and day5 then adds Saturday, which is why the file is expected to say
        // "sat".
        for (int d = 0; d < 5; ++d)
            dialog.findChild<QToolButton*>(QStringLiteral("day%1").arg(d))->click(); // weekdays off
        dialog.findChild<QToolButton*>("day5")->click();
        dialog.findChild<QTimeEdit*>("from")->setTime(QTime(10, 0));
        WeekPicture* picture = dialog.picture();
        const QImage image = picture->grab().toImage();
        // Three points frame the edited rule: Saturday noon is inside it, Saturday 09:00 lies
        // before the new start, and Monday noon is on a day that was cleared. The dialog has not
        // been saved yet, so the picture must follow the edits themselves.
        QCOMPARE(image.pixelColor(picture->pointAt(5, 12 * 60) * image.devicePixelRatio()), picture->colourOf(0));
        QCOMPARE(image.pixelColor(picture->pointAt(5, 9 * 60) * image.devicePixelRatio()), picture->colourOf(kNothing));
        QCOMPARE(image.pixelColor(picture->pointAt(0, 12 * 60) * image.devicePixelRatio()), picture->colourOf(kNothing));
        QVERIFY(dialog.save());
        QVERIFY(fake.boxes.empty());
        const ScheduleFile file = ScheduleFile::read(SignPlace::User);
        // find() points into the file object, so that object is kept in a named variable for as
        // long as the pointer is used.
        const SignSchedule* saved = file.find(QStringLiteral("Platform 2"));
        QVERIFY(saved);
        QCOMPARE(saved->rules.size(), size_t(1));
        QCOMPARE(days_text(saved->rules[0].days), QStringLiteral("sat"));
        QCOMPARE(saved->rules[0].from, 600);
        // The end was never touched: 17 * 60 = 1020 is the 17:00 a new rule starts with, while the
        // start was moved to 10:00, or 600 minutes.
        QCOMPARE(saved->rules[0].to, 17 * 60);
        QCOMPARE(saved->rules[0].playlist, QFile::encodeName(dir_.filePath("cellar.zvl")));
        QCOMPARE(file.find(QStringLiteral("Shop window"))->rules.size(), size_t(4)); // left as it was
        ScheduleDialog again(nullptr, QDate(2026, 12, 14), prague(), 0);
        again.signChooser()->setCurrentIndex(1);
        QCOMPARE(again.rules()->count(), 1);
        // Taken away again, for the other tests.
        again.rules()->setCurrentRow(0);
        again.findChild<QPushButton*>("remove")->click();
        QVERIFY(again.save());
        // With its only rule removed and no default, the sign has nothing left to keep, so its
        // entry is gone from the file and find() gives null.
        QVERIFY(!ScheduleFile::read(SignPlace::User).find(QStringLiteral("Platform 2")));
    }

    // Every year: a yearly rule (as zeltactl writes it) edited and saved
    // stays yearly, its dates as they were; ticking it on fixed dates
    // makes them month and day.
    void yearly_dates_data()
    {
        QTest::addColumn<QString>("dates");
        QTest::addColumn<bool>("tick");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("shown");
        // The "saved" column is the value expected in the file, and "shown" is the text of the
        // first date field, which leaves out the year for a yearly rule.
        QTest::newRow("christmas kept") << "12-24..12-26" << false << "12-24..12-26" << "12-24";
        QTest::newRow("across new year kept") << "12-31..01-01" << false << "12-31..01-01" << "12-31";
        // A single day is written back as a range from that day to itself. February 29 must also
        // survive the date field, though most years do not have it.
        QTest::newRow("leap day kept") << "02-29" << false << "02-29..02-29" << "02-29";
        QTest::newRow("fixed made yearly") << "2026-12-24..2026-12-26" << true << "12-24..12-26" << "12-24";
    }
    void yearly_dates()
    {
        QFETCH(QString, dates);
        QFETCH(bool, tick);
        QFETCH(QString, saved);
        QFETCH(QString, shown);
        const QString sign = QStringLiteral("Platform 2");
        // Set up before the rule is written, so the sign is dropped again even when a check fails
        // on the way. The next data row then starts with an empty "Platform 2".
        const auto cleanup = qScopeGuard([&] {
            ScheduleFile::edit(SignPlace::User, [&](ScheduleFile& f) {
                f.drop(sign);
                return true;
            });
        });
        ScheduleFile::edit(SignPlace::User, [&](ScheduleFile& f) {
            ScheduleRule rule;
            rule.from = 9 * 60;
            rule.to = 17 * 60;
            rule.playlist = "/p/xmas.zvl";
            // If the dates do not parse, the callback leaves before adding the rule, and the check
            // for one rule in the dialog fails further on.
            if (!parse_dates(dates, rule))
                return false;
            f.edit(sign).rules.push_back(rule);
            return true;
        });
        FakeUi fake;
        ScheduleDialog dialog(nullptr, QDate(2026, 12, 14), prague(), 0);
        dialog.signChooser()->setCurrentIndex(1);
        QCOMPARE(dialog.rules()->count(), 1);
        dialog.rules()->setCurrentRow(0);
        auto* yearly = dialog.findChild<QCheckBox*>("yearly");
        // The rows without a tick start from yearly dates, so the box must already be on; the
        // fixed dates start with it off. The click below then only turns it on for the row that
        // asks for it.
        QCOMPARE(yearly->isChecked(), !tick);
        if (tick)
            yearly->click();
        // Moving the start from 09:00 to 10:00 gives the dialog a real change to save in the rows
        // where the dates stay. Without it an untouched file would pass as dates kept.
        dialog.findChild<QTimeEdit*>("from")->setTime(QTime(10, 0));
        QCOMPARE(dialog.findChild<QDateEdit*>("first")->text(), shown);
        QVERIFY(dialog.save());
        QVERIFY(fake.boxes.empty());
        QFile file(dir_.filePath("config/zelta-control/schedule.ini"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY2(bytes.contains("from=\"10:00\""), bytes.constData());
        // The opening quote and the line end are part of what is searched for, so the whole value
        // must match. The shop's own "2026-12-24..2026-12-26" contains no "12-24..12-26" right
        // after a quote and cannot be taken for it.
        QVERIFY2(bytes.contains("dates=\"" + saved.toLatin1() + "\"\n"), bytes.constData());
        const ScheduleFile file_read = ScheduleFile::read(SignPlace::User); // kept: find() points into it
        const SignSchedule* read = file_read.find(sign);
        QVERIFY(read && read->rules.size() == 1 && read->rules[0].yearly);
    }

    // "All signs": the rules and default for every sign, edited and saved
    // as a sign's own, leaving the signs' own as they are; another
    // program's change to them while open is said, not written over.
    void all_signs()
    {
        FakeUi fake;
        // Resets the shared schedule to an empty one whatever happens, since rules for all signs
        // would reach into the tests that follow.
        const auto cleanup = qScopeGuard([] {
            ScheduleFile::edit(SignPlace::User, [](ScheduleFile& f) {
                f.edit_every_sign() = SignSchedule{};
                return true;
            });
        });
        ScheduleDialog dialog(nullptr, QDate(2026, 12, 14), prague(), 0);
        // Two signs from signs.ini and one extra entry after them, so "All signs" is index 2.
        // Adding a sign to the fixture would move it.
        QCOMPARE(dialog.signChooser()->count(), 3);
        QCOMPARE(dialog.signChooser()->itemText(2), QStringLiteral("All signs"));
        dialog.signChooser()->setCurrentIndex(2);
        QCOMPARE(dialog.rules()->count(), 0);
        fake.open_answers << dir_.filePath("lunch.zvl");
        dialog.findChild<QPushButton*>("add")->click();
        QCOMPARE(dialog.rules()->count(), 1);
        auto* def = dialog.findChild<QLineEdit*>("default");
        def->setText(dir_.filePath("open.zvl"));
        // setText does not emit textEdited, which Qt keeps for typing by the user. It is emitted
        // by hand so that the dialog takes the text as an edit.
        emit def->textEdited(def->text());
        QVERIFY(dialog.save());
        // The condition in the message keeps boxes[0] from being indexed when the list is empty.
        QVERIFY2(fake.boxes.empty(), fake.boxes.empty() ? "" : qPrintable(fake.boxes[0].text));
        ScheduleFile file = ScheduleFile::read(SignPlace::User);
        QCOMPARE(file.every_sign().rules.size(), size_t(1));
        QCOMPARE(file.every_sign().rules[0].playlist, QFile::encodeName(dir_.filePath("lunch.zvl")));
        QCOMPARE(file.every_sign().default_playlist, QFile::encodeName(dir_.filePath("open.zvl")));
        QCOMPARE(file.find(QStringLiteral("Shop window"))->rules.size(), size_t(4));
        QVERIFY(!file.find(QStringLiteral("Platform 2")));

        ScheduleDialog again(nullptr, QDate(2026, 12, 14), prague(), 0);
        again.signChooser()->setCurrentIndex(2);
        QCOMPARE(again.rules()->count(), 1);
        again.signChooser()->setCurrentIndex(0);
        QCOMPARE(again.rules()->count(), 4); // its own only
        again.signChooser()->setCurrentIndex(2);
        again.rules()->setCurrentRow(0);
        again.findChild<QPushButton*>("remove")->click();
        // The dialog now holds an unsaved removal while the file gets a new default behind its
        // back, so the two disagree about the same schedule.
        ScheduleFile::edit(SignPlace::User, [](ScheduleFile& f) {
            f.edit_every_sign().default_playlist = "/p/other.zvl";
            return true;
        });
        QVERIFY(!again.save());
        QCOMPARE(int(fake.boxes.size()), 1);
        QVERIFY2(fake.boxes[0].text.startsWith("The rules for all signs were changed by another program"), qPrintable(fake.boxes[0].text));
        // The refused save wrote nothing, so the rule is still in the file. The second save goes
        // through, because the person has been told, and leaves no rules.
        QCOMPARE(ScheduleFile::read(SignPlace::User).every_sign().rules.size(), size_t(1));
        QVERIFY(again.save());
        QCOMPARE(ScheduleFile::read(SignPlace::User).every_sign().rules.size(), size_t(0));
    }

    // Copy Rules To...: the chosen sign's own rules and default replace
    // those of the signs ticked, offered only from its own file; saved by
    // Apply, and Cancel leaves the file as it was.
    void copy_rules_to()
    {
        FakeUi fake;
        const QString signs_path = dir_.filePath("config/zelta-control/signs.ini");
        const QString schedule_path = dir_.filePath("config/zelta-control/schedule.ini");
        const QString machine_path = dir_.filePath("etc/signs.ini");
        QFile signs_file(signs_path), schedule_file(schedule_path);
        QVERIFY(signs_file.open(QIODevice::ReadOnly) && schedule_file.open(QIODevice::ReadOnly));
        const QByteArray signs_before = signs_file.readAll(), schedule_before = schedule_file.readAll();
        // Three files are changed in this test. The two of the user get their old bytes back, and
        // the machine's signs.ini, which did not exist, is removed; otherwise the chooser would
        // have more entries in later tests.
        const auto cleanup = qScopeGuard([&] {
            write_file(signs_path, signs_before);
            write_file(schedule_path, schedule_before);
            QFile::remove(machine_path);
        });
        QVERIFY(write_file(signs_path, signs_before + "[sign]\nname=\"Counter\"\nport=\"ttyS2\"\n[sign]\nname=\"Bus stop\"\nport=\"ttyS3\"\n"));
        QVERIFY(write_file(machine_path, "[sign]\nname=\"Hall\"\nport=\"ttyS4\"\n"));
        QVERIFY(write_file(schedule_path,
                           schedule_before
                               + "[default]\nsign=\"Counter\"\nplaylist=\"/p/counter.zvl\"\n"
                                 "[rule]\nsign=\"Counter\"\ndays=\"mon-fri\"\nfrom=\"11:00\"\nto=\"14:00\"\nplaylist=\"/p/lunch.zvl\"\n"
                                 "[rule]\nsign=\"Counter\"\ndays=\"daily\"\nfrom=\"00:00\"\nto=\"00:00\"\ndates=\"12-24..12-26\"\nplaylist=\"/p/xmas.zvl\"\n"
                                 "[rule]\nsign=\"Bus stop\"\ndays=\"sat\"\nfrom=\"08:00\"\nto=\"09:00\"\nplaylist=\"/p/old.zvl\"\n"));
        // The schedule is copied out by value, since the file object it comes from is a temporary
        // that ends with this statement. It is kept as the pattern the copies are compared with.
        const SignSchedule counter = *ScheduleFile::read(SignPlace::User).find(QStringLiteral("Counter"));
        QCOMPARE(counter.rules.size(), size_t(2));

        QStringList offered;
        // Stands in for the person in the dialog that Copy Rules To... opens. It notes which signs
        // are offered, ticks Bus stop and Platform 2, clears any other box, and accepts. The list
        // is cleared at each call, so it only tells about the latest dialog.
        fake.on_dialog = [&](QDialog& d) {
            offered.clear();
            const auto boxes = d.findChildren<QCheckBox*>("copyTo");
            for (QCheckBox* box : boxes) {
                offered << box->text();
                box->setChecked(box->text() == "Bus stop" || box->text() == "Platform 2");
            }
            return int(QDialog::Accepted);
        };
        const auto copy_from = [](ScheduleDialog& dialog, const QString& sign) {
            // The sign is looked up by its text and not by a fixed index, because this test adds
            // signs and the positions differ from those of the other tests.
            dialog.signChooser()->setCurrentIndex(dialog.signChooser()->findText(sign));
            auto* copy = dialog.findChild<QPushButton*>("copyRules");
            QVERIFY(copy->isEnabled());
            copy->click();
        };

        {
            ScheduleDialog dialog(nullptr, QDate(2026, 12, 14), prague(), 0);
            dialog.signChooser()->setCurrentIndex(dialog.signChooser()->findText("All signs"));
            QVERIFY(!dialog.findChild<QPushButton*>("copyRules")->isEnabled());
            copy_from(dialog, "Counter");
            QCOMPARE(offered, (QStringList{"Shop window", "Platform 2", "Bus stop"})); // not itself, not the machine's Hall
            dialog.signChooser()->setCurrentIndex(dialog.signChooser()->findText("Bus stop"));
            QCOMPARE(dialog.rules()->count(), 2); // the picture and list follow the copy
            dialog.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Apply)->click();
            QVERIFY2(fake.boxes.empty(), fake.boxes.empty() ? "" : qPrintable(fake.boxes[0].text));
        }
        ScheduleFile file = ScheduleFile::read(SignPlace::User);
        for (const QString& sign : {QStringLiteral("Bus stop"), QStringLiteral("Platform 2"), QStringLiteral("Counter")}) {
            const SignSchedule* s = file.find(sign);
            QVERIFY2(s, qPrintable(sign));
            // Equality of the rule lists takes in their order and the yearly Christmas dates.
            // Counter itself is in the loop as well, to show that copying from a sign does not
            // alter it.
            QVERIFY2(s->rules == counter.rules, qPrintable(sign)); // Bus stop's Saturday rule gone
            QCOMPARE(s->default_playlist, QByteArray("/p/counter.zvl"));
        }
        QCOMPARE(file.find(QStringLiteral("Shop window"))->rules.size(), size_t(4));

        // Copied, then Cancel: nothing written.
        QFile saved(schedule_path);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QByteArray after_apply = saved.readAll();
        saved.close();
        {
            ScheduleDialog dialog(nullptr, QDate(2026, 12, 14), prague(), 0);
            // The same two signs are ticked here as before, now with the shop's four rules as the
            // source. There is thus a real change waiting, and the unchanged bytes below show that
            // Cancel dropped it.
            copy_from(dialog, "Shop window");
            dialog.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Cancel)->click();
        }
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), after_apply);
    }

    // Another program's change while the dialog is open: to another sign,
    // kept along with the dialog's; to the sign edited, said, and not
    // written over until Save is pressed again.
    void changed_while_open()
    {
        FakeUi fake;
        ScheduleDialog dialog(nullptr, QDate(2026, 12, 14), prague(), 0);
        // Puts back the two entries touched here: Platform 2 had none, and the shop's default was
        // /p/open.zvl. The shop's rules are never changed, so they need no restoring.
        const auto cleanup = qScopeGuard([] {
            ScheduleFile::edit(SignPlace::User, [](ScheduleFile& f) {
                f.drop(QStringLiteral("Platform 2"));
                f.edit(QStringLiteral("Shop window")).default_playlist = "/p/open.zvl";
                return true;
            });
        });
        dialog.signChooser()->setCurrentIndex(1);
        fake.open_answers << dir_.filePath("cellar.zvl");
        dialog.findChild<QPushButton*>("add")->click();
        // Plays the other program by editing the file directly, without the dialog knowing. Only
        // the default is changed, so a lost change and a lost rule can be told apart afterwards.
        const auto other_program = [](const QString& sign, const QByteArray& playlist) {
            ScheduleFile::edit(SignPlace::User, [&](ScheduleFile& f) {
                f.edit(sign).default_playlist = playlist;
                return true;
            });
        };
        // The dialog has edited Platform 2 only, so this change to the shop is no conflict. Saving
        // must merge by sign: the shop keeps /p/other.zvl and the platform gets its rule.
        other_program(QStringLiteral("Shop window"), "/p/other.zvl");
        QVERIFY(dialog.save());
        QVERIFY(fake.boxes.empty());
        ScheduleFile file = ScheduleFile::read(SignPlace::User);
        QCOMPARE(file.find(QStringLiteral("Shop window"))->default_playlist, QByteArray("/p/other.zvl"));
        QCOMPARE(file.find(QStringLiteral("Platform 2"))->rules.size(), size_t(1));

        fake.open_answers << dir_.filePath("cellar.zvl");
        dialog.findChild<QPushButton*>("add")->click(); // a second rule
        // Now both sides have changed the same sign: the dialog holds two rules and no default,
        // the file one rule and a default. Save returns false, and the file still shows the other
        // program's version.
        other_program(QStringLiteral("Platform 2"), "/p/platform.zvl");
        QVERIFY(!dialog.save());
        QCOMPARE(int(fake.boxes.size()), 1);
        QVERIFY2(fake.boxes[0].text.startsWith("The schedule of Platform 2 was changed by another program"), qPrintable(fake.boxes[0].text));
        file = ScheduleFile::read(SignPlace::User);
        QCOMPARE(file.find(QStringLiteral("Platform 2"))->default_playlist, QByteArray("/p/platform.zvl"));
        QCOMPARE(file.find(QStringLiteral("Platform 2"))->rules.size(), size_t(1));
        // Asked again: the dialog's schedule, as the person now knows.
        QVERIFY(dialog.save());
        file = ScheduleFile::read(SignPlace::User);
        QCOMPARE(file.find(QStringLiteral("Platform 2"))->rules.size(), size_t(2));
        // The dialog's version replaces the sign's whole entry, so the default set by the other
        // program goes as well; the dialog never had one.
        QVERIFY(file.find(QStringLiteral("Platform 2"))->default_playlist.isEmpty());
    }

    // A rule's texts: refused when they break the programme, fitted first,
    // or sent as they are. Saved as 'zeltactl schedule add' keeps them,
    // listed by zeltactl, and shown again when the dialog opens anew.
    void texts_choice_data()
    {
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("fit");
        QTest::addColumn<bool>("as_is");
        QTest::addColumn<QByteArray>("listed"); // after the playlist in 'schedule list'
        QTest::newRow("refuse") << 0 << false << false << QByteArray();
        QTest::newRow("fit first") << 1 << true << false << QByteArray("  (fit)");
        QTest::newRow("as is") << 2 << false << true << QByteArray("  (as is)");
    }
    void texts_choice()
    {
        QFETCH(int, choice);
        QFETCH(bool, fit);
        QFETCH(bool, as_is);
        QFETCH(QByteArray, listed);
        FakeUi fake;
        const QString playlist = dir_.filePath("cellar.zvl");
        {
            ScheduleDialog dialog(nullptr, QDate(2026, 12, 14), prague(), 0);
            dialog.signChooser()->setCurrentIndex(1);
            fake.open_answers << playlist;
            dialog.findChild<QPushButton*>("add")->click();
            auto* texts = dialog.findChild<QComboBox*>("texts");
            QVERIFY(texts->isEnabled());
            QCOMPARE(texts->currentIndex(), 1); // a new rule fits its texts
            QCOMPARE(texts->count(), 3);
            // Setting a combo box to the index it already has emits no change, and a new rule
            // starts at 1. The detour goes 1 to 2 to 1 for "fit first" and 0 to 2 for "as is", so
            // the final step is a real change in every row.
            texts->setCurrentIndex((choice + 1) % 3); // from another choice: each row changes it
            texts->setCurrentIndex(choice);
            QVERIFY(dialog.save());
            QVERIFY(fake.boxes.empty());
        }
        const ScheduleFile file = ScheduleFile::read(SignPlace::User);
        const SignSchedule* saved = file.find(QStringLiteral("Platform 2"));
        QVERIFY(saved && saved->rules.size() == 1);
        QCOMPARE(saved->rules[0].fit, fit);
        QCOMPARE(saved->rules[0].as_is, as_is);
        const auto r = run_zeltactl({"schedule", "list", "Platform 2"});
        QCOMPARE(r.exit_code, 0);
        // The line end right after the mark matters: for "refuse" the mark is empty, and only the
        // line end shows that neither "(fit)" nor "(as is)" follows the playlist.
        QVERIFY2(r.out.contains(QFile::encodeName(playlist) + listed + '\n'), r.out.constData());

        ScheduleDialog again(nullptr, QDate(2026, 12, 14), prague(), 0);
        again.signChooser()->setCurrentIndex(1);
        again.rules()->setCurrentRow(0);
        QCOMPARE(again.findChild<QComboBox*>("texts")->currentIndex(), choice);
        QVERIFY(again.rules()->item(0)->text().endsWith(QString::fromLatin1(listed.isEmpty() ? "cellar.zvl" : listed)));
        // Taken away again, for the other tests.
        again.findChild<QPushButton*>("remove")->click();
        QVERIFY(again.save());
    }

    // The rule editor warns, by row and letters, about a rule whose playlist
    // would be refused or garbled as the rule sends it.
    void rule_warnings()
    {
        FakeUi fake;
        const QString playlist = dir_.filePath("czech.zvl");
        QFile f(playlist);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The second item carries three letters outside ASCII, written as bytes, while the first
        // is plain. The warnings should therefore name row 2, counted from 1, and list the letters
        // in the order they stand in the text.
        f.write("[info]\r\nsig=ZELTA\r\nicount=2\r\n[TxItem(0x0)]\r\nText=Open\r\nMode=1\r\nSpeed=1\r\nDuration=0\r\nBlink=0\r\n"
                "[TxItem(0x1)]\r\nText=\x8Atastn\xE9 V\xE1noce\r\nMode=1\r\nSpeed=1\r\nDuration=0\r\nBlink=0\r\n");
        // Closed before the dialog is opened, so the buffered bytes are on disk when the playlist
        // is read.
        f.close();
        ScheduleDialog dialog(nullptr, QDate(2026, 12, 14), prague(), 0);
        dialog.signChooser()->setCurrentIndex(1);
        fake.open_answers << playlist;
        dialog.findChild<QPushButton*>("add")->click();
        auto* texts = dialog.findChild<QComboBox*>("texts");
        auto* warnings = dialog.findChild<QLabel*>("rule_warnings");
        // isHidden is asked and not isVisible, because this dialog is never shown and a child of
        // an unshown window is not visible in any case. isHidden tells whether the label itself
        // was hidden.
        QVERIFY(warnings && warnings->isHidden()); // fitted: reads right
        texts->setCurrentIndex(0);
        QVERIFY(!warnings->isHidden());
        QCOMPARE(warnings->text(), QString::fromUtf8("rule 1 (czech.zvl): row 2 would be refused: its text breaks the programme (\u0160 \u00E9 \u00E1)"));
        // The same row reads differently by choice: index 0 refuses the text, index 2 sends it and
        // the letters arrive wrong, and index 1, the start, gives no warning.
        texts->setCurrentIndex(2);
        QCOMPARE(warnings->text(), QString::fromUtf8("rule 1 (czech.zvl): row 2 would be garbled: \u0160 \u00E9 \u00E1 arrive as other letters (fit the rule's texts)"));
    }

    // Moving a rule changes which one wins; a dated rule stays after the
    // undated ones.
    void move_changes_precedence()
    {
        ScheduleDialog dialog(nullptr, QDate(2026, 12, 14), prague(), 0);
        dialog.resize(760, 860);
        auto* up = dialog.findChild<QPushButton*>("up");
        // Row 3 is the dated Christmas rule and the row above it is undated. Up is disabled there,
        // since moving would break the order of undated rules first.
        dialog.rules()->setCurrentRow(3);
        QVERIFY(!up->isEnabled());
        dialog.rules()->setCurrentRow(2); // the party
        QVERIFY(up->isEnabled());
        up->click();
        QCOMPARE(dialog.rules()->currentRow(), 1);
        WeekPicture* picture = dialog.picture();
        // Friday 13:30 lies in both rules. Party moved up to row 1, so lunch is now row 2,
        // described as Rule 3, and wins as the later one. Nothing is saved, so the file keeps the
        // old order for the following tests.
        QCOMPARE(picture->describe(*picture->dueAt(picture->pointAt(4, 13 * 60 + 30))),
                 QStringLiteral("Rule 3: mon-fri 11:00-14:00, lunch.zvl")); // lunch, now the later one
        QVERIFY(dialog.rules()->item(2)->text().contains("lunch.zvl"));
    }

    // Run unattended stays ticked only while the manager runs the units;
    // otherwise it is unticked, and says why in plain words.
    void run_unattended_data()
    {
        QTest::addColumn<int>("manager");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("says");
        // Now is Monday 12:00 in this test. Lunch is playing and ends at 14:00, when the default
        // takes over, which is the next change announced.
        QTest::newRow("running") << int(Manager::Active) << true << "Next change: 2026-12-14 14:00 (Shop window)\nThe timers stop at logout";
        // The text is compared by its beginning only, so the words stop before the user's name,
        // which differs between machines.
        QTest::newRow("no manager") << int(Manager::Unreachable) << false
                                    << "Not running: No service manager answers for this user: systemd is not running here, "
                                       "or there is no user session (as root: loginctl enable-linger ";
        QTest::newRow("inactive") << int(Manager::Inactive) << false << "Not running: zelta-control-schedule.timer is not active (inactive)";
    }
    void run_unattended()
    {
        QFETCH(int, manager);
        QFETCH(bool, ticked);
        QFETCH(QString, says);
        QTemporaryDir bin;
        QVERIFY(write_manager_standins(bin.path(), Manager(manager)));
        const auto path = manager_on_path(bin);
        // A prefix shared by the unit files; the suffix, "timer" or "path", is added where a file
        // is checked.
        const QString units = dir_.filePath("config/systemd/user/zelta-control-schedule.");
        FakeUi fake;
        auto open = [&] {
            // Gives a dialog that has already shown the manager's first answer, or null when none
            // came in time, which the QVERIFY after each call turns into a failure. Since that
            // first answer is used up here, the answered() after a click waits for the next one.
            auto dialog = std::make_unique<ScheduleDialog>(nullptr, QDate(2026, 12, 14), prague(),
                                                           day_start(prague(), QDate(2026, 12, 14)) + 12 * 3600);
            return answered(*dialog) ? std::move(dialog) : nullptr;
        };
        {
            auto dialog = open();
            QVERIFY(dialog);
            auto* unattended = dialog->findChild<QCheckBox*>("unattended");
            auto* next = dialog->findChild<QLabel*>("next");
            QVERIFY(!unattended->isChecked());
            unattended->click();
            QVERIFY(answered(*dialog));
            QVERIFY2(fake.boxes.empty(), fake.boxes.empty() ? "" : qPrintable(fake.boxes.front().text));
            QCOMPARE(unattended->isChecked(), ticked);
            QVERIFY2(next->text().startsWith(says), qPrintable(next->text()));
            QVERIFY(!next->text().contains("Failed to connect"));
            // Nothing half installed stays behind to claim otherwise.
            QCOMPARE(QFile::exists(units + "timer"), ticked);
            QCOMPARE(QFile::exists(units + "path"), ticked);
        }
        // Reopened: the manager's word, not the files'.
        QVERIFY(write_manager_standins(bin.path(), Manager::Inactive));
        if (ticked) {
            auto dialog = open();
            QVERIFY(dialog);
            auto* unattended = dialog->findChild<QCheckBox*>("unattended");
            auto* next = dialog->findChild<QLabel*>("next");
            QVERIFY(!unattended->isChecked());
            QVERIFY2(next->text().startsWith("Not running: zelta-control-schedule.timer is not active"), qPrintable(next->text()));
            QVERIFY(write_manager_standins(bin.path(), Manager::Active));
            // The assignment destroys the previous dialog and the widgets in it, so both pointers
            // have to be fetched again from the new one.
            dialog = open();
            QVERIFY(dialog);
            unattended = dialog->findChild<QCheckBox*>("unattended");
            next = dialog->findChild<QLabel*>("next");
            QVERIFY(unattended->isChecked());
            unattended->click(); // unticked: says what went
            QVERIFY(answered(*dialog));
            QVERIFY(!QFile::exists(units + "timer"));
            QCOMPARE(next->text(), QStringLiteral("Not running: removed zelta-control-schedule.service, zelta-control-schedule.timer, "
                                                  "zelta-control-schedule.path."));
        }
        wait_for_off_thread_work();
        QFile calls(bin.filePath("calls"));
        QVERIFY(calls.open(QIODevice::ReadOnly));
        // Compares two truths: the enable call is expected when the manager is active or inactive,
        // and must be missing when it cannot be reached.
        QVERIFY(calls.readAll().contains("--user enable --now zelta-control-schedule.path zelta-control-schedule.timer\n") == (manager != int(Manager::Unreachable)));
    }

    // A manager that does not answer holds neither the dialog nor its
    // closing: the tick waits, disabled, and says so; an install that was
    // under way when the dialog closed goes on to its end.
    void unattended_with_a_hanging_manager()
    {
        QTemporaryDir bin;
        QVERIFY(write_manager_standins(bin.path(), Manager::Hangs));
        const auto path = manager_on_path(bin);
        const QString units = dir_.filePath("config/systemd/user/zelta-control-schedule.");
        const QString answer = bin.filePath("answer");
        // Creates the answer file on the way out, even after a failed check. It is declared after
        // the PATH guard and so runs before it; the other way round, that guard would wait for
        // work that is itself waiting for the answer.
        const auto answered_at_last = qScopeGuard([&] { QFile(answer).open(QIODevice::WriteOnly); });
        // The log of calls so far, or empty when nothing has been called yet, so it can be polled
        // from the start.
        auto called = [&] {
            QFile calls(bin.filePath("calls"));
            return calls.open(QIODevice::ReadOnly) ? calls.readAll() : QByteArray();
        };
        FakeUi fake;
        auto open = [] {
            return std::make_unique<ScheduleDialog>(nullptr, QDate(2026, 12, 14), prague(),
                                                    day_start(prague(), QDate(2026, 12, 14)) + 12 * 3600);
        };
        {
            auto dialog = open();
            auto* unattended = dialog->findChild<QCheckBox*>("unattended");
            QVERIFY(!unattended->isEnabled());
            QCOMPARE(dialog->findChild<QLabel*>("next")->text(), QStringLiteral("Asking the service manager..."));
            QTRY_VERIFY(called().contains("systemctl --user show"));
            // The rest of the dialog is there to use meanwhile.
            QVERIFY(dialog->rules()->count() > 0);
            dialog->signChooser()->setCurrentIndex(1);
            QCOMPARE(dialog->rules()->count(), 0);
        }
        // Closed while the manager still says nothing.
        QVERIFY(!called().contains("answered"));

        QVERIFY(QFile(answer).open(QIODevice::WriteOnly));
        {
            auto dialog = open();
            QVERIFY(answered(*dialog));
            auto* unattended = dialog->findChild<QCheckBox*>("unattended");
            QVERIFY(unattended->isEnabled());
            QVERIFY(!unattended->isChecked());
            // Taken away again before the click, so the install stops at its first question to the
            // manager while the dialog is still open.
            QVERIFY(QFile::remove(answer));
            unattended->click();
            QVERIFY(!unattended->isEnabled());
            // Waits until the install has really begun. Closing the dialog before that would not
            // test an install that is under way.
            QTRY_VERIFY(called().contains("systemctl --user daemon-reload"));
        }
        // With the answer still held back the install must not have reached this step. Once the
        // answer file is there and the work has ended, the same call is in the log, although its
        // dialog is long gone.
        QVERIFY(!called().contains("enable --now"));
        QVERIFY(QFile(answer).open(QIODevice::WriteOnly));
        wait_for_off_thread_work();
        QVERIFY(called().contains("--user enable --now zelta-control-schedule.path zelta-control-schedule.timer\n"));
        QVERIFY(QFile::exists(units + "path"));
        {
            // Taken away again, for the other tests.
            auto dialog = open();
            QVERIFY(answered(*dialog));
            auto* unattended = dialog->findChild<QCheckBox*>("unattended");
            QVERIFY(unattended->isChecked());
            unattended->click();
            QVERIFY(answered(*dialog));
        }
        QVERIFY(!QFile::exists(units + "path"));
    }

    // A schedule that cannot be read whole: ticking installs nothing and
    // takes nothing away, and says which line.
    void unattended_refuses_an_unreadable_schedule()
    {
        QTemporaryDir bin;
        QVERIFY(write_manager_standins(bin.path(), Manager::Inactive));
        const auto path = manager_on_path(bin);
        const QString units = dir_.filePath("config/systemd/user/zelta-control-schedule.");
        QVERIFY(QDir().mkpath(dir_.filePath("config/systemd/user")));
        // A unit file that was there before the tick. Its bytes are compared at the end, to show
        // that a refused install neither rewrites nor removes it.
        QVERIFY(write_file(units + "service", "[Service]\nExecStart=/bin/true\n")); // from an earlier install
        const auto remove_unit = qScopeGuard([&] { QFile::remove(units + "service"); });
        QFile schedule(dir_.filePath("config/zelta-control/schedule.ini"));
        // Opened for reading and writing because readAll leaves the position at the end, so the
        // write that follows appends the bad rule after the whole schedule.
        QVERIFY(schedule.open(QIODevice::ReadWrite));
        const QByteArray whole = schedule.readAll();
        QVERIFY(schedule.write("\n[rule]\nsign=\"Shop window\"\ndays=\"someday\"\n"));
        // Closing flushes the added rule for the dialog to read, and lets the guard below open the
        // same QFile again, this time truncating it to restore the old bytes.
        schedule.close();
        const auto restore = qScopeGuard([&] {
            if (schedule.open(QIODevice::WriteOnly | QIODevice::Truncate))
                schedule.write(whole);
        });
        // Starts the log afresh, so an "enable" found at the end can only come from this dialog.
        QFile::remove(bin.filePath("calls"));
        FakeUi fake;
        ScheduleDialog dialog(nullptr, QDate(2026, 12, 14), prague(), day_start(prague(), QDate(2026, 12, 14)) + 12 * 3600);
        QVERIFY(answered(dialog));
        auto* unattended = dialog.findChild<QCheckBox*>("unattended");
        unattended->click();
        QVERIFY(answered(dialog));
        QVERIFY(!unattended->isChecked());
        const QString said = dialog.findChild<QLabel*>("next")->text();
        QVERIFY2(said.contains("schedule.ini, line ") && said.contains("Nothing was installed"), qPrintable(said));
        QVERIFY(!QFile::exists(units + "path") && !QFile::exists(units + "timer"));
        QFile service(units + "service");
        QVERIFY(service.open(QIODevice::ReadOnly));
        QCOMPARE(service.readAll(), QByteArray("[Service]\nExecStart=/bin/true\n"));
        QFile calls(bin.filePath("calls"));
        // A missing log passes too: it means that the manager was never called.
        QVERIFY(!calls.open(QIODevice::ReadOnly) || !calls.readAll().contains("enable"));
    }

    // A sign with a schedule on the port the window holds: its sends wait,
    // and the dialog says so; a sign without a schedule is not named.
    void window_holds_port()
    {
        FakeUi fake;
        ScheduleDialog dialog(nullptr, QDate(2026, 12, 14), prague(), day_start(prague(), QDate(2026, 12, 14)));
        auto* held = dialog.findChild<QLabel*>("held");
        // ttyS1 belongs to Platform 2, which has no schedule, so there is nothing to say. The next
        // call uses "/dev/ttyS0" while signs.ini says "ttyS0": the two spellings must be taken as
        // the same port.
        dialog.setWindowPort("ttyS1");
        QVERIFY(held->text().isEmpty());
        dialog.setWindowPort("/dev/ttyS0");
        QCOMPARE(held->text(), QStringLiteral("scheduled sends to Shop window wait while this window holds /dev/ttyS0 (untick Connected)"));
        // A null port stands for a window that holds none, and the earlier notice has to go.
        dialog.setWindowPort(QString());
        QVERIFY(held->text().isEmpty());
    }

    // An urgent message holds its sign from now to its end: a band of its
    // own beside the blocks it holds back, told apart by pixels and by the
    // pointer; before now and after its end the schedule alone.
    void urgent_band_data()
    {
        // The message runs from now, Monday 09:47, to Tuesday 14:00, and the points lie on either
        // side of both ends and just past midnight.
        QTest::addColumn<int>("day");
        QTest::addColumn<QString>("at");
        QTest::addColumn<bool>("band");
        QTest::newRow("after now") << 0 << "12:00" << true;
        QTest::newRow("before now") << 0 << "08:00" << false;
        QTest::newRow("over midnight") << 1 << "00:30" << true;
        QTest::newRow("next day before its end") << 1 << "13:30" << true;
        QTest::newRow("next day after its end") << 1 << "14:30" << false;
        QTest::newRow("the day after") << 2 << "12:00" << false;
    }
    void urgent_band()
    {
        QFETCH(int, day);
        QFETCH(QString, at);
        QFETCH(bool, band);
        const QDate monday(2026, 12, 14);
        // The literal is split after \xf8 because the next letter, e, is a hex digit and would be
        // read as part of the escape. ::at is written in full because the fetched column named at
        // hides the function here.
        const auto ended = urgent({"Zav\xf8" "eno", "Pol\xe9vka vyprod\xe1na"}, ::at(monday.addDays(1), 14, 0));
        ScheduleDialog dialog(nullptr, monday, prague(), ::at(monday, 9, 47));
        dialog.resize(780, 860);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        WeekPicture* picture = dialog.picture();
        // One rectangle for each day touched: Monday from 09:47 to midnight, and Tuesday from
        // midnight to 14:00.
        QCOMPARE(picture->urgentRects().size(), size_t(2));
        const int minute = *parse_clock(at);
        const QPoint point = in_band(picture, day, minute);
        const QImage image = picture->grab().toImage();
        QCOMPARE(picture->urgentAt(point), band);
        // The schedule stays in view beside the band.
        const QPoint beside = in_band(picture, day, minute, -1);
        QCOMPARE(image.pixelColor(beside * image.devicePixelRatio()), picture->colourOf(*picture->dueAt(beside)));
        if (band) {
            // More than 30 of the 81 points must be amber. The limit leaves room for other things
            // drawn in the square, while outside the band not a single amber pixel is allowed.
            QVERIFY2(amber_around(image, point) > 30, qPrintable(QString::number(amber_around(image, point))));
            QCOMPARE(tooltip_at(picture, point), QStringLiteral("Urgent message until %1 14:00\nZavřeno\nPolévka vyprodána")
                                                     .arg(QLocale().toString(monday.addDays(1), QStringLiteral("ddd d.M.yyyy"))));
        } else {
            QCOMPARE(amber_around(image, point), 0);
            QCOMPARE(tooltip_at(picture, point), picture->describe(*picture->dueAt(point)));
        }
        QCOMPARE(picture->urgentLabel(),
                 QStringLiteral("Zavřeno, until %1 14:00").arg(QLocale().toString(monday.addDays(1), QStringLiteral("ddd d.M."))));
    }

    // Across the end of a week: Sunday night on one page, Monday's small
    // hours on the next; the legend names it on both, and on neither
    // page after.
    void urgent_band_across_pages()
    {
        const QDate monday(2026, 12, 14);
        const auto ended = urgent({"Night works"}, at(monday.addDays(7), 2, 0));
        // Now is Sunday 22:00 and the end is Monday 02:00, so each page gets one rectangle of two
        // hours: Sunday 22:00 to 24:00 on the first, Monday 00:00 to 02:00 on the second.
        ScheduleDialog dialog(nullptr, monday, prague(), at(monday.addDays(6), 22, 0));
        dialog.resize(780, 860);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        WeekPicture* picture = dialog.picture();
        QCOMPARE(picture->urgentRects().size(), size_t(1));
        QVERIFY(picture->urgentAt(in_band(picture, 6, 23 * 60)));
        QVERIFY(!picture->urgentAt(in_band(picture, 6, 21 * 60)));
        // A point in the legend, four pixels above the lower edge of the picture. It stays valid
        // while paging because the widget keeps its size.
        const QPoint legend(picture->pointAt(0, 0).x(), picture->height() - 4);
        QVERIFY(tooltip_at(picture, legend).startsWith(picture->urgentLabel() + QLatin1Char('\n')));
        dialog.weekBar()->findChild<QPushButton*>("nextWeek")->click();
        QCOMPARE(picture->urgentRects().size(), size_t(1));
        QVERIFY(picture->urgentAt(in_band(picture, 0, 60)));
        QVERIFY(!picture->urgentAt(in_band(picture, 0, 3 * 60)));
        QVERIFY(tooltip_at(picture, legend).startsWith(picture->urgentLabel() + QLatin1Char('\n')));
        dialog.weekBar()->findChild<QPushButton*>("nextWeek")->click();
        QVERIFY(picture->urgentRects().empty());
        QVERIFY(!tooltip_at(picture, legend).contains(QStringLiteral("Night works")));
    }

    // No band for a sign without a message, for the rules of all signs,
    // for a message whose end has passed, nor once the end comes while the
    // dialog is open.
    void no_urgent_band()
    {
        const QDate monday(2026, 12, 14);
        const auto ended = urgent({"Closed"}, at(monday, 14, 0));
        {
            ScheduleDialog dialog(nullptr, monday, prague(), at(monday, 9, 47));
            dialog.show();
            QVERIFY(!dialog.picture()->urgentRects().empty());
            dialog.signChooser()->setCurrentText(QStringLiteral("Platform 2"));
            QVERIFY(dialog.picture()->urgentRects().empty());
            QVERIFY(dialog.picture()->urgentLabel().isEmpty());
            dialog.signChooser()->setCurrentText(QStringLiteral("All signs"));
            // setCurrentText on a chooser that cannot be edited does nothing when no entry
            // matches. This makes sure that the sign really changed before the empty band is taken
            // as proof.
            QCOMPARE(dialog.signChooser()->currentText(), QStringLiteral("All signs"));
            QVERIFY(dialog.picture()->urgentRects().empty());
        }
        {
            // Now is exactly the end of the message. The end does not belong to it any more, so
            // the band is missing from the start.
            ScheduleDialog dialog(nullptr, monday, prague(), at(monday, 14, 0));
            dialog.show();
            QVERIFY(dialog.picture()->urgentRects().empty());
        }
        // Now is 13:59:59, one second before the end. The dialog has to let its time run on from
        // there and drop the band by itself, for which three seconds are allowed.
        ScheduleDialog dialog(nullptr, monday, prague(), at(monday, 13, 59) + 59);
        dialog.resize(780, 860);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        WeekPicture* picture = dialog.picture();
        const QPoint point = in_band(picture, 0, 13 * 60 + 59);
        QVERIFY(picture->urgentAt(point));
        QTRY_VERIFY_WITH_TIMEOUT(picture->urgentRects().empty(), 3000);
        QVERIFY(!picture->urgentAt(point));
        QVERIFY(picture->urgentLabel().isEmpty());
        const QImage image = picture->grab().toImage();
        QCOMPARE(amber_around(image, picture->pointAt(0, 14 * 60 + 30)), 0);
    }

    // A message started or ended by another program (zeltactl, the
    // bridge) while the dialog is open comes and goes with the sign's record.
    void urgent_band_follows_the_record()
    {
        const QDate monday(2026, 12, 14);
        ScheduleDialog dialog(nullptr, monday, prague(), at(monday, 9, 47));
        dialog.show();
        QVERIFY(dialog.picture()->urgentRects().empty());
        {
            const auto ended = urgent({"Closed"}, at(monday, 14, 0));
            // The dialog hears of the record through the event loop, so the check is repeated
            // until it holds instead of being made once.
            QTRY_VERIFY(!dialog.picture()->urgentRects().empty());
            QCOMPARE(dialog.picture()->urgentLabel(), QStringLiteral("Closed, until 14:00"));
            // A second message on the same sign replaces the first, and the label must follow. At
            // the end of the block both guards run, the inner one first, and the outer finds the
            // message already ended.
            const auto replaced = urgent({"Open again at 15:00"}, at(monday, 15, 0));
            QTRY_COMPARE(dialog.picture()->urgentLabel(), QStringLiteral("Open again at 15:00, until 15:00"));
        }
        QTRY_VERIFY(dialog.picture()->urgentRects().empty());
    }

    // The texts are the sign's bytes: markup, entities and line breaks are
    // shown as written (on one line), controls as spaces; a first text
    // that is empty gives way to the next; a long text or many are cut short.
    void urgent_hostile_texts_data()
    {
        QTest::addColumn<QByteArrayList>("texts");
        QTest::addColumn<QString>("first"); // in the label
        QTest::addColumn<QStringList>("lines"); // of the tooltip, after its end
        QTest::newRow("markup") << QByteArrayList{"<b>BOLD<i>it", "<img src=x.png>"} << "<b>BOLD<i>it"
                                << QStringList{"<b>BOLD<i>it", "<img src=x.png>"};
        QTest::newRow("entities") << QByteArrayList{"caf&eacute; &amp; &lt;bar&gt;"} << "caf&eacute; &amp; &lt;bar&gt;"
                                  << QStringList{"caf&eacute; &amp; &lt;bar&gt;"};
        QTest::newRow("document") << QByteArrayList{"<qt>plain <table><tr><td>cell"} << "<qt>plain <table><tr><td>cell"
                                  << QStringList{"<qt>plain <table><tr><td>cell"};
        // The carriage return and line feed together become one space, while the written <br>
        // stays as four characters.
        QTest::newRow("line breaks") << QByteArrayList{"one\r\ntwo<br>three"} << "one two<br>three"
                                     << QStringList{"one two<br>three"};
        // The control at the start is dropped, and the one after "bell", the space and the
        // unprintable byte behind it close up to a single space. The literal is split after \x01
        // because b is a hex digit.
        QTest::newRow("controls") << QByteArrayList{"\x01" "bell\x07 \x81\x9a\x8a"} << QString::fromUtf8("bell šŠ")
                                  << QStringList{QString::fromUtf8("bell šŠ")};
        // The label skips the two texts with nothing to read and takes the third, but the tooltip
        // keeps a line for each of them, so the positions still match the message.
        QTest::newRow("empty first") << QByteArrayList{"", " \r\n", "Second"} << "Second" << QStringList{"", "", "Second"};
        QTest::newRow("all empty") << QByteArrayList{""} << "" << QStringList{""};
        QByteArrayList many;
        QStringList shown;
        // Twelve texts are sent and ten are expected in the tooltip, followed by "+2 more" for the
        // rest.
        for (int i = 1; i <= 12; ++i) {
            many << "text " + QByteArray::number(i);
            if (i <= 10)
                shown << QStringLiteral("text %1").arg(i);
        }
        shown << "+2 more";
        QTest::newRow("many") << many << "text 1" << shown;
        // The label is expected with all 1000 letters, but the tooltip cuts the line after 200 and
        // adds an ellipsis.
        QTest::newRow("long") << QByteArrayList{QByteArray(1000, 'x')} << QString(1000, u'x')
                              << QStringList{QString(200, u'x') + QChar(0x2026)};
    }
    void urgent_hostile_texts()
    {
        QFETCH(QByteArrayList, texts);
        QFETCH(QString, first);
        QFETCH(QStringList, lines);
        const QDate monday(2026, 12, 14);
        const auto ended = urgent(std::vector<QByteArray>(texts.begin(), texts.end()), at(monday, 14, 0));
        ScheduleDialog dialog(nullptr, monday, prague(), at(monday, 9, 47));
        dialog.resize(780, 860);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        WeekPicture* picture = dialog.picture();
        // When no text can be read, the label falls back to the general wording with the end time.
        QCOMPARE(picture->urgentLabel(), first.isEmpty() ? QStringLiteral("Urgent message until 14:00") : first + ", until 14:00");
        const QString tip = tooltip_at(picture, in_band(picture, 0, 12 * 60));
        QCOMPARE(tip, (QStringList{QStringLiteral("Urgent message until %1 14:00").arg(QLocale().toString(monday, QStringLiteral("ddd d.M.yyyy")))}
                       + lines).join(u'\n'));
        QVERIFY(amber_around(picture->grab().toImage(), in_band(picture, 0, 12 * 60)) > 30);
    }

    // In English and Czech: the label and the tooltip in the window's
    // language. ZELTA_SHOTS=folder keeps the pictures to look at.
    void urgent_band_in_both_languages()
    {
        const QDate monday(2026, 12, 14);
        const auto ended = urgent({"Pol\xe9vka vyprod\xe1na", "Zav\xf8" "eno do 14:00"}, at(monday, 14, 0));
        // Opens a fresh dialog, so its texts are made in the language in force at the call, and
        // returns the label and the tooltip. The return type is spelled out because one path
        // returns an empty pair; the comparisons then fail on it.
        const auto shoot = [&](const QString& name) -> std::pair<QString, QString> {
            ScheduleDialog dialog(nullptr, monday, prague(), at(monday, 9, 47));
            dialog.resize(780, 860);
            dialog.show();
            if (!QTest::qWaitForWindowExposed(&dialog))
                return {};
            if (const QString shots = qEnvironmentVariable("ZELTA_SHOTS"); !shots.isEmpty()) {
                dialog.grab().save(QDir(shots).filePath(name + ".png"));
                QPalette dark = dialog.palette();
                dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
                dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
                dialog.setPalette(dark);
                dialog.grab().save(QDir(shots).filePath(name + "-dark.png"));
            }
            return std::pair(dialog.picture()->urgentLabel(), tooltip_at(dialog.picture(), in_band(dialog.picture(), 0, 12 * 60)));
        };
        const auto english = shoot(QStringLiteral("urgent-week-en"));
        QCOMPARE(english.first, QString::fromUtf8("Polévka vyprodána, until 14:00"));
        // The language is chosen from the environment, so both variables are set before
        // install_translations is called. The English pictures are taken before that, while no
        // translator is installed.
        qputenv("LC_ALL", "cs_CZ.UTF-8");
        qputenv("LANGUAGE", "cs");
        const auto english_again = qScopeGuard([] {
            // The translators are children of the application and would outlive this test. They
            // are removed and deleted, and the variables unset, because the following tests
            // compare English words.
            for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
                QCoreApplication::removeTranslator(t);
                delete t;
            }
            qunsetenv("LC_ALL");
            qunsetenv("LANGUAGE");
        });
        QCOMPARE(install_translations(), QStringLiteral("cs"));
        const auto czech = shoot(QStringLiteral("urgent-week-cs"));
        QCOMPARE(czech.first, QString::fromUtf8("Polévka vyprodána, do 14:00"));
        QVERIFY2(czech.second.startsWith(QString::fromUtf8("Naléhavá zpráva do ")), qPrintable(czech.second));
    }

    // Names are the user's bytes, never markup: the rule list and the
    // tooltips of the picture show them as they are written.
    void hostile_names_data()
    {
        QTest::addColumn<QByteArray>("name");
        // The names contain no slash, so each is a single file name and the tooltip, which leaves
        // out the folder, shows it complete.
        QTest::newRow("bold and italic") << QByteArray("<b>BOLD<i>it.zvl");
        QTest::newRow("picture") << QByteArray("<img src=x.png>.zvl");
        QTest::newRow("entities") << QByteArray("caf&eacute; &amp; &lt;bar&gt;.zvl");
        QTest::newRow("link") << QByteArray("<a href=x.zvl>here.zvl");
        QTest::newRow("document") << QByteArray("<qt>plain <table><tr><td>cell.zvl");
        QTest::newRow("spaces and a break") << QByteArray("two  spaces<br>.zvl");
    }
    void hostile_names()
    {
        QFETCH(QByteArray, name);
        // This test works in a configuration folder of its own, one for each data row, and only
        // the variable has to be put back. The shared schedule is not touched.
        const QByteArray config = qgetenv("XDG_CONFIG_HOME");
        const auto restore = qScopeGuard([&] { qputenv("XDG_CONFIG_HOME", config); });
        const QString own = dir_.filePath(QStringLiteral("hostile-") + QString::fromLatin1(QTest::currentDataTag()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(own));
        QVERIFY(write_file(own + "/zelta-control/signs.ini", "[sign]\nname=\"Shop window\"\nport=\"ttyS0\"\n"));
        // The default gets a "d" before the name, so the tooltips for the rule and for the default
        // cannot be mistaken for each other.
        QVERIFY(write_file(own + "/zelta-control/schedule.ini",
                           "[default]\nsign=\"Shop window\"\nplaylist=\"/p/d" + name + "\"\n"
                           "[rule]\nsign=\"Shop window\"\ndays=\"daily\"\nfrom=\"11:00\"\nto=\"14:00\"\nplaylist=\"/p/" + name + "\"\n"));

        ScheduleDialog dialog(nullptr, QDate(2026, 12, 14), prague(), 0);
        dialog.resize(760, 860);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QString shown = QString::fromUtf8(name);
        QCOMPARE(dialog.rules()->count(), 1);
        QVERIFY2(dialog.rules()->item(0)->text().endsWith(QStringLiteral("  /p/") + shown), qPrintable(dialog.rules()->item(0)->text()));

        WeekPicture* picture = dialog.picture();
        // Wednesday noon lies in the rule from 11:00 to 14:00, and 08:00 outside it falls to the
        // default. The list gives the playlist's full path, the tooltips only its file name.
        const QList<std::pair<QPoint, QString>> tips = {
            {picture->pointAt(2, 12 * 60), QStringLiteral("Rule 1: daily 11:00-14:00, ") + shown},
            {picture->pointAt(2, 8 * 60), QStringLiteral("Default: d") + shown},
        };
        for (const auto& [point, words] : tips) {
            QHelpEvent help(QEvent::ToolTip, point, picture->mapToGlobal(point));
            QApplication::sendEvent(picture, &help);
            QVERIFY(QToolTip::isVisible());
            QCOMPARE(rendered(QToolTip::text()), words);
            QToolTip::hideText();
        }
    }

    // File > Schedule... opens it over the window.
    void menu_opens_it()
    {
        QVERIFY(open_window());
        QString shown;
        // Runs in place of the modal dialog, which would otherwise block the test. If another kind
        // of dialog opened, the cast would give null, "shown" would stay empty and the comparison
        // below would fail. Rejected closes it without saving.
        ui->on_dialog = [&](QDialog& d) {
            if (auto* s = qobject_cast<ScheduleDialog*>(&d))
                shown = s->signChooser()->currentText();
            return int(QDialog::Rejected);
        };
        auto* action = form->findChild<QAction*>(QStringLiteral("Schedule1"));
        QVERIFY(action);
        QCOMPARE(action->text(), QStringLiteral("Sc&hedule..."));
        action->trigger();
        QCOMPARE(shown, QStringLiteral("Shop window"));
        QVERIFY(close_window());
    }
};

// Supplies main with a QApplication and runs the slots. The moc output is included after it
// because the class is declared in this source and not in a header.
QTEST_MAIN(TestWeekPicture)
#include "test_weekpicture.moc"
