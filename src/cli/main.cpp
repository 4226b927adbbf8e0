/*
 * Picks the command named by the first argument from a table, runs its handler with the remaining
 * arguments and makes the handler's result the exit status. The status passes through
 * finish_output() on the way, as handlers leave the check of standard output to the end. An
 * exception that a handler lets out lands in main(), which prints it under the command's name and
 * returns 1. The name reaches main() through g_command, set just before the handler runs.
 */
#include "cli/args.h"
#include "cli/commands.h"
#include "model/errors.h"

#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>

namespace {

// Printed to standard output when asked for, and to standard error, with status 2, when no command
// is given.
const char kUsage[] =
    "Usage: zeltactl COMMAND [ARGS...]\n"
    "\n"
    "Script ZELTA Control playlists (.zvl) and the display link.\n"
    "\n"
    "Commands:\n"
    "  show FILE [--json]          print a playlist as the window loads it\n"
    "  save FILE --json IN         write entries from JSON into a playlist file\n"
    "  encode (FILE | --json IN) [--fit]\n"
    "                              print the byte stream sent to the display\n"
    "  send (FILE | --json IN) --port PORT [--fit | --as-is]\n"
    "                              send a playlist to the display\n"
    "  ports [--watch]             list the serial ports (--watch: as they come and go)\n"
    "  check (FILE | --json IN) [--format json]\n"
    "                              what the display receives where it differs\n"
    "                              from what the window shows\n"
    "  fit (FILE | --json IN) [-o OUT]\n"
    "                              make every text read right on the display\n"
    "  sign add NAME --port PORT | list [--json] | remove NAME | status [NAME...]\n"
    "                              name the signs and where they are; what\n"
    "                              each shows\n"
    "  schedule add|default|remove|list|now|week|apply|install|uninstall|status\n"
    "                              the playlist each sign shows by time of day\n"
    "  urgent (--sign NAME... | --all-signs) (--text TEXT... | FILE) (--for D | --until T)\n"
    "  urgent clear | list        a message on signs until a set end, then the schedule\n"
    "  mqtt [configure]            the bridge between an MQTT broker and the signs\n"
    "\n"
    "Run 'zeltactl COMMAND --help' for a command's options;\n"
    "'zeltactl --version' prints the version.\n"
    "save, encode and send print what check finds as warnings on standard\n"
    "error; their --quiet leaves the warnings out. With --fit, encode and\n"
    "send take the texts as 'zeltactl fit' makes them; the file stays as it is.\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 usage error; check: 3 findings.\n";

} // namespace

namespace {

// Points to a string literal of the table in run(), so it is still valid in main()'s handlers,
// after an exception has left run().
const char* g_command = nullptr; // the command under way

int run(int argc, char** argv)
{
    // Arguments as bytes: names reach the system exactly as given.
    QStringList args;
    // Starts at 1, as argv[0] is the program's own name.
    for (int i = 1; i < argc; ++i)
        args << zeltactl::argument_text(QByteArray(argv[i]));
    if (args.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // Taken off the list, so that a handler sees its own arguments and no command name.
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h")
        || command == QLatin1String("help")) {
        std::fputs(kUsage, stdout);
        return zeltactl::finish_output("help", 0);
    }
    if (command == QLatin1String("--version")) {
        std::fputs("zeltactl " ZELTA_VERSION "\n", stdout);
        return zeltactl::finish_output("version", 0);
    }
    using Handler = int (*)(const QStringList&);
    // A new command needs a line here as well as its handler. Names are compared exactly, with
    // case: "Send" is unknown.
    const struct {
        const char* name;
        Handler run;
    } commands[] = {
        {"show", zeltactl::cmd_show},     {"save", zeltactl::cmd_save},
        {"encode", zeltactl::cmd_encode}, {"send", zeltactl::cmd_send},
        {"ports", zeltactl::cmd_ports},   {"check", zeltactl::cmd_check},
        {"fit", zeltactl::cmd_fit},       {"sign", zeltactl::cmd_sign},
        {"schedule", zeltactl::cmd_schedule}, {"urgent", zeltactl::cmd_urgent},
        {"mqtt", zeltactl::cmd_mqtt},
    };
    for (const auto& c : commands)
        if (command == QLatin1String(c.name)) {
            g_command = c.name;
            // The handler runs first, as an argument of the call. finish_output() then gets its
            // status and returns the one to exit with.
            return zeltactl::finish_output(c.name, c.run(args));
        }
    std::fprintf(stderr, "zeltactl: unknown command '%s' (see 'zeltactl --help')\n",
                 zeltactl::terminal_text(command).constData());
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // No input may end zeltactl other than with a message and status 1.
    try {
        // Inside the try block, so that a failure to set up Qt is reported too. It lives until
        // run() returns, and a handler such as cmd_ports() runs its event loop on it.
        QCoreApplication app(argc, argv);
        return run(argc, argv);
    } catch (const zelta::Exception& e) {
        zeltactl::print_failure(g_command, QByteArray::fromStdString(e.message()));
    } catch (const std::bad_alloc&) {
        // Has to stand before std::exception, its base class, which would otherwise catch it and
        // print what() instead of the system's words for ENOMEM.
        zeltactl::print_failure(g_command, QByteArray(std::strerror(ENOMEM)));
    } catch (const std::exception& e) {
        zeltactl::print_failure(g_command, QByteArray(e.what()));
    } catch (...) {
        // For anything thrown that is not a std::exception either, so that nothing leaves main()
        // and ends in std::terminate().
        zeltactl::print_failure(g_command, QByteArray("unexpected failure"));
    }
    return 1;
}
