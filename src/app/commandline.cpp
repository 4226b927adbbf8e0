/*
 * Reads the arguments into a CommandLine and answers those that need no window.
 * parse_command_line() only records the action, file, port or problem and prints nothing;
 * answer_command_line() does the printing and returns the exit code. Neither needs a QApplication
 * object, so help and usage errors work without a display.
 */
#include "app/commandline.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zelta {
namespace {

// The macro only marks the text for the translation tools; usage() looks the translation up at
// each call.
const char kUsage[] = QT_TRANSLATE_NOOP("zelta::CommandLine",
    "Usage: zelta-control [--port PORT] [FILE]\n"
    "\n"
    "Edit the message playlist of a ZELTA LED display and send it.\n"
    "\n"
    "  FILE         a playlist file (.zvl) to open, as File > Open does\n"
    "  --port PORT  the serial port to start on instead of ttyS1: a name as\n"
    "               'zeltactl ports' lists it (ttyS0, ttyUSB0, ...) or a\n"
    "               device path; it opens when Connected is ticked\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n"
    "\n"
    "Qt's own options (-style NAME, -platform NAME, ...) work as well.\n");

// In the user's language once main has installed the catalogue.
QByteArray usage() { return QCoreApplication::translate("zelta::CommandLine", kUsage).toLocal8Bit(); }

// What standard output was given: when it could not all be written, the
// reason on standard error and 1.
int finish_output()
{
    // A failed write leaves its errno, unless a later flush has one of its own.
    const bool flushed = std::fflush(stdout) == 0;
    // Read straight after the flush, before another library call can change errno.
    const int code = errno;
    // The error flag also catches an earlier write that failed although this last flush succeeded.
    // If errno is 0, the message falls back to EIO.
    if (flushed && !std::ferror(stdout))
        return 0;
    std::fprintf(stderr, "zelta-control: cannot write to standard output: %s\n", std::strerror(code ? code : EIO));
    return 1;
}

bool is(const char* arg, const char* option) { return std::strcmp(arg, option) == 0; }

// Options that QGuiApplication and QApplication take out of argv, with one
// or two leading dashes and an optional "=VALUE". Anything else unknown is a
// usage error that needs no display.
bool may_be_qt_option(const char* arg)
{
    static const char* const kQtOptions[] = {
        "platform", "platformpluginpath", "platformtheme", "plugin", "qmljsdebugger",
        "qwindowgeometry", "qwindowicon", "qwindowtitle", "reverse", "session",
        "display", "geometry", "name", "title", "visual", "ncols", "cmap",
        "nograb", "dograb", "sync", "style", "stylesheet", "widgetcount"};
    // For "--style=fusion" the name starts after two dashes and is 5 characters long, up to the
    // "=". Comparing the lengths as well keeps "styles" or "sty" from matching "style".
    const char* name = arg + (arg[1] == '-' ? 2 : 1);
    const size_t length = std::strcspn(name, "=");
    for (const char* option : kQtOptions)
        if (std::strlen(option) == length && std::strncmp(name, option, length) == 0)
            return true;
    return false;
}

} // namespace

CommandLine parse_command_line(int argc, const char* const* argv)
{
    CommandLine line;
    // Returns a copy of the line as filled so far, so a value set before the call, such as
    // unknown_option, reaches the caller.
    auto fail = [&](const QString& problem) {
        line.action = CommandLine::Action::UsageError;
        line.problem = problem;
        return line;
    };
    bool help = false;
    bool version = false;
    bool options_done = false;
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A lone "-" counts as a file name, and so does everything after "--". An empty argument
        // lands here too and is refused after the loop.
        if (options_done || arg[0] != '-' || is(arg, "-")) {
            // Only the first name is kept; the others are counted for the check below.
            if (files++ == 0)
                line.file = QByteArray(arg);
            continue;
        }
        if (is(arg, "--")) {
            options_done = true;
        } else if (is(arg, "-h") || is(arg, "--help")) {
            help = true;
        } else if (is(arg, "--version")) {
            version = true;
        } else if (is(arg, "--port") || std::strncmp(arg, "--port=", 7) == 0) {
            // Index 6 is the character after "--port": "=" in "--port=ttyS0", where the value
            // starts at 7, or the terminating zero, where the next argument is the value and is
            // skipped by the loop. That argument is taken even if it starts with a dash. A missing
            // one becomes "" and fails below.
            const char* value = arg[6] == '=' ? arg + 7 : (i + 1 < argc ? argv[++i] : "");
            if (*value == '\0')
                return fail(QCoreApplication::translate("zelta::CommandLine", "option --port needs a value"));
            line.port = QFile::decodeName(value);
        } else {
            // Set for the caller, which can then tell an option meant for Qt from a mistake.
            // Parsing ends here, so later arguments are not looked at.
            line.unknown_option = may_be_qt_option(arg);
            return fail(QCoreApplication::translate("zelta::CommandLine", "unknown option '%1'").arg(QString::fromLocal8Bit(arg)));
        }
    }
    // Help wins over version, and both win over the file checks: "--help a b" shows the help. An
    // unknown option has already returned from the loop, even beside --help.
    if (help)
        line.action = CommandLine::Action::Help;
    else if (version)
        line.action = CommandLine::Action::Version;
    else if (files > 1)
        return fail(QCoreApplication::translate("zelta::CommandLine", "only one FILE can be opened"));
    else if (line.file && line.file->isEmpty())
        return fail(QCoreApplication::translate("zelta::CommandLine", "the FILE name is empty"));
    return line;
}

// Exit codes: 0 when the answer was written, 1 when standard output failed, 2 for a usage error,
// which goes to standard error. Run prints nothing and gives 0.
int answer_command_line(const CommandLine& line)
{
    switch (line.action) {
    case CommandLine::Action::Help:
        std::fputs(usage().constData(), stdout);
        return finish_output();
    case CommandLine::Action::Version:
        std::fputs("zelta-control " ZELTA_VERSION "\n", stdout);
        return finish_output();
    case CommandLine::Action::UsageError:
        std::fprintf(stderr, "zelta-control: %s\n\n%s", line.problem.toLocal8Bit().constData(), usage().constData());
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    return 0;
}

} // namespace zelta
