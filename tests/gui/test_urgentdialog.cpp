// Signs > Urgent Message... through the real window and event loop: the
// text to the ticked signs until the chosen end, sent in the window's own
// process (no zeltactl on PATH), Send's question first when a text would
// break the programme, its lines in the window's language, and closing
// during a send stopping it.
#include "app/form1.h"
#include "app/language.h"
#include "app/nowpanel.h"
#include "app/sendcheck.h"
#include "app/urgentdialog.h"
#include "link/sender.h"
#include "signs/schedule.h"
#include "signs/signrecord.h"
#include "signs/signs.h"
#include "signs/urgent.h"

#include "fakeui.h"
#include "ptypair.h"
#include "zeltactl_run.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTranslator>

#include <memory>

namespace {

// Creates missing parent folders first. False means the file could not be opened or took fewer
// bytes than given.
bool write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// What encode sends of one entry of the first mode with the default settings, fitted.
QByteArray encoded_entry(const QByteArray& text, const QString& file)
{
    // The text goes into the file as raw bytes with no conversion, so a caller must pass accented
    // letters already in the single-byte Windows-1250 code, such as 0xF8 for ř. An unwritable file
    // gives an empty result.
    if (!write_file(file, "[info]\r\nsig=ZELTA\r\nicount=1\r\n[TxItem(0x0)]\r\nText=" + text
                              + "\r\nMode=0\r\nSpeed=0\r\nDuration=0\r\nBlink=0\r\n"))
        return {};
    QProcess p;
    // The program is named by its own variable because initTestCase() narrows PATH. The output is
    // what the tests expect to read from a pseudo-terminal, byte for byte.
    p.start(qEnvironmentVariable("ZELTACTL"), {"encode", file, "--fit"});
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

// The variables are set before the translators are installed so that the Czech locale is in place
// when the language is chosen.
void czech()
{
    qputenv("LC_ALL", "cs_CZ.UTF-8");
    qputenv("LANGUAGE", "cs");
    zelta::install_translations();
}

// Undoes czech() for the slots that follow, which compare English text. It finds the translators
// as children of the application object, and it unsets the variables rather than restoring earlier
// values.
void english()
{
    // findChildren() returns a list of its own, so deleting a translator, which also detaches it
    // from the application, does not disturb the loop.
    for (QTranslator* t : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(t);
        delete t;
    }
    qunsetenv("LC_ALL");
    qunsetenv("LANGUAGE");
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one signs file, one window
// and two pseudo-terminals. Some build on earlier ones: end_now_in_the_panel() needs the two
// messages that send_to_all_signs() leaves in force. A slot that sends should also read its bytes
// away, or the next comparison on that terminal starts with old data.
class TestUrgentDialog : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Declared before the window so that it is destroyed after it.
    std::unique_ptr<FakeUi> ui;
    std::unique_ptr<TForm1> form;
    // These stand for the signs: shop is "Shop window", index 0 in sign_boxes, the panel and the
    // sign book, and platform is "Platform 2", index 1. The order comes from the f.add() calls in
    // initTestCase().
    PtyPair shop, platform;

    QString path(const QString& name) const { return dir.filePath(name); }

    // Opens the dialog from its menu item; answer fills it in and sends.
    void open(const std::function<void(zelta::UrgentDialog&)>& answer,
              const std::function<int(QDialog&)>& question = {})
    {
        // One handler serves both dialogs. The question appears while answer is still running,
        // because answer clicks Send, so this handler is entered a second time from inside the
        // first call and tells the two apart by type.
        ui->on_dialog = [&](QDialog& d) {
            if (auto* urgent = qobject_cast<zelta::UrgentDialog*>(&d)) {
                answer(*urgent);
                // The urgent dialog ends as soon as answer returns, so a test that wants a
                // finished send must wait for ended inside answer.
                return int(QDialog::Rejected);
            }
            // Without a question handler an unexpected question is rejected, and the test then
            // fails on the send that did not happen.
            return question ? question(d) : int(QDialog::Rejected);
        };
        // The call returns after the dialog has ended, which lets the tests read their captured
        // results straight after open().
        form->findChild<QAction*>("UrgentMessage1")->trigger();
        // The handler holds references to this call's arguments and must not outlive them.
        ui->on_dialog = {};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(shop.ok() && platform.ok());
        // A fixed zone with summer time, set before any time is worked out, so that the results do
        // not depend on the machine.
        qputenv("TZ", "Europe/Prague");
        // Comes before the signs file is read and written, so the test's signs land in the
        // temporary folder.
        use_folders_under(dir.path());
        QDir().mkpath(path("locks"));
        // The expected bytes come from zeltactl encode; the dialog itself
        // runs no zeltactl (none is on PATH).
        QVERIFY(!qEnvironmentVariable("ZELTACTL").isEmpty());
        qputenv("PATH", "/usr/bin:/bin");
        zelta::SignsFile f = zelta::SignsFile::read(zelta::SignPlace::User);
        f.add("Shop window", shop.slavePath());
        f.add("Platform 2", platform.slavePath());
        f.write();
        ui = std::make_unique<FakeUi>();
        form = std::make_unique<TForm1>(nullptr, [] { return QStringList{"ttyS0"}; });
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    void cleanupTestCase()
    {
        // The window goes first, while the dialog handler still exists.
        form.reset();
        ui.reset();
    }

    void message_data()
    {
        const QTimeZone zone = QTimeZone::systemTimeZone();
        const int64_t now = QDateTime::currentSecsSinceEpoch();
        const QDate today = zelta::local_time(zone, now).date();
        QTest::addColumn<int>("length");
        QTest::addColumn<QDateTime>("at"); // for the two "until" choices
        QTest::addColumn<qint64>("until"); // 0: refused
        QTest::addColumn<QString>("why");
        QTest::newRow("15 min") << int(zelta::UrgentDialog::Min15) << QDateTime() << qint64(now + 900) << "";
        QTest::newRow("4 h") << int(zelta::UrgentDialog::Hour4) << QDateTime() << qint64(now + 4 * 3600) << "";
        // The day in this row's date is not used by this choice, which takes the time alone.
        // parse_urgent_until() settles which day 14:00 falls on, so the row does not depend on the
        // hour of the run.
        QTest::newRow("until a time") << int(zelta::UrgentDialog::UntilTime) << QDateTime(today, QTime(14, 0))
                                      << qint64(*zelta::parse_urgent_until(u"14:00", now, zone)) << "";
        // 8 * 60 + 15 is 495, the minutes of 08:15 on the wall clock. Going through the zone keeps
        // the expected instant right when the clocks change within the two days.
        QTest::newRow("until a date and time")
            << int(zelta::UrgentDialog::UntilDateTime) << QDateTime(today.addDays(2), QTime(8, 15))
            << qint64(zelta::wall_to_instant(zone, today.addDays(2), 8 * 60 + 15)) << "";
        // Eight calendar days on at 08:15 is over the limit at any hour: even from 23:59 today it
        // is still 7 days and more than 8 hours away.
        QTest::newRow("more than a week") << int(zelta::UrgentDialog::UntilDateTime) << QDateTime(today.addDays(8), QTime(8, 15))
                                          << qint64(0) << "the end is more than 7 days ahead";
        QTest::newRow("past") << int(zelta::UrgentDialog::UntilDateTime) << QDateTime(today.addDays(-1), QTime(8, 15))
                              << qint64(0) << "the end has passed already";
    }
    // Each line an entry (blank lines none), the ticked signs, the end chosen.
    void message()
    {
        QFETCH(int, length);
        QFETCH(QDateTime, at);
        QFETCH(qint64, until);
        QFETCH(QString, why);
        const int64_t now = QDateTime::currentSecsSinceEpoch();
        // A failed QVERIFY inside the lambda returns from the lambda alone. This flag, set on its
        // last line, shows that the whole body ran.
        bool checked = false;
        open([&](zelta::UrgentDialog& d) {
            QString said;
            // The refusals come in a fixed order: with both signs and text missing, the signs are
            // named first, and the text once a sign is ticked.
            QVERIFY(!d.message(now, said));
            QCOMPARE(said, QString("Tick the signs that show the message."));
            d.sign_boxes[1]->setChecked(true);
            QVERIFY(!d.message(now, said));
            QCOMPARE(said, QString("Write the message: each line an entry."));
            QTest::keyClicks(d.text, "Closed");
            // Two Returns leave a blank line between the texts. The count of 2 further down shows
            // that it does not become an entry.
            QTest::keyClick(d.text, Qt::Key_Return);
            QTest::keyClick(d.text, Qt::Key_Return);
            QTest::keyClicks(d.text, "Back at 14:00");
            d.length->setCurrentIndex(length);
            QCOMPARE(d.until_time->isEnabled(), length == zelta::UrgentDialog::UntilTime);
            QCOMPARE(d.until_date_time->isEnabled(), length == zelta::UrgentDialog::UntilDateTime);
            // Both editors are filled whichever end was chosen; the result must follow the chosen
            // one and ignore the disabled one.
            if (at.isValid()) {
                d.until_time->setTime(at.time());
                d.until_date_time->setDateTime(at);
            }
            // Clears the refusal left by the call above, so that an accepted message is seen to
            // leave the text empty, as the rows with an empty reason expect.
            said.clear();
            const auto m = d.message(now, said);
            QCOMPARE(said, why);
            QCOMPARE(m.has_value(), until != 0);
            if (m) {
                QCOMPARE(m->until, until);
                QCOMPARE(m->signs.size(), size_t(1));
                QCOMPARE(m->signs[0].name, QString("Platform 2"));
                QCOMPARE(m->programme.count(), 2);
                QCOMPARE(m->programme.item_at(1).text, std::string("Back at 14:00"));
                QVERIFY(!m->all_signs);
            }
            // All signs overrides the single ticks: one box is ticked here, yet the message now
            // names both signs. In the refused rows there is no message, so that part is skipped.
            d.all_signs->setChecked(true);
            QVERIFY(!d.sign_boxes[0]->isEnabled());
            if (const auto all = d.message(now, said))
                QVERIFY(all->all_signs && all->signs.size() == 2);
            checked = true;
        });
        QVERIFY(checked);
    }

    // Send: every sign gets the fitted entry and keeps it until the end.
    void send_to_all_signs()
    {
        int outcome = -1;
        QString said;
        open([&](zelta::UrgentDialog& d) {
            d.text->insertPlainText(QString::fromUtf8("Zavřeno do 14:00")); // typed keys are ASCII only
            d.all_signs->setChecked(true);
            d.length->setCurrentIndex(zelta::UrgentDialog::Min30);
            // The spy is set up before the click so that the signal cannot be missed.
            QSignalSpy ended(&d, &zelta::UrgentDialog::ended);
            QTest::mouseClick(d.send_button, Qt::LeftButton);
            // The click returns with the send still going on; it needs the event loop, which
            // ended.wait() runs below. Send stays disabled meanwhile, so a second send cannot
            // start.
            QVERIFY(d.running() && !d.send_button->isEnabled());
            // Pictures are saved only when ZELTA_SHOTS names a folder; no check depends on them.
            if (const QString shots = qEnvironmentVariable("ZELTA_SHOTS"); !shots.isEmpty())
                d.grab().save(shots + "/urgent-sending.png");
            QVERIFY(ended.wait(30000));
            outcome = ended.first().first().toInt();
            said = d.said->text();
            QVERIFY(d.send_button->isEnabled());
            if (const QString shots = qEnvironmentVariable("ZELTA_SHOTS"); !shots.isEmpty())
                d.grab().save(shots + "/urgent-sent.png");
        });
        QCOMPARE(outcome, int(zelta::UrgentDialog::AllSent));
        QVERIFY2(said.startsWith("Sent: every sign shows the message.\n"), qPrintable(said));
        QVERIFY2(said.contains("Shop window: urgent message until "), qPrintable(said));
        QVERIFY(said.contains("Platform 2: urgent message until "));
        // No schedule is installed here: nothing ends them unattended, and the dialog says how to.
        QVERIFY2(said.contains("Nothing will end these messages unattended: the schedule does not run unattended"), qPrintable(said));
        // 0xF8 is ř in Windows-1250. The literal is split because a hex escape takes in all hex
        // digits that follow, and the e of "eno" is one.
        const QByteArray sent = encoded_entry("Zav\xF8" "eno do 14:00", path("expected.zvl"));
        QVERIFY(!sent.isEmpty());
        QCOMPARE(shop.read(sent.size(), 10000), sent);
        QCOMPARE(platform.read(sent.size(), 10000), sent);
        const zelta::SignBook book = zelta::load_signs();
        const auto m = zelta::urgent_in_force(book.signs[0], QDateTime::currentSecsSinceEpoch());
        QVERIFY(m);
        // Min30 is 1800 seconds. The minute of slack covers the time the send took: checked 10
        // seconds after the end was fixed, the difference is -10.
        QVERIFY(qAbs(m->until - QDateTime::currentSecsSinceEpoch() - 1800) < 60);
    }

    // Now on the Signs shows the messages in force with End Now, which
    // ends one there and then (this sign has nothing due).
    void end_now_in_the_panel()
    {
        form->findChild<QAction*>("NowontheSigns1")->trigger();
        auto* panel = form->findChild<zelta::NowPanel*>();
        QVERIFY(panel && panel->count() == 2);
        // The panel's text may arrive through the event loop, so this retries instead of reading
        // once.
        QTRY_VERIFY(panel->line(0)->text().contains("urgent message until "));
        QVERIFY(panel->endButton(0)->isVisible() && panel->endButton(1)->isVisible());
        QSignalSpy ended(panel, &zelta::NowPanel::sendEnded);
        QTest::mouseClick(panel->endButton(0), Qt::LeftButton);
        if (const QString shots = qEnvironmentVariable("ZELTA_SHOTS"); !shots.isEmpty())
            panel->grab().save(shots + "/urgent-ending.png");
        QVERIFY(ended.wait(30000));
        if (const QString shots = qEnvironmentVariable("ZELTA_SHOTS"); !shots.isEmpty())
            panel->grab().save(shots + "/urgent-ended.png");
        QTRY_VERIFY(!panel->endButton(0)->isVisible());
        QVERIFY2(panel->line(0)->text().contains("End Now: urgent message ended\nnothing due"), qPrintable(panel->line(0)->text()));
        QVERIFY(!panel->line(0)->text().contains("urgent message until"));
        // Ending the first sign's message must leave the other sign's in force.
        QVERIFY(panel->endButton(1)->isVisible());
        panel->close();
    }

    // A text that would break the programme asks first: Cancel sends
    // nothing, Fit sends it fitted.
    void breaking_text_asks()
    {
        int asked = 0;
        // Starts as true so that the check below fails if the lambda stops before reaching its
        // last line.
        bool ran = true;
        open(
            [&](zelta::UrgentDialog& d) {
                d.text->insertPlainText(QString::fromUtf8("Kaše došla"));
                d.sign_boxes[0]->setChecked(true);
                // The question opens and is answered within this click, so running() on the next
                // line already shows the effect of Cancel.
                QTest::mouseClick(d.send_button, Qt::LeftButton);
                ran = d.running();
            },
            [&](QDialog& d) {
                asked += qobject_cast<zelta::SendCheckDialog*>(&d) != nullptr;
                return int(zelta::SendCheckDialog::Cancel);
            });
        QCOMPARE(asked, 1);
        QVERIFY(!ran);
        // Waits briefly for stray bytes: a cancelled send must put nothing on the line.
        QCOMPARE(shop.read(0, 300), QByteArray());

        int outcome = -1;
        open(
            [&](zelta::UrgentDialog& d) {
                d.text->insertPlainText(QString::fromUtf8("Kaše došla"));
                d.sign_boxes[0]->setChecked(true);
                QSignalSpy ended(&d, &zelta::UrgentDialog::ended);
                QTest::mouseClick(d.send_button, Qt::LeftButton);
                QVERIFY(ended.wait(30000));
                outcome = ended.first().first().toInt();
            },
            [](QDialog&) { return int(zelta::SendCheckDialog::FitAndSend); });
        QCOMPARE(outcome, int(zelta::UrgentDialog::AllSent));
        // 0x9A is š in Windows-1250; the literal is split after it because the next letter, e,
        // would be read as part of the escape.
        const QByteArray sent = encoded_entry("Ka\x9A" "e do\x9A" "la", path("expected.zvl"));
        QCOMPARE(shop.read(sent.size(), 10000), sent);
    }

    // In a Czech window the dialog's lines are Czech, the core's words
    // (each sign's line) too; so are End Now's in the panel.
    void lines_in_czech()
    {
        // Switched before the dialog opens, so that its texts are made with the Czech translators
        // in place.
        czech();
        QString said;
        open([&](zelta::UrgentDialog& d) {
            d.text->insertPlainText("Closed");
            d.sign_boxes[1]->setChecked(true);
            QSignalSpy ended(&d, &zelta::UrgentDialog::ended);
            QTest::mouseClick(d.send_button, Qt::LeftButton);
            QVERIFY(ended.wait(30000));
            said = d.said->text();
            if (const QString shots = qEnvironmentVariable("ZELTA_SHOTS"); !shots.isEmpty())
                d.grab().save(shots + "/urgent-czech.png");
        });
        // Takes away the bytes of this send, which are not compared here.
        platform.read(0, 500);
        form->findChild<QAction*>("NowontheSigns1")->trigger();
        auto* panel = form->findChild<zelta::NowPanel*>();
        QVERIFY(panel);
        QTRY_VERIFY(panel->endButton(1)->isVisible());
        QSignalSpy ended(panel, &zelta::NowPanel::sendEnded);
        QTest::mouseClick(panel->endButton(1), Qt::LeftButton);
        QVERIFY(ended.wait(30000));
        const QString line = panel->line(1)->text();
        if (const QString shots = qEnvironmentVariable("ZELTA_SHOTS"); !shots.isEmpty())
            panel->grab().save(shots + "/urgent-ended-czech.png");
        panel->close();
        // The language goes back before the comparisons, because a failed one leaves the slot at
        // once and the later slots would run in Czech.
        english();
        QVERIFY2(said.startsWith(QString::fromUtf8("Odesláno: zprávu ukazují všechny tabule.\nPlatform 2: naléhavá zpráva do ")),
                 qPrintable(said));
        QVERIFY2(said.contains(QString::fromUtf8("Tuto zprávu bez obsluhy nic neukončí")), qPrintable(said));
        QVERIFY2(line.contains(QString::fromUtf8("Ukončit nyní: naléhavá zpráva ukončena\nnic není na řadě")), qPrintable(line));
    }

    // Closing the dialog during a send stops it as Stop does and waits for
    // that alone: the sign's record says what it got, and the message
    // stays in force (the schedule sends it again until its end).
    void closing_during_a_send_stops_it()
    {
        // Shared ownership keeps the stop object alive after the dialog is gone, so its state can
        // be read on both sides of the close.
        std::shared_ptr<const zelta::SendStop> stop;
        open([&](zelta::UrgentDialog& d) {
            // More than the pseudo-terminal holds unread: the send is under
            // way when the dialog closes.
            QStringList lines;
            // 2000 lines of 60 letters make 120,000 characters. Nothing reads the shop terminal
            // until the end of the slot, so the send blocks on a full buffer.
            for (int i = 0; i < 2000; ++i)
                lines << QString(60, QLatin1Char('L'));
            d.text->setPlainText(lines.join('\n'));
            d.sign_boxes[0]->setChecked(true);
            QTest::mouseClick(d.send_button, Qt::LeftButton);
            stop = d.sendStop();
            QVERIFY(stop);
            // Closing earlier could catch the send before it had begun, and the record would not
            // show an interrupted one.
            QTRY_VERIFY_WITH_TIMEOUT(
                zelta::read_sign_record("Shop window", zelta::SignPlace::User).state == zelta::SignState::Sending, 20000);
            QVERIFY(!stop->requested());
        });
        QVERIFY(stop && stop->requested());
        // Read at once with no retry: the close has to wait until the stopped send has written its
        // record.
        const zelta::SignRecord r = zelta::read_sign_record("Shop window", zelta::SignPlace::User);
        QVERIFY2(r.state == zelta::SignState::Incomplete, qPrintable(r.reason));
        const zelta::SignBook book = zelta::load_signs();
        QVERIFY(zelta::urgent_in_force(book.signs[0], QDateTime::currentSecsSinceEpoch()));
        // Empties the terminal until 300 ms pass with nothing new, so that the next slot compares
        // its own bytes alone.
        while (!shop.read(0, 300).isEmpty()) {
        }
    }

    // The window holding the sign's port (Connected) lets go of it for the
    // send, else the sign would be busy, and holds it again after.
    void window_holds_the_port()
    {
        // The window opens the same device that the send needs.
        form->cport.setPort(shop.slavePath());
        form->cport.setConnected(true);
        QVERIFY(form->cport.Connected());
        int outcome = -1;
        QString said;
        open([&](zelta::UrgentDialog& d) {
            d.text->insertPlainText("Closed");
            d.sign_boxes[0]->setChecked(true);
            QSignalSpy ended(&d, &zelta::UrgentDialog::ended);
            QTest::mouseClick(d.send_button, Qt::LeftButton);
            QVERIFY(ended.wait(30000));
            outcome = ended.first().first().toInt();
            said = d.said->text();
        });
        // The dialog's text is printed on failure because it carries the line for the sign.
        QVERIFY2(outcome == int(zelta::UrgentDialog::AllSent), qPrintable(said));
        const QByteArray sent = encoded_entry("Closed", path("expected.zvl"));
        QCOMPARE(shop.read(sent.size(), 10000), sent);
        // The port must be open again by the time the dialog has closed, and on the same device as
        // before.
        QVERIFY(form->cport.Connected());
        QCOMPARE(form->cport.Port(), shop.slavePath());
        form->cport.Close();
    }
};

// Supplies main() with the application object and runs the slots. The .moc include after it is
// needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestUrgentDialog)
#include "test_urgentdialog.moc"
