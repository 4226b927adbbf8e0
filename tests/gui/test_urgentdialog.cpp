// Signs > Urgent Message... through the real window and event loop: the
// text to the ticked signs until the chosen end, by zeltactl urgent, and
// Send's question first when a text would break the programme.
#include "app/form1.h"
#include "app/nowpanel.h"
#include "app/sendcheck.h"
#include "app/urgentdialog.h"
#include "signs/signs.h"
#include "signs/urgent.h"

#include "fakeui.h"
#include "ptypair.h"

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

#include <memory>

namespace {

bool write_file(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// What encode sends of one entry of the first mode with the default settings, fitted.
QByteArray encoded_entry(const QByteArray& text, const QString& file)
{
    if (!write_file(file, "[info]\r\nsig=ZELTA\r\nicount=1\r\n[TxItem(0x0)]\r\nText=" + text
                              + "\r\nMode=0\r\nSpeed=0\r\nDuration=0\r\nBlink=0\r\n"))
        return {};
    QProcess p;
    p.start(qEnvironmentVariable("ZELTACTL"), {"encode", file, "--fit"});
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

} // namespace

class TestUrgentDialog : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<FakeUi> ui;
    std::unique_ptr<TForm1> form;
    PtyPair shop, platform;

    QString path(const QString& name) const { return dir.filePath(name); }

    // Opens the dialog from its menu item; answer fills it in and sends.
    void open(const std::function<void(zelta::UrgentDialog&)>& answer,
              const std::function<int(QDialog&)>& question = {})
    {
        ui->on_dialog = [&](QDialog& d) {
            if (auto* urgent = qobject_cast<zelta::UrgentDialog*>(&d)) {
                answer(*urgent);
                return int(QDialog::Rejected);
            }
            return question ? question(d) : int(QDialog::Rejected);
        };
        form->findChild<QAction*>("UrgentMessage1")->trigger();
        ui->on_dialog = {};
    }

private slots:
    void initTestCase()
    {
        QVERIFY(shop.ok() && platform.ok());
        qputenv("TZ", "Europe/Prague");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(path("config")));
        qputenv("XDG_STATE_HOME", QFile::encodeName(path("state")));
        qputenv("ZELTA_SYSTEM_CONFIG_DIR", QFile::encodeName(path("machine")));
        qputenv("ZELTA_SYSTEM_STATE_DIR", QFile::encodeName(path("machine-state")));
        qputenv("ZELTA_LOCK_DIR", QFile::encodeName(path("locks")));
        QDir().mkpath(path("locks"));
        const QString zeltactl = qEnvironmentVariable("ZELTACTL");
        QVERIFY(!zeltactl.isEmpty());
        qputenv("PATH", QFile::encodeName(QFileInfo(zeltactl).path()) + ':' + qgetenv("PATH"));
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
        form.reset();
        ui.reset();
    }

    void arguments_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<QStringList>("end");
        QTest::newRow("15 min") << int(zelta::UrgentDialog::Min15) << QStringList{"--for", "15m"};
        QTest::newRow("4 h") << int(zelta::UrgentDialog::Hour4) << QStringList{"--for", "4h"};
        QTest::newRow("until a time") << int(zelta::UrgentDialog::UntilTime) << QStringList{"--until", "14:00"};
        QTest::newRow("until a date and time") << int(zelta::UrgentDialog::UntilDateTime) << QStringList{"--until", "2030-01-07 14:00"};
    }
    // Each line an entry (blank lines none), the ticked signs, the end chosen.
    void arguments()
    {
        QFETCH(int, length);
        QFETCH(QStringList, end);
        bool checked = false;
        open([&](zelta::UrgentDialog& d) {
            QString why;
            QVERIFY(d.arguments(why).isEmpty());
            d.sign_boxes[1]->setChecked(true);
            QVERIFY(d.arguments(why).isEmpty() && !why.isEmpty()); // no text yet
            QTest::keyClicks(d.text, "Closed");
            QTest::keyClick(d.text, Qt::Key_Return);
            QTest::keyClick(d.text, Qt::Key_Return);
            QTest::keyClicks(d.text, "Back at 14:00");
            d.length->setCurrentIndex(length);
            QCOMPARE(d.until_time->isEnabled(), length == zelta::UrgentDialog::UntilTime);
            d.until_time->setTime(QTime(14, 0));
            d.until_date_time->setDateTime(QDateTime(QDate(2030, 1, 7), QTime(14, 0)));
            QCOMPARE(d.arguments(why), QStringList({"urgent", "--sign", "Platform 2", "--text", "Closed", "--text", "Back at 14:00"}) + end);
            d.all_signs->setChecked(true);
            QVERIFY(!d.sign_boxes[0]->isEnabled());
            QCOMPARE(d.arguments(why).mid(0, 2), QStringList({"urgent", "--all-signs"}));
            checked = true;
        });
        QVERIFY(checked);
    }

    // Send: every sign gets the fitted entry and keeps it until the end.
    void send_to_all_signs()
    {
        int exit_code = -2;
        QString said;
        open([&](zelta::UrgentDialog& d) {
            d.text->insertPlainText(QString::fromUtf8("Zavřeno do 14:00")); // typed keys are ASCII only
            d.all_signs->setChecked(true);
            d.length->setCurrentIndex(zelta::UrgentDialog::Min30);
            QSignalSpy ended(&d, &zelta::UrgentDialog::ended);
            QTest::mouseClick(d.send_button, Qt::LeftButton);
            QVERIFY(d.running() && !d.send_button->isEnabled());
            QVERIFY(ended.wait(30000));
            exit_code = ended.first().first().toInt();
            said = d.said->text();
        });
        QCOMPARE(exit_code, 0);
        QVERIFY2(said.contains("Shop window: urgent message until "), qPrintable(said));
        const QByteArray sent = encoded_entry("Zav\xF8" "eno do 14:00", path("expected.zvl"));
        QVERIFY(!sent.isEmpty());
        QCOMPARE(shop.read(sent.size(), 10000), sent);
        QCOMPARE(platform.read(sent.size(), 10000), sent);
        const zelta::SignBook book = zelta::load_signs();
        const auto m = zelta::urgent_in_force(book.signs[0], QDateTime::currentSecsSinceEpoch());
        QVERIFY(m);
        QVERIFY(qAbs(m->until - QDateTime::currentSecsSinceEpoch() - 1800) < 60);
    }

    // Now on the Signs shows the messages in force with End Now, which
    // ends one there and then (this sign has nothing due).
    void end_now_in_the_panel()
    {
        form->findChild<QAction*>("NowontheSigns1")->trigger();
        auto* panel = form->findChild<zelta::NowPanel*>();
        QVERIFY(panel && panel->count() == 2);
        QTRY_VERIFY(panel->line(0)->text().contains("urgent message until "));
        QVERIFY(panel->endButton(0)->isVisible() && panel->endButton(1)->isVisible());
        QSignalSpy ended(panel, &zelta::NowPanel::sendEnded);
        QTest::mouseClick(panel->endButton(0), Qt::LeftButton);
        QVERIFY(ended.wait(30000));
        QTRY_VERIFY(!panel->endButton(0)->isVisible());
        QVERIFY2(panel->line(0)->text().contains("End Now: urgent message ended\nnothing due"), qPrintable(panel->line(0)->text()));
        QVERIFY(!panel->line(0)->text().contains("urgent message until"));
        QVERIFY(panel->endButton(1)->isVisible());
        panel->close();
    }

    // A text that would break the programme asks first: Cancel sends
    // nothing, Fit sends it fitted.
    void breaking_text_asks()
    {
        int asked = 0;
        bool ran = true;
        open(
            [&](zelta::UrgentDialog& d) {
                d.text->insertPlainText(QString::fromUtf8("Kaše došla"));
                d.sign_boxes[0]->setChecked(true);
                QTest::mouseClick(d.send_button, Qt::LeftButton);
                ran = d.running();
            },
            [&](QDialog& d) {
                asked += qobject_cast<zelta::SendCheckDialog*>(&d) != nullptr;
                return int(zelta::SendCheckDialog::Cancel);
            });
        QCOMPARE(asked, 1);
        QVERIFY(!ran);
        QCOMPARE(shop.read(0, 300), QByteArray());

        int exit_code = -2;
        open(
            [&](zelta::UrgentDialog& d) {
                d.text->insertPlainText(QString::fromUtf8("Kaše došla"));
                d.sign_boxes[0]->setChecked(true);
                QSignalSpy ended(&d, &zelta::UrgentDialog::ended);
                QTest::mouseClick(d.send_button, Qt::LeftButton);
                QVERIFY(ended.wait(30000));
                exit_code = ended.first().first().toInt();
            },
            [](QDialog&) { return int(zelta::SendCheckDialog::FitAndSend); });
        QCOMPARE(exit_code, 0);
        const QByteArray sent = encoded_entry("Ka\x9A" "e do\x9A" "la", path("expected.zvl"));
        QCOMPARE(shop.read(sent.size(), 10000), sent);
    }
};

QTEST_MAIN(TestUrgentDialog)
#include "test_urgentdialog.moc"
