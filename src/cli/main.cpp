#include "cli/commands.h"

#include <QCoreApplication>
#include <cstdio>

namespace {

const char kUsage[] =
    "Usage: zeltactl COMMAND [ARGS...]\n"
    "\n"
    "Script ZELTA Control playlists (.zvl) and the display link.\n"
    "\n"
    "Commands:\n"
    "  show FILE [--json]          print a playlist as the window loads it\n"
    "  save FILE --json IN         write entries from JSON into a playlist file\n"
    "  encode (FILE | --json IN)   print the byte stream sent to the display\n"
    "  send (FILE | --json IN) --port PORT\n"
    "                              send a playlist to the display\n"
    "  ports                       list the serial ports\n"
    "  check (FILE | --json IN) [--format json]\n"
    "                              what the display receives where it differs\n"
    "                              from what the window shows\n"
    "\n"
    "Run 'zeltactl COMMAND --help' for a command's options;\n"
    "'zeltactl --version' prints the version.\n"
    "save, encode and send print what check finds as warnings on standard\n"
    "error; their --quiet leaves the warnings out.\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 usage error; check: 3 findings.\n";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("--help") || command == QLatin1String("-h")
        || command == QLatin1String("help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (command == QLatin1String("--version")) {
        std::fputs("zeltactl " ZELTA_VERSION "\n", stdout);
        return 0;
    }
    using Handler = int (*)(const QStringList&);
    const struct {
        const char* name;
        Handler run;
    } commands[] = {
        {"show", zeltactl::cmd_show},     {"save", zeltactl::cmd_save},
        {"encode", zeltactl::cmd_encode}, {"send", zeltactl::cmd_send},
        {"ports", zeltactl::cmd_ports},   {"check", zeltactl::cmd_check},
    };
    for (const auto& c : commands)
        if (command == QLatin1String(c.name))
            return c.run(args);
    std::fprintf(stderr, "zeltactl: unknown command '%s' (see 'zeltactl --help')\n",
                 qPrintable(command));
    return 2;
}
