/*
 * Checks how an exception becomes what the user sees, from plain string rules up to the
 * application's whole run. The table-driven tests cover the window title and the box text, and
 * another maps exceptions to messages. The remaining tests create a FakeUi before anything can
 * throw, then read its list of boxes to see what was shown. They cover guarded signal handlers,
 * deferred boxes and run_application.
 */
#include "app/errorbox.h"
#include "app/startup.h"
#include "fakeui.h"
#include "model/errors.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <new>
#include <stdexcept>

class TestErrorBox : public QObject {
    Q_OBJECT
private slots:
    // The folder goes first, then everything from the first dot: cutting "/a.b/tool" at its dot
    // first would lose the name. The first letter keeps its case and the rest is lowered, so
    // "ZELTA.EXE" gives "Zelta" but "zelta-control" stays as it is.
    void title_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/usr/bin/zelta-control" << "zelta-control";
        QTest::newRow("windows style") << "/opt/ZELTA.EXE" << "Zelta";
        QTest::newRow("cut at first dot") << "/x/my.prog.exe" << "my";
        QTest::newRow("dot in folder") << "/a.b/tool" << "tool";
        QTest::newRow("mixed case") << "TeSt_WINDOW" << "Test_window";
    }
    void title()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(zelta::application_title(path), title);
    }

    // Without an argument the title comes from the running program, so renaming the test binary
    // breaks this comparison.
    void running_title() { QCOMPARE(zelta::application_title(), QStringLiteral("test_errorbox")); }

    // Whether a dot is added depends on the last character. The "minus", "dot" and "slash" rows
    // are neighbours in ASCII: '-' (0x2D) and '.' (0x2E) end the text unchanged, '/' (0x2F) gets a
    // dot. An empty message stays empty.
    void text_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "" << "";
        QTest::newRow("letter") << "Boom" << "Boom.";
        QTest::newRow("dot") << "Done." << "Done.";
        QTest::newRow("parenthesis") << "List index out of bounds (5)" << "List index out of bounds (5)";
        QTest::newRow("minus") << "a-" << "a-";
        QTest::newRow("slash") << "a/" << "a/.";
        QTest::newRow("non-ascii") << QString::fromUtf8("chyba č") << QString::fromUtf8("chyba č.");
    }
    void text()
    {
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(zelta::error_box_text(message), text);
    }

    void message_by_kind()
    {
        // Takes the exception by value as its own type, so even an int can be wrapped.
        auto msg = [](auto e) { return zelta::exception_message(std::make_exception_ptr(e)); };
        QCOMPARE(msg(zelta::EListError(7)), QStringLiteral("List index out of bounds (7)"));
        QCOMPARE(msg(zelta::EComPort("Unable to open com port", 2)),
                 QStringLiteral("Unable to open com port (win error code: 2)"));
        QCOMPARE(msg(zelta::Exception("Grüße")), QString::fromUtf8("Grüße"));
        QCOMPARE(msg(std::bad_alloc()), QStringLiteral("Out of memory"));
        // A standard exception other than bad_alloc yields no text here, so its what() string does
        // not reach the user; the thrown int below gives the same empty result.
        QCOMPARE(msg(std::runtime_error("hidden")), QString());
        QCOMPARE(msg(42), QString());
    }

    // A throwing handler shows one box and the sender keeps working.
    void guarded_handler_shows_one_box()
    {
        FakeUi ui;
        QPushButton button;
        int runs = 0;
        // Only the first run throws. The second click must raise the count to 2 and leave the
        // boxes at one, which shows the connection outlived the exception.
        QObject::connect(&button, &QPushButton::clicked, &button, zelta::guarded([&] {
            if (++runs == 1)
                throw zelta::Exception("Boom");
        }));
        button.click();
        QCOMPARE(ui.boxes.size(), size_t(1));
        QCOMPARE(ui.boxes[0].caption, QStringLiteral("ZELTA Control"));
        QCOMPARE(ui.boxes[0].text, QStringLiteral("Boom."));
        button.click();
        QCOMPARE(runs, 2);
        QCOMPARE(ui.boxes.size(), size_t(1));
    }

    void guarded_passes_signal_arguments()
    {
        FakeUi ui;
        QPushButton button;
        // A button emits toggled only when checkable; the click then turns it from off to on,
        // passing true.
        button.setCheckable(true);
        bool seen = false;
        QObject::connect(&button, &QPushButton::toggled, &button,
                         zelta::guarded([&](bool on) { seen = on; }));
        button.click();
        QVERIFY(seen);
        QVERIFY(ui.boxes.empty());
    }

    // Boxes raised while deferred wait for the event loop, and a burst of
    // them shows once.
    void deferred_boxes_wait_and_collapse()
    {
        FakeUi ui;
        {
            zelta::DeferErrorBoxes defer;
            // The wrapper is called directly, three times with the same message, while the
            // deferral is in scope.
            for (int i = 0; i < 3; ++i)
                zelta::guarded([] { throw zelta::Exception("Paint failed"); })();
            QVERIFY(ui.boxes.empty());
        }
        QTRY_COMPARE(ui.boxes.size(), size_t(1));
        QCOMPARE(ui.boxes[0].text, QStringLiteral("Paint failed."));
        // QTRY_COMPARE stops waiting at the first box, so the queue is run once more to catch a
        // second one arriving late.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(ui.boxes.size(), size_t(1));
    }

    void startup_failure_shows_box_and_ends_with_zero()
    {
        FakeUi ui;
        bool created = false;
        const int code = zelta::run_application([&]() -> std::unique_ptr<QWidget> {
            auto w = std::make_unique<QWidget>();
            created = true;
            throw zelta::Exception("Cannot create window");
            return w;
        });
        // A failed start still returns 0; the box is the only sign of it.
        QCOMPARE(code, 0);
        QVERIFY(created);
        QCOMPARE(ui.boxes.size(), size_t(1));
        QCOMPARE(ui.boxes[0].text, QStringLiteral("Cannot create window."));
        // The widget already existed when the factory threw, so unwinding must have destroyed it.
        QVERIFY(QApplication::topLevelWidgets().isEmpty());
    }

    // The window is shown and the event loop runs until it closes: the
    // timer can only fire from inside that loop.
    void startup_runs_until_window_closes()
    {
        FakeUi ui;
        bool created = false;
        bool ran_in_loop = false;
        bool visible_in_loop = false;
        const int code = zelta::run_application([&] {
            auto w = std::make_unique<QWidget>();
            created = true;
            // Ownership leaves with the returned pointer, so the timer's handler captures the raw
            // one. As the timer's context, the widget also cancels the call if it is destroyed
            // first.
            QTimer::singleShot(0, w.get(), [&, w = w.get()] {
                ran_in_loop = true;
                visible_in_loop = w->isVisible();
                // Closing the window is what lets run_application return; without it the test
                // would hang.
                w->close();
            });
            return w;
        });
        QCOMPARE(code, 0);
        QVERIFY(created);
        QVERIFY(ran_in_loop);
        QVERIFY(visible_in_loop);
        QVERIFY(ui.boxes.empty());
    }
};

QTEST_MAIN(TestErrorBox)
#include "test_errorbox.moc"
