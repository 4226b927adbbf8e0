// Serial failures in plain words: the line beneath each message of the
// README's table, and the one line zeltactl prints.
#include "link/serialerrors.h"

#include <QTest>

#include <cerrno>

// Qt Test calls advice() once per row that advice_data() adds, pairing the two by the _data
// suffix, so renaming one without the other breaks the table.
class TestSerialErrors : public QObject {
    Q_OBJECT
private slots:
    void advice_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("advice");
        const QString open = "Unable to open com port";
        const QString write = "WriteFile function failed";
        // The words before the colon are those of glibc's English text for the errno value; the
        // hint after it depends on the step as well as on the code.
        QTest::newRow("absent") << open << ENOENT << "No such file or directory: is the adapter plugged in?";
        QTest::newRow("refused") << open << EACCES
                                 << "Permission denied: add yourself to the group dialout, then log out and in again.";
        QTest::newRow("busy") << open << EBUSY << "Device or resource busy: another program has the port open.";
        QTest::newRow("busy, locked") << open << EAGAIN
                                      << "Resource temporarily unavailable: another program has the port open.";
        QTest::newRow("no serial port") << open << ENOTTY
                                        << "Inappropriate ioctl for device: this is not a serial port: pick another.";
        QTest::newRow("line settings") << "SetCommState function failed" << EINVAL
                                       << "Invalid argument: the device does not take the display's line settings: "
                                          "is it a serial port?";
        // The same code, EIO, gives other advice here than in the row "unplugged while sending":
        // during setup the hint asks about the adapter, during a write it says the connection was
        // lost.
        QTest::newRow("buffers") << "SetupComm function failed" << EIO
                                 << "Input/output error: is the adapter plugged in?";
        QTest::newRow("time-outs") << "SetCommTimeouts failed" << EINVAL
                                   << "Invalid argument: the device does not take the display's line settings: "
                                      "is it a serial port?";
        QTest::newRow("unplugged while sending") << write << EIO
                                                 << "Input/output error: the adapter was unplugged or the cable pulled.";
        // No system text stands in front here: the whole sentence replaces it.
        QTest::newRow("held") << write << ETIMEDOUT << "The display held the line (XOFF) for 30 seconds.";
        QTest::newRow("closed") << write << EBADF
                                << "Bad file descriptor: the port is closed: tick Connected, then send again.";
        // ENOSPC stands for codes without advice of their own: the system's text, then a general
        // hint.
        QTest::newRow("anything else") << write << ENOSPC
                                       << "No space left on device: check the port and the cable, then try again.";
    }
    void advice()
    {
        QFETCH(QString, step);
        QFETCH(int, code);
        QFETCH(QString, advice);
        QCOMPARE(QString::fromStdString(zelta::serial_error_advice(step.toStdString(), code)), advice);
        const zelta::EComPort e(step.toStdString(), code);
        // The code appears in decimal as passed in; ENOENT, which is 2 on Linux, gives "Unable to
        // open com port (win error code: 2)".
        QCOMPARE(QString::fromStdString(e.message()), step + QStringLiteral(" (win error code: %1)").arg(code));
        QCOMPARE(QString::fromStdString(zelta::serial_error_line(e)),
                 step + QStringLiteral(" (win error code: %1). ").arg(code) + advice);
    }

    // A refusal names the group that owns the device; advice given where
    // the failure was raised wins.
    void group_and_given_advice()
    {
        // /dev/null normally belongs to the group root, yet the text expected is that of the row
        // "refused", which passes no device: it names dialout.
        const std::string advice = zelta::serial_error_advice("Unable to open com port", EACCES, "/dev/null");
        QCOMPARE(QString::fromStdString(advice),
                 QStringLiteral("Permission denied: add yourself to the group dialout, then log out and in again."));
        // The third argument replaces the derived advice entirely, system text included; without
        // it, as in advice(), the advice follows from step and code.
        const zelta::EComPort e("Unable to open com port", EACCES, "Ask the administrator.");
        QCOMPARE(QString::fromStdString(zelta::serial_error_advice(e)), QStringLiteral("Ask the administrator."));
    }
};

QTEST_GUILESS_MAIN(TestSerialErrors)
#include "test_serialerrors.moc"
