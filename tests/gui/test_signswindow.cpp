// The signs in the window: the port chooser, Send to All Signs through the
// real event loop, and the Signs dialog with its Test button.
#include "app/allsigns.h"
#include "app/form1.h"
#include "app/heldport.h"
#include "app/signsdialog.h"
#include "link/stream.h"
#include "signs/signrecord.h"
#include "signs/signs.h"
#include "view/warningmark.h"

#include "entries.h"
#include "fakeui.h"
#include "ptypair.h"
#include "ser2net.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <memory>

class TestSignsWindow : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    std::unique_ptr<FakeUi> ui;
    std::unique_ptr<TForm1> form;
    std::array<PtyPair, 2> ptys;
    QString refused;

    void make_form()
    {
        form = std::make_unique<TForm1>(nullptr, [] { return QStringList{"ttyS0", "ttyUSB0"}; });
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTRY_VERIFY(form->port_feed); // signs and ports come after the first paint
    }
    QStringList chooser() const
    {
        QStringList items;
        for (int i = 0; i < form->ComComboBox1->count(); ++i)
            items << form->ComComboBox1->itemText(i);
        return items;
    }

private slots:
    void initTestCase()
    {
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
        qputenv("ZELTA_SYSTEM_CONFIG_DIR", QFile::encodeName(dir.filePath("machine")));
        qputenv("XDG_STATE_HOME", QFile::encodeName(dir.filePath("state")));
        qputenv("ZELTA_LOCK_DIR", QFile::encodeName(dir.filePath("locks")));
        refused = QStringLiteral("tcp://127.0.0.1:%1").arg(Ser2Net::free_port());
    }
    void init()
    {
        QDir(dir.filePath("config")).removeRecursively();
        QSettings(QStringLiteral("zelta-control"), QStringLiteral("zelta-control")).remove("port");
        zelta::SignsFile f = zelta::SignsFile::read(zelta::SignPlace::User);
        QVERIFY(ptys[0].ok() && ptys[1].ok());
        f.add("Shop window", ptys[0].slavePath());
        f.add("Counter <b>2</b>", ptys[1].slavePath());
        f.add("Platform 2", refused);
        f.write();
        ui = std::make_unique<FakeUi>();
        make_form();
    }
    void cleanup()
    {
        form.reset();
        ui.reset();
    }

    // The signs by name first, then the machine's ports; a sign's entry
    // stands for its port and stays shown as chosen.
    void chooser_lists_signs()
    {
        const QString dash = QStringLiteral(" \u2013 ");
        QCOMPARE(chooser(), (QStringList{"Shop window" + dash + ptys[0].slavePath(),
                                         "Counter <b>2</b>" + dash + ptys[1].slavePath(), "Platform 2" + dash + refused,
                                         "ttyS0", "ttyUSB0"}));
        form->ComComboBox1->setCurrentIndex(2);
        emit form->ComComboBox1->activated(2);
        QCOMPARE(form->cport.Port(), refused);
        // Connected on a network sign ticks at once: the connection waits for Send.
        form->cport.setConnected(true);
        QVERIFY(form->cport.Connected());
        form->cport.Close();
        // A plain port is the port.
        emit form->ComComboBox1->activated(3);
        QCOMPARE(form->cport.Port(), QString("ttyS0"));
    }

    // A chosen sign shows by name, its address in the tooltip; a send on it
    // is reported under its name; the next start comes back to it. A port
    // kept that the machine lacks shows greyed as not present.
    void port_field_names_sign()
    {
        const QString port = ptys[0].slavePath();
        emit form->ComComboBox1->activated(0);
        QComboBox* field = form->ComComboBox1;
        QCOMPARE(field->currentText(), QString("Shop window"));
        QCOMPARE(field->toolTip(), port);
        QCOMPARE(field->itemText(0), QStringLiteral("Shop window \u2013 ") + port);
        // Leaving the field keeps the sign.
        emit field->lineEdit()->editingFinished();
        QCOMPARE(form->cport.Port(), port);
        QCOMPARE(field->currentText(), QString("Shop window"));
        form->cport.setConnected(true);
        form->eventsIdle();
        form->btn_send->click();
        QTRY_VERIFY2_WITH_TIMEOUT(form->StatusBar1->currentMessage().startsWith("Sent 0 entries to Shop window at"),
                                  qPrintable(form->StatusBar1->currentMessage()), 15000);
        form->cport.Close();
        QCOMPARE(ptys[0].read(6, 2000).size(), 6); // the preamble and the end byte

        form.reset();
        make_form();
        QCOMPARE(form->cport.Port(), port);
        QCOMPARE(form->ComComboBox1->currentText(), QString("Shop window"));
        QCOMPARE(form->ComComboBox1->currentIndex(), 0);

        // A port typed is kept as the port.
        form->ComComboBox1->setEditText("ttyZZ93");
        emit form->ComComboBox1->lineEdit()->editingFinished();
        QCOMPARE(form->cport.Port(), QString("ttyZZ93"));
        form.reset();
        make_form();
        QCOMPARE(form->cport.Port(), QString("ttyZZ93"));
        QCOMPARE(form->ComComboBox1->currentText(), QString());
        QCOMPARE(form->ComComboBox1->placeholderText(), QString("ttyZZ93 (not present)"));
        // Leaving the empty field changes nothing.
        emit form->ComComboBox1->lineEdit()->editingFinished();
        QCOMPARE(form->cport.Port(), QString("ttyZZ93"));
    }

    // Every sign at once; a line for each, ending in the same words as
    // zeltactl's; the refused one says why. Through the window's event loop.
    void send_to_all_signs()
    {
        for (int i = 0; i < 5; ++i)
            form->append_item(make_entry(1, "Entry " + std::to_string(i)));
        const QByteArray want = QByteArray::fromStdString(zelta::encode_stream(form->items));
        std::array<QByteArray, 2> got;
        QStringList lines, looks;
        ui->on_dialog = [&](QDialog& d) {
            auto* dialog = qobject_cast<zelta::AllSignsDialog*>(&d);
            if (!dialog)
                return int(QDialog::Rejected);
            QElapsedTimer timer;
            timer.start();
            while (dialog->running() && timer.elapsed() < 20000) {
                for (size_t i = 0; i < ptys.size(); ++i)
                    got[i] += ptys[i].read(0, 0);
                QTest::qWait(5);
            }
            for (size_t i = 0; i < ptys.size(); ++i)
                got[i] += ptys[i].read(0, 100);
            for (int i = 0; i < 3; ++i) {
                lines << dialog->line(i)->text();
                looks << QStringLiteral("%1 %2 %3")
                             .arg(dialog->line(i)->palette().color(QPalette::Text) == zelta::error_colour() ? "red"
                                                                                                            : "plain",
                                  dialog->mark(i)->accessibleName(),
                                  dialog->mark(i)->pixmap().isNull() ? "no icon" : "icon");
            }
            return int(QDialog::Accepted);
        };
        form->StatusBar1->showMessage("Send failed after 477 of 2000 entries at 10:00.");
        form->SendtoAllSigns1->trigger();
        QCOMPARE(form->StatusBar1->currentMessage(),
                 "Sent to 2 of 3 signs; Platform 2: Connection refused: is the device server on and its port set "
                 "up?");
        // Only the failed line in the error colour; each with its mark.
        QCOMPARE(looks, (QStringList{"plain Sent icon", "plain Sent icon", "red Failed icon"}));
        QCOMPARE(lines, (QStringList{"sent 5 entries in 0 s", "sent 5 entries in 0 s",
                                     "Connection refused: is the device server on and its port set up?"}));
        for (const QByteArray& bytes : got)
            QCOMPARE(bytes, want);
        QVERIFY(ui->boxes.empty());
        // Each sign's record: the two show the entries, sent from the
        // window; the refused one reached nothing and says why.
        for (const char* name : {"Shop window", "Counter <b>2</b>"}) {
            const zelta::SignRecord r = zelta::read_sign_record(name, zelta::SignPlace::User);
            QCOMPARE(int(r.state), int(zelta::SignState::Shows));
            QCOMPARE(int(r.source), int(zelta::SendSource::Window));
            QCOMPARE(r.entries, 5);
            QVERIFY(r.playlist.isEmpty()); // entries without a file
        }
        const zelta::SignRecord refused_record = zelta::read_sign_record("Platform 2", zelta::SignPlace::User);
        QCOMPARE(int(refused_record.result), int(zelta::SendResultKind::Failed));
        QVERIFY(refused_record.error.contains("Connection refused"));
    }

    // Send on a port that is a sign's is the sign's send: recorded.
    void send_to_a_signs_port_is_recorded()
    {
        form->append_item(make_entry(1, "Soup"));
        form->ComComboBox1->setCurrentIndex(0);
        emit form->ComComboBox1->activated(0);
        form->cport.setConnected(true);
        QVERIFY(form->cport.Connected());
        form->btn_sendClick();
        QTRY_VERIFY_WITH_TIMEOUT(!form->sending(), 15000);
        QCOMPARE(ptys[0].read(0, 200), QByteArray::fromStdString(zelta::encode_stream(form->items)));
        const zelta::SignRecord r = zelta::read_sign_record("Shop window", zelta::SignPlace::User);
        QCOMPARE(int(r.state), int(zelta::SignState::Shows));
        QCOMPARE(int(r.source), int(zelta::SendSource::Window));
        QCOMPARE(r.digest, zelta::stream_digest(zelta::encode_stream(form->items)));
        form->cport.Close();
    }

    // The window's own open port, when a sign is on it, is let go for the
    // send (else the sign would find it busy) and opened again; a sign kept
    // by a link to the device (as /dev/serial/by-id has them) is on it too.
    void own_port_let_go_data()
    {
        QTest::addColumn<bool>("by_link");
        QTest::newRow("the same name") << false;
        QTest::newRow("a link to the held device") << true;
    }
    void own_port_let_go()
    {
        QFETCH(bool, by_link);
        if (by_link) {
            const QString link = dir.filePath("usb-ZELTA_Shop-if00-port0");
            QFile::remove(link);
            QVERIFY(QFile::link(ptys[0].slavePath(), link));
            zelta::SignsFile f = zelta::SignsFile::read(zelta::SignPlace::User);
            f.change("Shop window", "Shop window", link);
            f.write();
            form->cport.setPort(ptys[0].slavePath());
        } else {
            emit form->ComComboBox1->activated(0);
        }
        form->cport.setConnected(true);
        QVERIFY(form->cport.Connected());
        QString line;
        ui->on_dialog = [&](QDialog& d) {
            auto* dialog = qobject_cast<zelta::AllSignsDialog*>(&d);
            QElapsedTimer timer;
            timer.start();
            while (dialog->running() && timer.elapsed() < 20000) {
                ptys[0].read(0, 0);
                ptys[1].read(0, 0);
                QTest::qWait(5);
            }
            line = dialog->line(0)->text();
            return int(QDialog::Accepted);
        };
        form->SendtoAllSigns1->trigger();
        QVERIFY2(line.startsWith("sent 0 entries"), qPrintable(line));
        QVERIFY(form->cport.Connected());
    }

    void no_signs()
    {
        QDir(dir.filePath("config")).removeRecursively();
        form->SendtoAllSigns1->trigger();
        QCOMPARE(int(ui->boxes.size()), 1);
        QVERIFY(ui->boxes[0].text.startsWith("There are no signs yet"));
    }

    // Test opens the port or the connection, closes it, and says what happened.
    void test_button_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("said");
        QTest::newRow("pseudo-terminal") << 0 << ": opened and closed again: the port answers.";
        QTest::newRow("refused") << 2 << ": Connection refused: is the device server on and its port set up?";
    }
    void test_button()
    {
        QFETCH(int, row);
        QFETCH(QString, said);
        zelta::SignsDialog dialog({"ttyS0"});
        dialog.show();
        dialog.list()->setCurrentRow(row);
        // The result has a line of its own: the fields stay where they were.
        const auto places = [&] {
            QList<QRect> r;
            for (QWidget* w : {(QWidget*)dialog.nameEdit(), (QWidget*)dialog.portEdit(), (QWidget*)dialog.list(),
                               (QWidget*)dialog.testButton()})
                r << QRect(w->mapTo(&dialog, QPoint()), w->size());
            return r;
        };
        const QList<QRect> before = places();
        QTest::mouseClick(dialog.testButton(), Qt::LeftButton);
        QTRY_VERIFY(dialog.status()->text().endsWith(said));
        QVERIFY(dialog.testButton()->isEnabled());
        QCOMPARE(places(), before);
        // Another sign's, or an edit: the result goes.
        dialog.list()->setCurrentRow(1 - row / 2);
        QCOMPARE(dialog.status()->text(), QString());
        dialog.list()->setCurrentRow(row);
        QTest::mouseClick(dialog.testButton(), Qt::LeftButton);
        QTRY_VERIFY(dialog.status()->text().endsWith(said));
        QTest::keyClicks(dialog.nameEdit(), "x");
        QCOMPARE(dialog.status()->text(), QString());
        // A result that comes after the selection moved on is not shown.
        dialog.list()->setCurrentRow(row);
        QTest::mouseClick(dialog.testButton(), Qt::LeftButton);
        dialog.list()->setCurrentRow(1 - row / 2);
        QTRY_VERIFY(dialog.testButton()->isEnabled());
        QTest::qWait(50);
        QCOMPARE(dialog.status()->text(), QString());
    }

    // While the window holds a sign's port (Connected), Test names the
    // window as the holder, and the Schedule dialog says the sign's
    // scheduled sends wait; unticked, Test opens the port itself.
    void window_holds_port()
    {
        QFile schedule(dir.filePath("config/zelta-control/schedule.ini"));
        QVERIFY(schedule.open(QIODevice::WriteOnly));
        schedule.write("[default]\nsign=\"Shop window\"\nplaylist=\"/p/open.zvl\"\n");
        schedule.close();
        emit form->ComComboBox1->activated(0);
        form->cport.setConnected(true);
        QVERIFY(form->cport.Connected());
        QString tested, held;
        ui->on_dialog = [&](QDialog& d) -> int {
            if (auto* signs = qobject_cast<zelta::SignsDialog*>(&d)) {
                signs->list()->setCurrentRow(0);
                QTest::mouseClick(signs->testButton(), Qt::LeftButton);
                (void)QTest::qWaitFor([&] { return !signs->status()->text().startsWith("Testing"); }, 10000);
                tested = signs->status()->text();
            } else if (auto* label = d.findChild<QLabel*>("held")) {
                held = label->isVisibleTo(&d) ? label->text() : QString();
            }
            return int(QDialog::Rejected);
        };
        const QString port = ptys[0].slavePath();
        form->Signs2->trigger();
        QCOMPARE(tested, port + ": this window holds the port (Connected); untick Connected to test it here.");
        form->findChild<QAction*>("Schedule1")->trigger();
        QCOMPARE(held, "scheduled sends to Shop window wait while this window holds " + port + " (untick Connected)");
        form->cport.Close();
        form->Signs2->trigger();
        QCOMPARE(tested, port + ": opened and closed again: the port answers.");
        form->findChild<QAction*>("Schedule1")->trigger();
        QCOMPARE(held, QString());
    }

    // The port the window holds by another of its names is still the one
    // it holds: a link to the device, a device server's address in another
    // case or protocol; nothing is held when the window holds none.
    void window_holds_by_any_name_data()
    {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("sign");
        QTest::addColumn<bool>("holds");
        QTest::newRow("none held") << "" << "ttyS0" << false;
        QTest::newRow("name and path") << "ttyS0" << " /dev/ttyS0" << true;
        QTest::newRow("link and device") << "LINK" << "/dev/null" << true;
        QTest::newRow("two devices") << "/dev/null" << "/dev/zero" << false;
        QTest::newRow("host's case, protocol") << "rfc2217://Box:4001" << "tcp://box:4001" << true;
        QTest::newRow("other port") << "tcp://box:4001" << "tcp://box:4002" << false;
    }
    void window_holds_by_any_name()
    {
        QFETCH(QString, held);
        QFETCH(QString, sign);
        QFETCH(bool, holds);
        const QString link = dir.filePath("held-link");
        QFile::link("/dev/null", link);
        held.replace("LINK", link);
        QCOMPARE(zelta::window_holds(held, sign), holds);
        const std::vector<zelta::Sign> signs{zelta::Sign{"Hall", sign}};
        QCOMPARE(zelta::held_port_notes(signs, held).size(), holds ? 1 : 0);
    }

    // Add, rename, change the port, remove; OK writes the user's file.
    void edit_and_keep()
    {
        int shown = -1;
        ui->on_dialog = [&](QDialog& d) {
            auto* dialog = qobject_cast<zelta::SignsDialog*>(&d);
            dialog->show();
            dialog->list()->setCurrentRow(2);
            QTest::mouseClick(dialog->removeButton(), Qt::LeftButton);
            QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
            QTest::keyClicks(dialog->nameEdit(), "Hall");
            dialog->portEdit()->setCurrentText("rfc2217://box:4001");
            dialog->list()->setCurrentRow(0);
            dialog->nameEdit()->selectAll();
            QTest::keyClicks(dialog->nameEdit(), "Window");
            shown = dialog->list()->count();
            dialog->accept();
            return dialog->result();
        };
        form->Signs2->trigger();
        QCOMPARE(shown, 3);
        const zelta::SignBook book = zelta::load_signs();
        QStringList names;
        for (const zelta::Sign& s : book.signs)
            names << s.name + "=" + s.port;
        QCOMPARE(names, (QStringList{"Window=" + ptys[0].slavePath(), "Counter <b>2</b>=" + ptys[1].slavePath(),
                                     "Hall=rfc2217://box:4001"}));
        // The chooser follows.
        QCOMPARE(chooser().first(), QStringLiteral("Window \u2013 ") + ptys[0].slavePath());
    }

    // Another program's change to the file while the dialog is open is
    // said, and not written over until OK is pressed again.
    void changed_while_open()
    {
        QStringList said;
        ui->on_dialog = [&](QDialog& d) {
            auto* dialog = qobject_cast<zelta::SignsDialog*>(&d);
            QTest::mouseClick(dialog->addButton(), Qt::LeftButton);
            zelta::SignsFile::edit(zelta::SignPlace::User, [](zelta::SignsFile& f) { f.add("Other", "ttyS3"); });
            dialog->accept();
            said << QString::number(dialog->result()) << QString::number(int(ui->boxes.size()));
            said << QString::number(zelta::SignsFile::read(zelta::SignPlace::User).find("Other") != nullptr);
            dialog->accept();
            return dialog->result();
        };
        form->Signs2->trigger();
        QCOMPARE(said, (QStringList{"0", "1", "1"}));
        QVERIFY2(ui->boxes[0].text.startsWith(QFile::encodeName(dir.filePath("config/zelta-control/signs.ini"))
                                              + " was changed by another program"),
                 qPrintable(ui->boxes[0].text));
        const zelta::SignsFile f = zelta::SignsFile::read(zelta::SignPlace::User);
        QVERIFY(f.find("New sign") && !f.find("Other"));
    }

    // Two signs on one port or address are warned about as they are edited.
    void shared_port_warned()
    {
        QStringList said;
        const QString link = dir.filePath("by-id-link");
        QFile::link(ptys[0].slavePath(), link);
        ui->on_dialog = [&](QDialog& d) {
            auto* dialog = qobject_cast<zelta::SignsDialog*>(&d);
            dialog->list()->setCurrentRow(1);
            said << dialog->status()->text();
            dialog->portEdit()->setCurrentText(link);
            said << dialog->status()->text();
            dialog->portEdit()->setCurrentText("ttyS7");
            said << dialog->status()->text();
            return int(QDialog::Rejected);
        };
        form->Signs2->trigger();
        QCOMPARE(said, (QStringList{QString(),
                                    "Warning: the sign \"Counter <b>2</b>\" has the same port as \"Shop window\" ("
                                        + ptys[0].slavePath() + "): only one of them can be sent to at a time",
                                    QString()}));
    }

    // A name taken twice is refused with the reason; the file stays.
    void edit_refused()
    {
        const std::string before = zelta::SignsFile::read(zelta::SignPlace::User).signs().front().name.toStdString();
        ui->on_dialog = [&](QDialog& d) {
            auto* dialog = qobject_cast<zelta::SignsDialog*>(&d);
            dialog->list()->setCurrentRow(1);
            dialog->nameEdit()->selectAll();
            QTest::keyClicks(dialog->nameEdit(), "Shop window");
            dialog->accept();
            return dialog->result();
        };
        form->Signs2->trigger();
        QCOMPARE(int(ui->boxes.size()), 1);
        QVERIFY2(ui->boxes[0].text.contains("exists already"), qPrintable(ui->boxes[0].text));
        QCOMPARE(int(zelta::load_signs().signs.size()), 3);
    }
};

QTEST_MAIN(TestSignsWindow)
#include "test_signswindow.moc"
