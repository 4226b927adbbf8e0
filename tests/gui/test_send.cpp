// The window's side of the display link: the port chooser, Connected, the
// idle-time mirror and Send, driven through the real widgets against
// pseudo-terminals.
#include "app/appevents.h"
#include "app/form1.h"
#include "app/sendcheck.h"
#include "app/sendjob.h"
#include "app/undo.h"
#include "fakeui.h"
#include "link/comport.h"
#include "link/portlist.h"
#include "link/portwatch.h"
#include "app/portchooser.h"
#include "link/sender.h"
#include "link/fit.h"
#include "link/stream.h"
#include "linkfixtures.h"
#include "ptypair.h"
#include "view/inplaceedit.h"
#include "view/listbox.h"
#include "view/modemenu.h"
#include "view/rowgeometry.h"
#include "view/warningmark.h"

#include <QAbstractItemView>
#include <QFileInfo>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QEventLoop>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUndoStack>
#include <QSettings>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>

namespace {

const QString kMissing = QStringLiteral("ttyZELTA-none");

// Entries as the window holds them: every mode, inverse ones, a text that
// is cut, one that is filled up, an empty one and bytes above 0x7F; up
// to five.
std::vector<TTextItem> sample(int count)
{
    const TTextItem rows[] = {
        make_entry(1, "Welcome aboard", 1, 0, false),
        make_entry(4, "Gate 7", 2, 2, true, true),
        make_entry(3, "ABCDEFGHIJKLMNOPQRST", 0, 1, false),
        make_entry(6, "", 1, 1, false, true),
        make_entry(0, "P\xf8\xedjezd \xe8. 5", 2, 0, true),
    };
    return {rows, rows + std::min(size_t(count), std::size(rows))};
}

// Whether another program could open the port now.
QString second_open(const QString& port)
{
    ComPort other;
    other.setPort(port);
    return message_of([&] { other.Open(); });
}

QString open_error(int code)
{
    return QStringLiteral("Unable to open com port (win error code: %1)").arg(code);
}

// The error box: the message, and beneath it what happened in plain words.
QString box_text(const QString& message, const char* plain)
{
    return message + u'\n' + QString::fromUtf8(plain);
}

// A playlist too long for a pseudo-terminal's buffers: a reader that
// does not read holds the writer.
std::vector<TTextItem> long_sample()
{
    std::vector<TTextItem> rows;
    for (int i = 0; i < 60; ++i)
        rows.push_back(make_entry(0, std::string(1000, char('a' + i % 26)), 1, 0, false, false));
    return rows;
}

} // namespace

class TestSend : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeUi> ui;
    std::unique_ptr<TForm1> form;

    void make_form(const QStringList& ports)
    {
        form = std::make_unique<TForm1>(nullptr, [ports] { return ports; });
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTRY_VERIFY(form->port_feed); // the ports are listed once the window has painted
    }
    void fill(int count)
    {
        for (const TTextItem& t : sample(count))
            form->append_item(t);
    }
    QByteArray stream() const { return bytes(zelta::encode_stream(form->items)); }

    // A left click through the window, as real input arrives.
    void click(QWidget* w, QPoint at)
    {
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, w->mapTo(form.get(), at));
    }
    void click_connected() { click(form->cbConnected, QPoint(6, form->cbConnected->height() / 2)); }
    void click_send() { click(form->btn_send, form->btn_send->rect().center()); }
    bool sending() const { return form->send_job->running(); }
    void wait_send_end() { QTRY_VERIFY_WITH_TIMEOUT(!sending(), 15000); }
    // Send through the button, until it has ended.
    void send()
    {
        int ended = 0;
        const auto c = connect(form->send_job, &zelta::SendJob::ended, this, [&] { ++ended; });
        click_send();
        QTRY_COMPARE_WITH_TIMEOUT(ended, 1, 15000);
        disconnect(c);
        QVERIFY(!sending());
    }

    // One turn of the event loop that waits, so that the idle handler runs.
    void idle_turn()
    {
        QSignalSpy idle(form->events, &ApplicationEvents::idle);
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
        QVERIFY(idle.count() > 0);
    }

    // The user picks a name in the chooser's drop-down list.
    void pick(const QString& name)
    {
        QComboBox* combo = form->ComComboBox1;
        const int index = combo->findData(name);
        QVERIFY2(index >= 0, qPrintable(name));
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        QTRY_VERIFY(view->isVisible());
        view->setCurrentIndex(view->model()->index(index, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(combo->currentData().toString(), name);
        // Without a window manager nothing gives the window back its
        // activation when the list closes.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    void connect_to(const QString& port)
    {
        pick(port);
        click_connected();
        idle_turn();
        QVERIFY(form->cport.Connected());
        QVERIFY(form->cbConnected->isChecked());
        QVERIFY(form->btn_send->isEnabled());
    }

    // Runs `during` every 10 ms while Send waits for the line, until it
    // returns true.
    void while_sending(const std::function<bool()>& during)
    {
        auto* timer = new QTimer(form.get());
        timer->setInterval(10);
        connect(timer, &QTimer::timeout, timer, [timer, during] {
            if (during()) {
                timer->stop();
                timer->deleteLater();
            }
        });
        timer->start();
    }

    static void hold(PtyPair& pty)
    {
        QVERIFY(pty.write("\x13"));
        QVERIFY(pty.waitOutputStopped(true));
    }

    // What the dialog shows for the playlist of asks_before_sending.
    void describe(zelta::SendCheckDialog& dialog)
    {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Send to the display"));
        QCOMPARE(dialog.intro->text(), QStringLiteral("2 of 4 entries will read differently on the display."));
        QCOMPARE(dialog.intro->textFormat(), Qt::PlainText);
        QCOMPARE(dialog.fit_button->text(), QStringLiteral("&Fit Texts and Send"));
        QVERIFY(dialog.fit_button->isDefault());
        QCOMPARE(dialog.as_is_button->text(), QStringLiteral("Send &As Is"));
        QCOMPARE(dialog.cancel_button->text(), QStringLiteral("Cancel"));
        QTreeWidget* rows = dialog.list;
        QCOMPARE(rows->topLevelItemCount(), 2);
        // The row that breaks the programme first, with its row counted from 1.
        const QTreeWidgetItem* broken = rows->topLevelItem(0);
        QCOMPARE(broken->text(0), QStringLiteral("3"));
        QCOMPARE(broken->text(1), QStringLiteral("\"V[0x1A]echno za 129 Kh\""));
        QCOMPARE(broken->text(2), QString::fromUtf8("\"š\" arrives as control byte 0x1A (SUB, the stream end byte); \"č\" "
                                                    "arrives as \"h\". This breaks the programme: the display drops or "
                                                    "misreads the entries after it."));
        const QTreeWidgetItem* cut = rows->topLevelItem(1);
        QCOMPARE(cut->text(0), QStringLiteral("2"));
        QCOMPARE(cut->text(1), QStringLiteral("\"Dnes zavxeno [0x16] C\""));
        QVERIFY2(cut->text(2).endsWith(QStringLiteral("Fitting does not shorten it.")), qPrintable(cut->text(2)));
        QVERIFY(cut->text(2).startsWith(QStringLiteral("Only 16 of 27 characters are shown in this mode")));
        // The error mark, then the warning mark.
        const auto image = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32); };
        QCOMPARE(image(broken->icon(0)), image(QIcon(QPixmap::fromImage(zelta::WarningMark::error().image()))));
        QCOMPARE(image(cut->icon(0)), image(QIcon(QPixmap::fromImage(zelta::WarningMark::standard().image()))));
        QVERIFY(dialog.more->isHidden());
        // To look at: ZELTA_SHOTS=folder saves the dialog.
        const QString shots = qEnvironmentVariable("ZELTA_SHOTS");
        if (!shots.isEmpty()) {
            dialog.show();
            QTest::qWait(50);
            dialog.grab().save(shots + QStringLiteral("/sendcheck.png"));
        }
    }

    // The status bar's words after a send, with the time and the length
    // as patterns.
    void expect_status(const QString& pattern)
    {
        const QString said = form->StatusBar1->currentMessage();
        QVERIFY2(QRegularExpression(u'^' + pattern + u'$').match(said).hasMatch(), qPrintable(said));
    }

private slots:
    // Texts that read differently are sent as they are unless a test asks.
    void init()
    {
        QSettings(QStringLiteral("zelta-control"), QStringLiteral("zelta-control")).remove("port"); // start on ttyS1
        ui = std::make_unique<FakeUi>();
        ui->on_dialog = [](QDialog&) { return int(zelta::SendCheckDialog::SendAsIs); };
    }
    void cleanup()
    {
        form.reset();
        ui.reset();
        ComPort::setStallTimeout(ComPort::kStallTimeoutMs);
        zelta::SendStop::setHeldAfter(zelta::SendStop::kHeldMs);
    }

    // ---- chooser, Connected, idle ---------------------------------------

    void chooser_at_start_data()
    {
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<int>("selected");
        QTest::newRow("port in use listed") << QStringList{"ttyACM0", "ttyS0", "ttyS1", "ttyUSB0"} << 2;
        QTest::newRow("port in use not listed") << QStringList{"ttyS10", "ttyS2", "ttyUSB0"} << -1;
        QTest::newRow("no ports") << QStringList{} << -1;
    }
    void chooser_at_start()
    {
        QFETCH(QStringList, ports);
        QFETCH(int, selected);
        make_form(ports);
        QComboBox* combo = form->ComComboBox1;
        QStringList listed;
        for (int i = 0; i < combo->count(); ++i)
            listed << combo->itemData(i).toString();
        QCOMPARE(listed, ports); // as the system lists them
        QVERIFY(combo->isEditable()); // a path may be typed
        QCOMPARE(combo->currentIndex(), selected);
        // An unlisted port in use shows its name, never another port; greyed
        // as not present when the machine does not have it.
        const bool absent = selected < 0 && !QFile::exists("/dev/ttyS1");
        QCOMPARE(combo->currentText(), absent ? QString() : QStringLiteral("ttyS1"));
        QCOMPARE(combo->placeholderText(), absent ? QStringLiteral("ttyS1 (not present)") : QStringLiteral("ttyS1"));
        QCOMPARE(form->cport.Port(), QStringLiteral("ttyS1"));
        QVERIFY(!form->cport.Connected());
        QVERIFY(!form->cbConnected->isChecked());
        QVERIFY(!form->btn_send->isEnabled());
        QVERIFY(form->progress->isHidden());
        idle_turn();
        QVERIFY(!form->cport.Connected());
        QVERIFY(!form->btn_send->isEnabled());
    }

    // A path typed into the chooser is the port (Enter or leaving the
    // field takes it). A link to a listed device (a by-id name) selects
    // that device's entry, stays the port, and finds the adapter again
    // when it comes back under another name.
    void chooser_takes_typed_path_and_follows_links()
    {
        PtyPair first, again;
        QVERIFY(first.ok() && again.ok());
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath(QStringLiteral("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0"));
        QVERIFY(QFile::link(first.slavePath(), link));
        QStringList machine{"ttyS0", first.slavePath()};
        form = std::make_unique<TForm1>(nullptr, [&machine] { return machine; });
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTRY_VERIFY(form->port_feed);
        QComboBox* combo = form->ComComboBox1;
        QLineEdit* field = combo->lineEdit();

        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, "  " + link + " ");
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(form->cport.Port(), link);
        QCOMPARE(combo->currentIndex(), 1); // the entry of its device...
        QCOMPARE(combo->currentText(), link); // ...and the name as chosen
        click_connected();
        QVERIFY(form->cport.Connected());
        click_connected();
        QVERIFY(!form->cport.Connected());

        // Unplugged and back as another tty.
        QVERIFY(QFile::remove(link) && QFile::link(again.slavePath(), link));
        machine = {"ttyS0", again.slavePath()};
        emit form->port_feed->watch()->changed();
        QCOMPARE(combo->currentIndex(), 1);
        QCOMPARE(form->cport.Port(), link);
        click_connected();
        QVERIFY(form->cport.Connected());
        ComPort other;
        other.setPort(again.slavePath());
        QVERIFY(message_of([&] { other.Open(); }).startsWith("Unable to open com port"));
        click_connected();

        // A path that is no serial port, taken as the field is left: it
        // says why at Connected.
        const QString nothing = dir.filePath(QStringLiteral("nothing"));
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, nothing);
        form->cbConnected->setFocus();
        QCOMPARE(form->cport.Port(), nothing);
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(combo->currentText(), QString()); // greyed: the path is not there
        QCOMPARE(combo->placeholderText(), nothing + " (not present)");
        click_connected();
        QVERIFY(!form->cport.Connected());
        QCOMPARE(ui->boxes.size(), std::size_t(1));
        QVERIFY2(ui->boxes.front().text.startsWith(open_error(ENOENT)), qPrintable(ui->boxes.front().text));
        ui->boxes.clear();

        // An entry's words stand for its port; an emptied field changes nothing.
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, combo->itemText(0));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(form->cport.Port(), QStringLiteral("ttyS0"));
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(form->cport.Port(), QStringLiteral("ttyS0"));
        QCOMPARE(combo->currentIndex(), 0);
    }

    void chooser_lists_machine_ports()
    {
        form = std::make_unique<TForm1>();
        // Listed just after the window first painted, not before.
        QCOMPARE(form->ComComboBox1->count(), 0);
        form->show();
        QTRY_VERIFY(form->port_feed);
        const QStringList ports = zelta::EnumComPorts();
        QCOMPARE(form->ComComboBox1->count(), ports.size());
        for (int i = 0; i < ports.size(); ++i)
            QCOMPARE(form->ComComboBox1->itemData(i).toString(), ports[i]);
    }

    // Connected follows the port's state, not the check mark; the idle
    // turn mirrors the port and never opens or closes it, and its setting
    // the mark is no click.
    void connected_toggles_the_port()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        make_form({pty.slavePath()});
        QSignalSpy clicks(form->cbConnected, &QCheckBox::clicked);

        connect_to(pty.slavePath());
        QCOMPARE(form->cport.Port(), pty.slavePath());
        QCOMPARE(second_open(pty.slavePath()), open_error(EBUSY));
        idle_turn();
        QVERIFY(form->cport.Connected());
        QCOMPARE(clicks.count(), 1);

        click_connected();
        QVERIFY(!form->cport.Connected());
        QCOMPARE(second_open(pty.slavePath()), QStringLiteral("(no error)"));
        idle_turn();
        QVERIFY(!form->cbConnected->isChecked());
        QVERIFY(!form->btn_send->isEnabled());

        // Opened behind the box's back: the mark says closed, the click
        // still closes.
        form->cport.setConnected(true);
        QVERIFY(!form->cbConnected->isChecked());
        click_connected();
        QVERIFY(!form->cport.Connected());
        idle_turn();
        QVERIFY(!form->cbConnected->isChecked());
        QVERIFY(!form->cport.Connected());
        QCOMPARE(clicks.count(), 3);
        QVERIFY(ui->boxes.empty());
    }

    // One box, no retry; the next idle turn unticks the box.
    void open_failure_shown_once()
    {
        make_form({kMissing});
        pick(kMissing);
        click_connected();
        QVERIFY(form->cbConnected->isChecked()); // the click's own mark
        QCOMPARE(ui->boxes.size(), size_t(1));
        // The message as it always was, what it means beneath.
        QCOMPARE(ui->boxes[0].text, box_text(open_error(ENOENT), "No such file or directory: is the adapter plugged in?"));
        QVERIFY(!form->cport.Connected());
        idle_turn();
        idle_turn();
        QVERIFY(!form->cbConnected->isChecked());
        QVERIFY(!form->btn_send->isEnabled());
        QCOMPARE(ui->boxes.size(), size_t(1));
    }

    void picking_ports()
    {
        PtyPair a, b;
        QVERIFY(a.ok() && b.ok());
        QVERIFY(a.spy() >= 0);
        make_form({a.slavePath(), b.slavePath(), kMissing});

        // Closed: only the name changes.
        pick(b.slavePath());
        QCOMPARE(form->cport.Port(), b.slavePath());
        QVERIFY(!form->cport.Connected());
        QCOMPARE(second_open(b.slavePath()), QStringLiteral("(no error)"));

        connect_to(a.slavePath());

        // The same name: not reopened, so what the display sent still
        // waits (reopening discards it).
        QVERIFY(a.write("kept"));
        QVERIFY(a.waitInputQueued(4));
        pick(a.slavePath());
        QVERIFY(form->cport.Connected());
        int queued = 0;
        QCOMPARE(::ioctl(a.spy(), TIOCINQ, &queued), 0);
        QCOMPARE(queued, 4);

        // Another name while connected: reopened there.
        pick(b.slavePath());
        QVERIFY(form->cport.Connected());
        QCOMPARE(second_open(b.slavePath()), open_error(EBUSY));
        QCOMPARE(second_open(a.slavePath()), QStringLiteral("(no error)"));
        fill(2);
        send();
        QCOMPARE(b.read(int(stream().size())), stream());
        QCOMPARE(a.read(0, 50), QByteArray());

        // A name that cannot be opened: one box, closed under that name.
        pick(kMissing);
        QCOMPARE(ui->boxes.size(), size_t(1));
        QCOMPARE(ui->boxes[0].text, box_text(open_error(ENOENT), "No such file or directory: is the adapter plugged in?"));
        QVERIFY(!form->cport.Connected());
        QCOMPARE(form->cport.Port(), kMissing);
        QCOMPARE(second_open(b.slavePath()), QStringLiteral("(no error)"));
        idle_turn();
        QVERIFY(!form->cbConnected->isChecked());
        QVERIFY(!form->btn_send->isEnabled());
    }

    // Ports that come and go: the list follows udev's word and is read
    // again when it opens; the port in use stays shown, greyed while it is
    // missing; an open port whose device went unticks Connected.
    void ports_come_and_go()
    {
        QStringList machine{"ttyS0"};
        form = std::make_unique<TForm1>(nullptr, [&machine] { return machine; });
        form->show();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        QTRY_VERIFY(form->port_feed);
        QComboBox* combo = form->ComComboBox1;
        zelta::PortWatch* watch = form->port_feed->watch();
        qInfo("udev %s", watch->active() ? "answers" : "is silent here");
        const auto listed = [combo] {
            QStringList names;
            for (int i = 0; i < combo->count(); ++i)
                names << combo->itemData(i).toString();
            return names;
        };
        QCOMPARE(combo->currentIndex(), -1);

        machine = {"ttyS0", "ttyS1", "ttyUSB0"};
        emit watch->changed(); // an adapter plugged in, as udev tells
        QCOMPARE(listed(), machine);
        QCOMPARE(combo->currentIndex(), 1);

        machine = {"ttyS0", "ttyUSB0"};
        emit watch->changed();
        QCOMPARE(listed(), machine);
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(combo->placeholderText(),
                 QFile::exists("/dev/ttyS1") ? QStringLiteral("ttyS1") : QStringLiteral("ttyS1 (not present)"));

        // Without a word from udev: read again as the list opens.
        machine = {"ttyACM0", "ttyS0"};
        click(combo, QPoint(combo->width() - 5, combo->height() / 2)); // its arrow
        QTRY_VERIFY(combo->view()->isVisible());
        QCOMPARE(listed(), machine);
        QTest::keyClick(combo->view(), Qt::Key_Escape);
        QTRY_VERIFY(!combo->view()->isVisible());
        QCOMPARE(form->cport.Port(), QStringLiteral("ttyS1"));

        // The open port's device goes away while idle.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        PtyPair pty;
        QVERIFY(pty.ok());
        machine = {pty.slavePath()};
        emit watch->changed();
        connect_to(pty.slavePath());
        pty.closeMaster();
        machine = {};
        emit watch->changed();
        QTRY_VERIFY(!form->cbConnected->isChecked());
        QVERIFY(!form->cport.Connected());
        QVERIFY(!form->btn_send->isEnabled());
        QTRY_COMPARE(combo->placeholderText(), pty.slavePath() + " (not present)"); // greyed
        QVERIFY(ui->boxes.empty());
    }

    void closing_window_closes_port()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        make_form({pty.slavePath()});
        connect_to(pty.slavePath());
        QVERIFY(form->close());
        form.reset();
        QCOMPARE(second_open(pty.slavePath()), QStringLiteral("(no error)"));
    }

    // ---- Send -------------------------------------------------------------

    // The exact stream; the bar shown with range 0..n-1, at positions
    // 0..n-1 in turn and in words; hidden again afterwards.
    void send_delivers_stream_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("empty playlist") << 0;
        QTest::newRow("one entry") << 1;
        QTest::newRow("five entries") << 5;
    }
    void send_delivers_stream()
    {
        QFETCH(int, count);
        PtyPair pty;
        QVERIFY(pty.ok());
        make_form({pty.slavePath()});
        fill(count);
        connect_to(pty.slavePath());
        const std::vector<TTextItem> before = form->items.entries();
        const QByteArray want = stream();
        QList<int> positions;
        connect(form->progress, &QProgressBar::valueChanged, this, [&](int value) {
            positions << value;
            QVERIFY(form->progress->isVisible());
            QCOMPARE(form->progress->minimum(), 0);
            QCOMPARE(form->progress->maximum(), std::max(count - 1, 0));
        });

        send();
        QVERIFY(form->progress->isHidden());
        QCOMPARE(pty.read(int(want.size())), want);
        QCOMPARE(pty.read(0, 50), QByteArray());
        QList<int> expected;
        for (int i = 0; i < std::max(count, 1); ++i)
            expected << i;
        QCOMPARE(positions, expected);
        QCOMPARE(stream(), want);
        for (int i = 0; i < count; ++i)
            QCOMPARE(form->items.item_at(i).text, before[size_t(i)].text);
        QVERIFY(form->cport.Connected());
        QCOMPARE(form->btn_send->text(), QStringLiteral("Send"));
        QVERIFY(ui->boxes.empty());
        expect_status(QStringLiteral("Sent %1 entr%2 to %3 at \\d\\d:\\d\\d \\(\\d s\\)\\.")
                          .arg(count)
                          .arg(count == 1 ? "y" : "ies")
                          .arg(QRegularExpression::escape(pty.slavePath())));
    }

    void progress_in_words_data()
    {
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("start") << 0 << 3 << 1 << "0 of 3 entries, about 1 s left";
        QTest::newRow("under a minute") << 12 << 40 << 59 << "12 of 40 entries, about 59 s left";
        QTest::newRow("minutes") << 12 << 40 << 65 << "12 of 40 entries, about 1:05 min left";
        QTest::newRow("an hour") << 0 << 9000 << 3600 << "0 of 9000 entries, about 60:00 min left";
        QTest::newRow("one entry") << 0 << 1 << 4 << "0 of 1 entry, about 4 s left";
        QTest::newRow("two entries") << 1 << 2 << 4 << "1 of 2 entries, about 4 s left";
    }
    void progress_in_words()
    {
        QFETCH(int, done);
        QFETCH(int, count);
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(zelta::SendJob::progressText(done, count, seconds), text);
    }

    // What the status bar says once a send has ended.
    void end_in_words_data()
    {
        QTest::addColumn<int>("sent");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("end"); // zelta::SendEnd; -1 failed
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        const int complete = int(zelta::SendEnd::Complete), stopped = int(zelta::SendEnd::Stopped);
        QTest::newRow("sent") << 9 << 9 << complete << 65 << "Sent 9 entries to ttyUSB0 at 10:32 (1:05 min).";
        QTest::newRow("sent one") << 1 << 1 << complete << 0 << "Sent 1 entry to ttyUSB0 at 10:32 (0 s).";
        QTest::newRow("stopped") << 3 << 9 << stopped << 20
                                 << "Stopped after 3 of 9 entries at 10:32; the display has those 3.";
        QTest::newRow("stopped after one") << 1 << 9 << stopped << 20
                                           << "Stopped after 1 of 9 entries at 10:32; the display has that one.";
        QTest::newRow("stopped at the start")
            << 0 << 9 << stopped << 2 << "Stopped after 0 of 9 entries at 10:32; the display has an empty programme.";
        QTest::newRow("stopped while held")
            << 3 << 9 << int(zelta::SendEnd::Cut) << 20
            << "Stopped at once after 3 of 9 entries at 10:32, while the display held the line; the end byte was not "
               "sent.";
        QTest::newRow("failed") << 3 << 9 << -1 << 40 << "Send failed after 3 of 9 entries at 10:32.";
        QTest::newRow("failed, one") << 0 << 1 << -1 << 4 << "Send failed after 0 of 1 entry at 10:32.";
        QTest::newRow("stopped, one")
            << 0 << 1 << stopped << 2 << "Stopped after 0 of 1 entry at 10:32; the display has an empty programme.";
        QTest::newRow("stopped while held, one")
            << 0 << 1 << int(zelta::SendEnd::Cut) << 2
            << "Stopped at once after 0 of 1 entry at 10:32, while the display held the line; the end byte was not "
               "sent.";
    }
    void end_in_words()
    {
        QFETCH(int, sent);
        QFETCH(int, count);
        QFETCH(int, end);
        QFETCH(int, seconds);
        QFETCH(QString, text);
        zelta::SendResult result;
        result.count = count;
        result.sent = end < 0 ? 0 : sent;
        result.end = end < 0 ? zelta::SendEnd::Complete : zelta::SendEnd(end);
        QCOMPARE(zelta::SendJob::endText(result, end < 0, sent, QStringLiteral("ttyUSB0"), QTime(10, 32, 59), seconds),
                 text);
    }

    // While the display holds the line the window lives: it repaints,
    // resizes and opens its menus through the event loop; the bar says how
    // far Send has come; Save works; nothing changes the playlist or the
    // port. XON lets the whole stream out.
    void window_alive_while_held()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        make_form({pty.slavePath()});
        fill(3);
        form->lb_list->setItemIndex(1);
        connect_to(pty.slavePath());
        const std::vector<TTextItem> before = form->items.entries();
        hold(pty);
        click_send();
        QVERIFY(sending());
        QCOMPARE(form->btn_send->text(), QStringLiteral("Stop"));
        QVERIFY(form->progress->isVisible());
        QVERIFY(form->progress->isTextVisible());
        // 0x1A and three records at 120 characters a second.
        QVERIFY2(QRegularExpression("^0 of 3 entries, about [12] s left$").match(form->progress->text()).hasMatch(),
                 qPrintable(form->progress->text()));
        // After about two seconds held, the words say so.
        QTRY_VERIFY_WITH_TIMEOUT(form->progress->text().startsWith(QStringLiteral("0 of 3 entries, held by the display for ")),
                                 5000);
        QVERIFY2(QRegularExpression("^0 of 3 entries, held by the display for [2-4] s$").match(form->progress->text()).hasMatch(),
                 qPrintable(form->progress->text()));

        // Painting.
        int paints = 0;
        struct PaintCounter : QObject {
            int* paints;
            bool eventFilter(QObject*, QEvent* e) override
            {
                *paints += e->type() == QEvent::Paint;
                return false;
            }
        } counter;
        counter.paints = &paints;
        form->lb_list->viewport()->installEventFilter(&counter);
        form->lb_list->viewport()->update();
        QTRY_VERIFY(paints > 0);
        form->lb_list->viewport()->removeEventFilter(&counter);
        form->resize(form->width() + 40, form->height());
        QTRY_COMPARE(form->client->width(), 749);

        // A menu opens from the menu bar, as a click opens it.
        const QRect file_at = form->menu->actionGeometry(form->File1->menuAction());
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, form->menu->mapTo(form.get(), file_at.center()));
        QTRY_VERIFY(form->File1->isVisible());
        QVERIFY(form->Save1->isEnabled() && form->SaveAs1->isEnabled() && form->Exit1->isEnabled());
        QVERIFY(!form->New1->isEnabled() && !form->Open1->isEnabled());
        form->File1->close();

        // Save As writes the playlist while it is being sent.
        QTemporaryDir dir;
        ui->save_answers << dir.filePath("during");
        form->SaveAs1->trigger();
        QVERIFY(QFileInfo::exists(dir.filePath("during.zvl")));

        // Nothing that changes the playlist or the port does anything.
        for (QAction* a : {form->Additem1, form->Deleteitem1, form->MoveUp1, form->MoveDown1, form->Undo1,
                           form->Add1, form->Deleteitem2})
            QVERIFY2(!a->isEnabled(), qPrintable(a->objectName()));
        for (QWidget* w : {form->ToolBar1, static_cast<QWidget*>(form->ComComboBox1), static_cast<QWidget*>(form->cbConnected)})
            QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
        click(form->ToolButton3, form->ToolButton3->rect().center());
        click_connected();
        emit form->ComComboBox1->activated(0); // as an assistive tool picks
        form->lb_list->setFocus();
        QTest::keyClick(form->lb_list, Qt::Key_Delete);
        QTest::keyClick(form->lb_list, Qt::Key_Space);
        QTest::keyClick(form->lb_list, Qt::Key_Up, Qt::ControlModifier);
        QTest::keyClick(form.get(), Qt::Key_Z, Qt::ControlModifier);
        QWidget* rows = form->lb_list->viewport();
        const QPoint icon = zelta::row::icon_frame(QRect(0, 56, rows->width(), 56)).center();
        QTest::mouseClick(rows, Qt::LeftButton, {}, icon);
        QTest::mouseDClick(rows, Qt::LeftButton, {}, QPoint(rows->width() - 20, 56 + 28));
        QTest::qWait(100); // what would come of these has had its chance
        QVERIFY(!form->pm_modesel->isVisible());
        QVERIFY(form->editor()->isHidden());
        QCOMPARE(form->items.count(), 3);
        for (int i = 0; i < 3; ++i) {
            const TTextItem& t = form->items.item_at(i);
            const TTextItem& b = before[size_t(i)];
            QVERIFY(t.mode == b.mode && t.inverse == b.inverse && t.speed == b.speed && t.duration == b.duration
                    && t.blink == b.blink && t.text == b.text);
        }
        QVERIFY(sending());
        QCOMPARE(pty.read(0, 50), QByteArray());

        QVERIFY(pty.write("\x11"));
        wait_send_end();
        QCOMPARE(pty.read(int(stream().size())), stream());
        QCOMPARE(pty.read(0, 50), QByteArray());
        QVERIFY(form->progress->isHidden());
        QCOMPARE(form->btn_send->text(), QStringLiteral("Send"));
        QVERIFY(form->ToolBar1->isEnabled() && form->ComComboBox1->isEnabled() && form->Additem1->isEnabled());
        QVERIFY(form->cport.Connected());
        idle_turn();
        QVERIFY(form->cbConnected->isChecked());
        QVERIFY(ui->boxes.empty());
    }

    // Stop: after the record being written, then the end byte; while the
    // display holds the line, at once with nothing more written, also
    // after XON. By the button, by Escape, and by closing the window,
    // which then closes.
    void stop_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("held");
        QTest::newRow("button") << "button" << false;
        QTest::newRow("Escape") << "escape" << false;
        QTest::newRow("button, line held") << "button" << true;
        QTest::newRow("Escape, line held") << "escape" << true;
        QTest::newRow("close, line held") << "close" << true;
    }
    void stop()
    {
        QFETCH(QString, how);
        QFETCH(bool, held);
        PtyPair pty;
        QVERIFY(pty.ok());
        QVERIFY(pty.spy() >= 0); // keeps the line up after the window
        make_form({pty.slavePath()});
        if (held) {
            // Records go out until the reader's buffers are full; then XOFF.
            for (const TTextItem& t : long_sample())
                form->append_item(t);
        } else {
            fill(3);
            zelta::SendStop::setHeldAfter(60000); // never counts as held here
        }
        connect_to(pty.slavePath());
        const QByteArray whole = stream();
        if (!held)
            hold(pty);
        click_send();
        QVERIFY(sending());
        if (held) {
            QTest::qWait(200); // the writer fills the reader's buffers
            hold(pty);
        }
        if (how == "button")
            click_send();
        else if (how == "escape")
            QTest::keyClick(form.get(), Qt::Key_Escape);
        else
            QVERIFY(!form->close()); // closes once the send has ended
        if (!held)
            QVERIFY(pty.write("\x11"));
        wait_send_end();
        QVERIFY(pty.write("\x11"));
        const QByteArray got = pty.read(0, 500);
        if (held) {
            QVERIFY(got.size() > 5 && got.size() < whole.size() - 1);
            QCOMPARE(got, whole.left(got.size())); // no end byte
        } else {
            // The preamble was under way: a programme of no records.
            QCOMPARE(got, QByteArray("\r\r\r\n\x01\x1a"));
        }
        QVERIFY(ui->boxes.empty());
        if (held)
            expect_status(QStringLiteral("Stopped at once after \\d+ of 60 entries at \\d\\d:\\d\\d, while the display held "
                                         "the line; the end byte was not sent\\."));
        else
            expect_status(QStringLiteral("Stopped after 0 of 3 entries at \\d\\d:\\d\\d; the display has an empty programme\\."));
        if (how == "close") {
            QTRY_VERIFY(!form->isVisible());
            form.reset();
            QCOMPARE(second_open(pty.slavePath()), QStringLiteral("(no error)"));
            return;
        }
        QVERIFY(form->isVisible());
        QVERIFY(form->cport.Connected());
        QVERIFY(form->progress->isHidden());
        // The next Send sends the whole stream.
        form->items.clear();
        fill(2);
        form->lb_list->setCount(2);
        send();
        QCOMPARE(pty.read(int(stream().size())), stream());
    }

    // A failed write: one box, the bar hidden, the port's state shown at
    // the next idle turn, and the next Send sends the whole stream.
    void failed_write_data()
    {
        QTest::addColumn<bool>("line_lost");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("plain");
        // Held past the stall time: the port stays open.
        QTest::newRow("line held") << false << int(ETIMEDOUT) << "The display held the line (XOFF) for 30 seconds.";
        // The far end went away: the port closed itself, as only opening
        // it again can help.
        QTest::newRow("line lost") << true << int(EIO)
                                   << "Input/output error: the adapter was unplugged or the cable pulled.";
    }
    void failed_write()
    {
        QFETCH(bool, line_lost);
        QFETCH(int, code);
        QFETCH(QString, plain);
        ComPort::setStallTimeout(200);
        PtyPair a, b;
        QVERIFY(a.ok() && b.ok());
        make_form({a.slavePath(), b.slavePath()});
        fill(3);
        connect_to(a.slavePath());
        hold(a);

        click_send();
        if (line_lost)
            a.closeMaster();
        wait_send_end();
        QCOMPARE(ui->boxes.size(), size_t(1));
        QCOMPARE(ui->boxes[0].text,
                 QStringLiteral("WriteFile function failed (win error code: %1)\n").arg(code) + plain);
        QVERIFY(form->progress->isHidden());
        expect_status(QStringLiteral("Send failed after 0 of 3 entries at \\d\\d:\\d\\d\\."));
        QCOMPARE(form->cport.Connected(), !line_lost);
        idle_turn();
        QCOMPARE(form->cbConnected->isChecked(), !line_lost);
        QCOMPARE(form->btn_send->isEnabled(), !line_lost);

        PtyPair* line = &a;
        if (line_lost) {
            connect_to(b.slavePath());
            line = &b;
        } else {
            QVERIFY(a.write("\x11"));
            QVERIFY(a.waitOutputStopped(false));
            QCOMPARE(a.read(0, 50), QByteArray()); // nothing of the failed Send
        }
        send();
        QCOMPARE(line->read(int(stream().size())), stream());
        QCOMPARE(ui->boxes.size(), size_t(1));
    }

    // The Send button takes the focus, which closes the editor and stores
    // its text before Send reads the playlist.
    void open_editor_stored_before_send()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        make_form({pty.slavePath()});
        connect_to(pty.slavePath());
        form->add_item();
        QVERIFY(form->editor()->isVisible());
        QTest::keyClicks(form->editor(), QStringLiteral("Hello"));
        send();
        QVERIFY(form->editor()->isHidden());
        QCOMPARE(form->items.item_at(0).text, std::string("Hello"));
        const QByteArray got = pty.read(int(stream().size()));
        QCOMPARE(got, stream());
        QVERIFY(got.contains("Hello\r"));
    }

    // ---- asked before sending ----------------------------------------------

    // Texts that read differently: the dialog lists them, rows that break
    // the programme first. Each way out, by button or key, as bytes on the
    // line and as the undo history; Ctrl+Return asks the same.
    void asks_before_sending_data()
    {
        QTest::addColumn<QString>("answer"); // how the dialog is left
        QTest::addColumn<QString>("sent");   // "fitted", "as is" or ""
        QTest::newRow("Fit Texts and Send") << "fit" << "fitted";
        QTest::newRow("Return: the default") << "return" << "fitted";
        QTest::newRow("Send As Is") << "as_is" << "as is";
        QTest::newRow("Cancel") << "cancel" << "";
        QTest::newRow("Escape") << "escape" << "";
        QTest::newRow("Ctrl+Return, then Send As Is") << "ctrl+return" << "as is";
    }
    void asks_before_sending()
    {
        QFETCH(QString, answer);
        QFETCH(QString, sent);
        PtyPair pty;
        QVERIFY(pty.ok());
        make_form({pty.slavePath()});
        form->append_item(make_entry(1, "Welcome", 1, 0, false));
        form->append_item(make_entry(3, "Dnes zav\xF8" "eno \x96 Closed today", 0, 2, false));
        form->append_item(make_entry(0, "V\x9A" "echno za 129 K\xE8", 0, 0, false));
        form->append_item(make_entry(4, "Gate 7", 2, 2, true, true));
        connect_to(pty.slavePath());
        const QByteArray as_is = stream();
        Playlist fitted_list = form->items;
        zelta::fit_playlist(fitted_list);
        const QByteArray fitted = bytes(zelta::encode_stream(fitted_list));
        const std::vector<TTextItem> before = form->items.entries();
        const int steps = form->history->stack()->count();

        int asked = 0;
        ui->on_dialog = [&](QDialog& d) {
            ++asked;
            auto* dialog = qobject_cast<zelta::SendCheckDialog*>(&d);
            if (!dialog)
                return int(QDialog::Rejected);
            if (asked == 1) {
                // Nothing has gone out yet.
                [&] { QCOMPARE(pty.read(0, 50), QByteArray()); }();
                [&] { describe(*dialog); }();
            }
            if (answer == "fit")
                dialog->fit_button->click();
            else if (answer == "as_is" || answer == "ctrl+return")
                dialog->as_is_button->click();
            else if (answer == "cancel")
                dialog->cancel_button->click();
            else {
                dialog->show();
                [&] { QVERIFY(QTest::qWaitForWindowActive(dialog)); }();
                // The keys reach the dialog's focus: its default button.
                [&] { QCOMPARE(dialog->focusWidget(), dialog->fit_button); }();
                QTest::keyClick(dialog->focusWidget(), answer == "escape" ? Qt::Key_Escape : Qt::Key_Return);
                [&] { QVERIFY(dialog->isHidden()); }(); // answered
            }
            return dialog->result();
        };
        int ended = 0;
        connect(form->send_job, &zelta::SendJob::ended, this, [&] { ++ended; });
        if (answer == "ctrl+return")
            QTest::keyClick(form.get(), Qt::Key_Return, Qt::ControlModifier);
        else
            click_send();
        QCOMPARE(asked, 1);
        if (sent.isEmpty()) {
            QVERIFY(!sending());
            QTest::qWait(100);
            QCOMPARE(pty.read(0, 50), QByteArray());
            QCOMPARE(form->history->stack()->count(), steps);
            QCOMPARE(form->StatusBar1->currentMessage(), QString());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(ended, 1, 15000);
        const QByteArray want = sent == "fitted" ? fitted : as_is;
        QCOMPARE(pty.read(int(want.size())), want);
        QCOMPARE(pty.read(0, 50), QByteArray());
        if (sent == "fitted") {
            // One step, which gives every text back.
            QCOMPARE(form->history->stack()->count(), steps + 1);
            QCOMPARE(form->Undo1->text(), QStringLiteral("U&ndo Fit All Texts"));
            QCOMPARE(form->items.item_at(2).text, std::string("Vsechno za 129 Kc"));
            form->Undo1Click();
        } else {
            QCOMPARE(form->history->stack()->count(), steps);
        }
        for (size_t i = 0; i < before.size(); ++i)
            QCOMPARE(form->items.item_at(int(i)).text, before[i].text);
    }

    // A long list: the first rows listed (one that breaks the programme
    // first, wherever it stands), the rest counted beneath; texts shown
    // as plain text and cut short.
    void long_list_capped()
    {
        Playlist p;
        const int cut_rows = zelta::SendCheckDialog::kListedRows + 1;
        for (int i = 0; i < cut_rows; ++i)
            p.append(make_entry(3, "<b>Closed</b> today, come again", 0, 0, false));
        p.append(make_entry(0, "Clean", 0, 0, false));
        p.append(make_entry(0, std::string(5000, 'x') + "\x9A", 0, 0, false));
        QCOMPARE(zelta::rows_reading_differently(p), cut_rows + 1);
        zelta::SendCheckDialog dialog(nullptr, p, zelta::rows_reading_differently(p));
        QCOMPARE(dialog.intro->text(), QStringLiteral("502 of 503 entries will read differently on the display."));
        QCOMPARE(dialog.list->topLevelItemCount(), zelta::SendCheckDialog::kListedRows);
        QCOMPARE(dialog.list->topLevelItem(0)->text(0), QStringLiteral("503"));
        QCOMPARE(dialog.list->topLevelItem(0)->text(1), '"' + QString(120, u'x') + "...\"");
        QCOMPARE(dialog.list->topLevelItem(1)->text(0), QStringLiteral("1"));
        QCOMPARE(dialog.list->topLevelItem(1)->text(1), QStringLiteral("\"<b>Closed</b> to\""));
        QVERIFY(!dialog.more->isHidden());
        QCOMPARE(dialog.more->text(), QStringLiteral("... and 2 more rows."));
        QCOMPARE(dialog.more->textFormat(), Qt::PlainText);
    }

    // A playlist the display shows as the window does is sent at once.
    void clean_playlist_sends_at_once()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        make_form({pty.slavePath()});
        form->append_item(make_entry(1, "Welcome", 1, 0, false));
        form->append_item(make_entry(0, " Blanks a file drops ", 1, 0, false)); // no matter to the display
        connect_to(pty.slavePath());
        int asked = 0;
        ui->on_dialog = [&](QDialog&) { return ++asked, int(QDialog::Rejected); };
        send();
        QCOMPARE(asked, 0);
        QCOMPARE(pty.read(int(stream().size())), stream());
    }

    // zeltactl send puts on the line what the window's Send does, for the
    // same playlist from a file.
    void zeltactl_sends_what_the_window_sends()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath("programme.zvl");
        {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(kSampleFile);
        }
        PtyPair win, cli;
        QVERIFY(win.ok() && cli.ok());
        QVERIFY(cli.spy() >= 0); // keeps the line up between the processes
        make_form({win.slavePath()});
        const Playlist entries = sample_file_entries();
        for (const TTextItem& t : entries.entries())
            form->append_item(t);
        connect_to(win.slavePath());
        send();
        const QByteArray from_window = win.read(int(stream().size()));
        QCOMPARE(from_window, stream());

        QProcess p;
        p.start(qEnvironmentVariable("ZELTACTL"), {"send", file, "--port", cli.slavePath()});
        QByteArray from_cli = cli.read(int(from_window.size()), 10000);
        QVERIFY(p.waitForFinished(10000));
        from_cli += cli.read();
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(from_cli, from_window);
    }
};

QTEST_MAIN(TestSend)
#include "test_send.moc"
