// zeltactl sign: the named signs.
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/json_playlist.h"
#include "signs/schedulefile.h"
#include "signs/signid.h"
#include "signs/signs.h"
#include "signs/signstatus.h"

#include <QDateTime>

#include <QFile>

#include <cstdio>

namespace zeltactl {
namespace {

// Reads the arguments of the sign command and carries out one of four actions on the named signs.
// cmd_sign takes the action word first, then goes through the rest in a single pass that accepts
// an option only where it fits the action. After that it either prints through list or status, or
// changes one signs file through SignsFile::edit. Results go to stdout and complaints to stderr,
// so JSON output stays parseable. The exit status is 2 for a wrong command line, 1 for a failed
// action or, in list and status, for problems in the loaded book, and 0 otherwise.
const char kSignHelp[] =
    "Usage: zeltactl sign add NAME --port PORT [--system]\n"
    "       zeltactl sign list [--json]\n"
    "       zeltactl sign remove NAME [--system]\n"
    "       zeltactl sign status [NAME...] [--json]\n"
    "\n"
    "Name the signs once, then send to them by name ('zeltactl send --sign').\n"
    "\n"
    "  --port PORT  where the sign is: a serial port as 'zeltactl ports' lists\n"
    "               it or a device path (/dev/serial/by-id/...), or a device\n"
    "               server on the network: rfc2217://HOST:PORT (RFC 2217) or\n"
    "               tcp://HOST:PORT (a raw TCP port set to 1200 7E1 XON/XOFF)\n"
    "  --system     the machine's signs (/etc/zelta-control/signs.ini, for\n"
    "               services; root only) instead of the user's\n"
    "               ($XDG_CONFIG_HOME/zelta-control/signs.ini)\n"
    "  --json       list as JSON: name, id (for MQTT topics), port, kept\n"
    "               (user or machine), file;\n"
    "               status as JSON: the record's facts and the line as text\n"
    "  -h, --help   show this help\n"
    "\n"
    "A user's sign of the same name as a machine's one wins over it.\n"
    "status says what each sign shows, as the last send to it left it (by\n"
    "anyone: the window, zeltactl, the schedule), and what the schedule does\n"
    "next: 'Shop window: shows lunch.zvl (3 entries) since 11:00, sent by the\n"
    "schedule; next: open.zvl at 14:00'. A send that was interrupted leaves\n"
    "the sign unknown. It exits with 1 when a sign named is not there.\n";

// Returns the exit status 2, so that a caller can report and leave in one statement: return
// usage(...).
int usage(const QString& problem)
{
    std::fprintf(stderr, "zeltactl: sign: %s\nTry 'zeltactl sign --help'.\n", argument_bytes(problem).constData());
    return 2;
}

const char* place_word(zelta::SignPlace place) { return place == zelta::SignPlace::User ? "user" : "machine"; }

// Prints the signs that could be loaded even when the book has problems; these follow on stderr
// and turn the exit status into 1.
int list(bool json)
{
    const zelta::SignBook book = zelta::load_signs();
    if (json) {
        // Runs parallel to book.signs: ids[i] belongs to signs[i], so neither may be sorted or
        // filtered on its own.
        const std::vector<QString> ids = zelta::sign_ids(book.signs);
        QString out = QStringLiteral("[");
        for (std::size_t i = 0; i < book.signs.size(); ++i) {
            const zelta::Sign& s = book.signs[i];
            // The separator comes before each object, so no comma trails the last one. With no
            // signs the loop adds nothing and the closing piece makes the output "[]".
            out += QLatin1String(i ? ",\n  " : "\n  ");
            out += QLatin1String("{\"name\": ");
            append_json_string(out, s.name);
            out += QLatin1String(", \"id\": \"") + ids[i] + QLatin1Char('"');
            out += QLatin1String(", \"port\": ");
            append_json_string(out, s.port);
            out += QLatin1String(", \"kept\": \"") + QLatin1String(place_word(s.place));
            out += QLatin1String("\", \"file\": ");
            append_json_string(out, QFile::decodeName(zelta::signs_file_path(s.place)));
            out += QLatin1Char('}');
        }
        out += QLatin1String(book.signs.empty() ? "]\n" : "\n]\n");
        std::fputs(out.toUtf8().constData(), stdout);
    } else {
        // The widths start at 4, the length of the headings "name" and "port", and grow to the
        // longest value. A longest name of 11 characters puts the port column at offset 13, after
        // two blanks.
        qsizetype name_width = 4, port_width = 4;
        for (const zelta::Sign& s : book.signs) {
            name_width = std::max(name_width, s.name.size());
            port_width = std::max(port_width, s.port.size());
        }
        auto row = [&](const QString& name, const QString& port, const QString& kept) {
            const QString line = name.leftJustified(name_width) + QLatin1String("  ")
                                 + port.leftJustified(port_width) + QLatin1String("  ") + kept;
            std::printf("%s\n", line.toUtf8().constData());
        };
        // No heading without signs: an empty book prints nothing on stdout.
        if (!book.signs.empty())
            row(QStringLiteral("name"), QStringLiteral("port"), QStringLiteral("kept in"));
        for (const zelta::Sign& s : book.signs)
            row(s.name, s.port, QFile::decodeName(zelta::signs_file_path(s.place)));
    }
    for (const std::string& p : book.problems)
        std::fprintf(stderr, "zeltactl: sign: %s\n", p.c_str());
    return book.problems.empty() ? 0 : 1;
}

// Resolves every name before it prints any status, so one unknown name ends the command with 1 and
// nothing on stdout. Lines come in the order of the names given, and a name given twice is shown
// twice.
int status(const QStringList& names, bool json)
{
    const zelta::ScheduleBook book = zelta::load_schedules();
    std::vector<int> which;
    for (const QString& name : names) {
        const int i = book.index_of(name);
        if (i < 0) {
            print_failure("sign", "no sign named \"" + argument_bytes(name) + "\" (see 'zeltactl sign list')");
            return 1;
        }
        // Indexes are kept rather than signs because the same index picks the sign's entry in
        // book.schedules below.
        which.push_back(i);
    }
    if (names.isEmpty())
        for (std::size_t i = 0; i < book.signs.size(); ++i)
            which.push_back(int(i));
    // The clock and the zone are read once, so all lines describe the same moment.
    const int64_t now = QDateTime::currentSecsSinceEpoch();
    const QTimeZone zone = QTimeZone::systemTimeZone();
    QStringList lines;
    for (const int i : which) {
        const zelta::SignStatus s = zelta::sign_status(book.signs[size_t(i)], &book.schedules[size_t(i)], now, zone);
        lines << (json ? zelta::sign_status_json(s) : s.words);
    }
    // With two signs A and B the JSON is "[", A and B on lines of their own with a comma between,
    // then "]"; with none it is "[]". As text, no signs give no output at all, not even an empty
    // line.
    const QString out = json ? QLatin1String("[") + (lines.isEmpty() ? QString() : QLatin1String("\n  ") + lines.join(QLatin1String(",\n  ")) + QLatin1Char('\n')) + QLatin1String("]\n")
                             : lines.join(QLatin1Char('\n')) + (lines.isEmpty() ? "" : "\n");
    std::fputs(out.toUtf8().constData(), stdout);
    for (const std::string& p : book.problems)
        std::fprintf(stderr, "zeltactl: sign: %s\n", p.c_str());
    return book.problems.empty() ? 0 : 1;
}

} // namespace

int cmd_sign(const QStringList& args)
{
    // Looked for anywhere among the arguments and before the action is checked, so help is shown
    // even after a mistyped action.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(kSignHelp, stdout);
        return 0;
    }
    if (args.isEmpty())
        return usage(QStringLiteral("give add, list, remove or status"));
    const QString action = args.first();
    QStringList positional;
    QString port;
    bool system = false, json = false, port_given = false;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // Refused for list and status only, not tied to add and remove: an unknown action with
        // --system thus gets through the loop and is reported as an unknown action. For list and
        // status it falls through to the unknown option message.
        if (a == QLatin1String("--system") && action != QLatin1String("list") && action != QLatin1String("status")) {
            system = true;
        } else if (a == QLatin1String("--json") && (action == QLatin1String("list") || action == QLatin1String("status"))) {
            json = true;
        } else if ((a == QLatin1String("--port") || a.startsWith(QLatin1String("--port=")))
                   && action == QLatin1String("add")) {
            if (a == QLatin1String("--port")) {
                // The next argument is taken as the value whatever it looks like, even with a
                // leading dash. When --port is repeated, the last one counts.
                if (i + 1 >= args.size())
                    return usage(QStringLiteral("option --port needs a value"));
                port = args[++i];
            } else {
                port = a.mid(7);
            }
            // Kept apart from the value: "--port=" counts as given, and its empty value is passed
            // on to add.
            port_given = true;
        } else if (a == QLatin1String("--")) {
            // Everything after "--" is positional, which is how a name that starts with a dash can
            // be given, as in "sign remove -- -x".
            positional += args.mid(i + 1);
            break;
        } else if (a.startsWith(QLatin1Char('-'))) {
            return usage(QStringLiteral("unknown option '%1'").arg(a));
        } else {
            positional += a;
        }
    }
    if (action == QLatin1String("list")) {
        if (!positional.isEmpty())
            return usage(QStringLiteral("unexpected argument '%1'").arg(positional.first()));
        return list(json);
    }
    if (action == QLatin1String("status"))
        return status(positional, json);
    // Checked after the loop, so an unknown option is reported before an unknown action. From here
    // on the action can only be add or remove.
    if (action != QLatin1String("add") && action != QLatin1String("remove"))
        return usage(QStringLiteral("unknown action '%1': give add, list, remove or status").arg(action));
    if (positional.size() != 1)
        return usage(positional.isEmpty() ? QStringLiteral("give the sign's NAME")
                                          : QStringLiteral("give one NAME (quote a name with blanks)"));
    if (action == QLatin1String("add") && !port_given)
        return usage(QStringLiteral("--port PORT is required"));

    const zelta::SignPlace place = system ? zelta::SignPlace::Machine : zelta::SignPlace::User;
    try {
        // A remove without --system has three outcomes. A name in the user's file is removed
        // there. A name found only in the machine's file is refused with a hint. A name in neither
        // still goes to file.remove, which has to deal with it. The machine's file is read only
        // when the user's lacks the name, and with --system that extra look is skipped.
        zelta::SignsFile::edit(place, [&](zelta::SignsFile& file) {
            if (action == QLatin1String("add"))
                file.add(positional.first(), port);
            else if (file.find(positional.first()) || system
                     || !zelta::SignsFile::read(zelta::SignPlace::Machine).find(positional.first()))
                file.remove(positional.first());
            else
                throw zelta::ESignError("the sign \"" + positional.first().toStdString() + "\" is the machine's ("
                                        + zelta::signs_file_path(zelta::SignPlace::Machine).toStdString()
                                        + "): remove it with --system");
        });
    } catch (const zelta::Exception& e) {
        print_failure("sign", QByteArray::fromStdString(e.message()));
        return 1;
    }
    // Loads the signs again after the edit, so the check works on what is now stored. The warning
    // leaves the exit status at 0, as the sign has been added.
    if (action == QLatin1String("add"))
        if (const std::string warning = zelta::shared_port_warning(zelta::load_signs().signs, positional.first(), port);
            !warning.empty())
            std::fprintf(stderr, "zeltactl: sign: warning: %s\n", warning.c_str());
    return 0;
}

} // namespace zeltactl
