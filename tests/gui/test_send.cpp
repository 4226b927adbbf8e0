// The window's side of the display link: the port chooser, Connected, the
// idle-time mirror and Send, driven through the real widgets against
// pseudo-terminals.
#include "app/appevents.h"
#include "app/form1.h"
#include "fakeui.h"
#include "link/comport.h"
#include "link/portlist.h"
#include "link/stream.h"
#include "linkfixtures.h"
#include "ptypair.h"
#include "view/inplaceedit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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
        const int index = combo->findText(name);
        QVERIFY2(index >= 0, qPrintable(name));
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        QTRY_VERIFY(view->isVisible());
        view->setCurrentIndex(view->model()->index(index, 0));
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(!view->isVisible());
        QCOMPARE(combo->currentText(), name);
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

private slots:
    void init() { ui = std::make_unique<FakeUi>(); }
    void cleanup()
    {
        form.reset();
        ui.reset();
        ComPort::setStallTimeout(ComPort::kStallTimeoutMs);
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
            listed << combo->itemText(i);
        QCOMPARE(listed, ports); // as the system lists them
        QVERIFY(!combo->isEditable());
        QCOMPARE(combo->currentIndex(), selected);
        QCOMPARE(combo->currentText(), selected < 0 ? QString() : QStringLiteral("ttyS1"));
        // An unlisted port in use shows greyed, never another port.
        QCOMPARE(combo->placeholderText(), QStringLiteral("ttyS1"));
        QCOMPARE(form->cport.Port(), QStringLiteral("ttyS1"));
        QVERIFY(!form->cport.Connected());
        QVERIFY(!form->cbConnected->isChecked());
        QVERIFY(!form->btn_send->isEnabled());
        QVERIFY(form->progress->isHidden());
        idle_turn();
        QVERIFY(!form->cport.Connected());
        QVERIFY(!form->btn_send->isEnabled());
    }

    void chooser_lists_machine_ports()
    {
        form = std::make_unique<TForm1>();
        const QStringList ports = zelta::EnumComPorts();
        QCOMPARE(form->ComComboBox1->count(), ports.size());
        for (int i = 0; i < ports.size(); ++i)
            QCOMPARE(form->ComComboBox1->itemText(i), ports[i]);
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
        // ")" comes before "." in the table: no "." is added.
        QCOMPARE(ui->boxes[0].text, open_error(ENOENT));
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
        click_send();
        QCOMPARE(b.read(int(stream().size())), stream());
        QCOMPARE(a.read(0, 50), QByteArray());

        // A name that cannot be opened: one box, closed under that name.
        pick(kMissing);
        QCOMPARE(ui->boxes.size(), size_t(1));
        QCOMPARE(ui->boxes[0].text, open_error(ENOENT));
        QVERIFY(!form->cport.Connected());
        QCOMPARE(form->cport.Port(), kMissing);
        QCOMPARE(second_open(b.slavePath()), QStringLiteral("(no error)"));
        idle_turn();
        QVERIFY(!form->cbConnected->isChecked());
        QVERIFY(!form->btn_send->isEnabled());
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

    // The exact stream; the bar shown with range 0..n-1 and at position i
    // just before entry i goes out; hidden again afterwards.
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
        const std::vector<int> starts = record_offsets(form->items);
        QByteArray received;
        QList<int> positions;
        connect(form->progress, &QProgressBar::valueChanged, this, [&](int value) {
            positions << value;
            QVERIFY(form->progress->isVisible());
            QCOMPARE(form->progress->minimum(), 0);
            QCOMPARE(form->progress->maximum(), std::max(count - 1, 0));
            // Position 0 is set before anything goes out.
            int upto = 0;
            if (positions.size() > 1) {
                QVERIFY(value > 0 && value < count);
                upto = starts[size_t(value)];
            }
            received += pty.read(upto - int(received.size()));
            QCOMPARE(received, want.left(upto));
        });

        click_send();
        QVERIFY(form->progress->isHidden());
        received += pty.read(int(want.size() - received.size()));
        QCOMPARE(received, want);
        QCOMPARE(pty.read(0, 50), QByteArray());
        QList<int> expected;
        for (int i = 0; i < std::max(count, 1); ++i)
            expected << i;
        QCOMPARE(positions, expected);
        QCOMPARE(stream(), want);
        for (int i = 0; i < count; ++i)
            QCOMPARE(form->items.item_at(i).text, before[size_t(i)].text);
        QVERIFY(form->cport.Connected());
        QVERIFY(ui->boxes.empty());
    }

    // XOFF from the display holds Send until XON; meanwhile the window
    // keeps painting and its timers run, and nothing goes out.
    void xoff_holds_send()
    {
        PtyPair pty;
        QVERIFY(pty.ok());
        make_form({pty.slavePath()});
        fill(3);
        connect_to(pty.slavePath());
        hold(pty);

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
        form->progress->installEventFilter(&counter);

        int ticks = 0;
        QByteArray while_held;
        bool bar_shown = false;
        while_sending([&] {
            while_held += pty.read();
            if (++ticks < 10)
                return false;
            bar_shown = form->progress->isVisible() && form->progress->maximum() == 2;
            pty.write("\x11");
            return true;
        });
        click_send();
        QCOMPARE(ticks, 10);
        QCOMPARE(while_held, QByteArray());
        QVERIFY(bar_shown);
        QVERIFY(paints > 0);
        QCOMPARE(pty.read(int(stream().size())), stream());
        QVERIFY(form->progress->isHidden());
        QVERIFY(ui->boxes.empty());
    }

    // While Send runs nothing may touch the port or the window: a close
    // request, Connected, a port pick, Send again (as assistive tools can
    // press them) all come to nothing.
    void send_refuses_everything_else()
    {
        PtyPair a, b;
        QVERIFY(a.ok() && b.ok());
        make_form({a.slavePath(), b.slavePath()});
        fill(2);
        connect_to(a.slavePath());
        hold(a);

        bool closed = true;
        while_sending([&] {
            closed = form->close();
            form->cbConnected->click();
            emit form->ComComboBox1->activated(1);
            form->btn_send->click();
            a.write("\x11");
            return true;
        });
        click_send();
        QVERIFY(!closed);
        QVERIFY(form->isVisible());
        QVERIFY(form->cport.Connected());
        QCOMPARE(form->cport.Port(), a.slavePath());
        QCOMPARE(form->ComComboBox1->currentText(), a.slavePath());
        QCOMPARE(a.read(int(stream().size())), stream());
        QCOMPARE(a.read(0, 50), QByteArray()); // sent once
        idle_turn();
        QVERIFY(form->cbConnected->isChecked());
        QVERIFY(ui->boxes.empty());
        QVERIFY(form->close()); // and closes once Send is over
    }

    // A failed write: one box, the bar hidden, the port's state shown at
    // the next idle turn, and the next Send sends the whole stream.
    void failed_write_data()
    {
        QTest::addColumn<bool>("line_lost");
        QTest::addColumn<int>("code");
        // Held past the stall time: the port stays open.
        QTest::newRow("line held") << false << int(ETIMEDOUT);
        // The far end went away: the port closed itself, as only opening
        // it again can help.
        QTest::newRow("line lost") << true << int(EIO);
    }
    void failed_write()
    {
        QFETCH(bool, line_lost);
        QFETCH(int, code);
        ComPort::setStallTimeout(200);
        PtyPair a, b;
        QVERIFY(a.ok() && b.ok());
        make_form({a.slavePath(), b.slavePath()});
        fill(3);
        connect_to(a.slavePath());
        hold(a);
        if (line_lost)
            while_sending([&] {
                a.closeMaster();
                return true;
            });

        click_send();
        QCOMPARE(ui->boxes.size(), size_t(1));
        QCOMPARE(ui->boxes[0].text, QStringLiteral("WriteFile function failed (win error code: %1)").arg(code));
        QVERIFY(form->progress->isHidden());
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
        click_send();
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
        QVERIFY(form->inplace_edit->isVisible());
        QTest::keyClicks(form->inplace_edit, QStringLiteral("Hello"));
        click_send();
        QVERIFY(form->inplace_edit->isHidden());
        QCOMPARE(form->items.item_at(0).text, std::string("Hello"));
        const QByteArray got = pty.read(int(stream().size()));
        QCOMPARE(got, stream());
        QVERIFY(got.contains("Hello\r"));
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
        click_send();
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
