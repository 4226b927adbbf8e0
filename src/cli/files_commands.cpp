/*
 * Prints a playlist file as a table or as JSON, and writes a JSON document into a playlist file.
 * cmd_show loads the file and hands the playlist to playlist_to_json or to table, which collects
 * all rows before it can size the columns. cmd_save loads from JSON only, prints warnings through
 * warn_findings unless --quiet is given, and then writes the file. Both parse their arguments to
 * the end before they load anything, and leave the message of a failed load to load_input.
 */
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/findings.h"
#include "cli/json_playlist.h"

#include "files/playlistfile.h"
#include "model/codepage.h"
#include "model/errors.h"
#include "model/textitem.h"

#include <QStringList>
#include <cstdio>
#include <vector>

namespace zeltactl {
namespace {

const char kShowHelp[] =
    "Usage: zeltactl show FILE [--json]\n"
    "\n"
    "Print the playlist in FILE as ZELTA Control loads it: one row per entry\n"
    "with its row number (from 1), mode, inverse, speed, duration, blink and\n"
    "text. A setting outside its range shows as ?(value); a control character\n"
    "in a text shows as \\xNN.\n"
    "\n"
    "Options:\n"
    "  --json      print the entries as JSON instead (UTF-8):\n"
    "              {\"entries\": [{\"text\": ..., \"mode\": ..., \"inverse\": ...,\n"
    "              \"speed\": ..., \"duration\": ..., \"blink\": ...}, ...]}\n"
    "              which 'zeltactl save' accepts as it is\n"
    "  -h, --help  show this help\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 usage error.\n";

const char kSaveHelp[] =
    "Usage: zeltactl save FILE --json IN\n"
    "\n"
    "Write the entries of a JSON document into the playlist file FILE, as\n"
    "ZELTA Control saves a playlist. An existing FILE is updated in place:\n"
    "its other lines, sections and keys stay as they were.\n"
    "\n"
    "Options:\n"
    "  --json IN   the JSON document: a file, or - for standard input\n"
    "  --quiet     no warnings (see 'zeltactl check')\n"
    "  -h, --help  show this help\n"
    "\n"
    "The document is what 'zeltactl show --json' prints:\n"
    "  {\"entries\": [{\"text\": \"Welcome\", \"mode\": 1, \"inverse\": false,\n"
    "                \"speed\": 1, \"duration\": 0, \"blink\": false}, ...]}\n"
    "text is a string of characters of the Windows-1250 code page; mode an\n"
    "integer (0 to 6 are the display's modes); speed and duration integers\n"
    "from -128 to 127 (0 to 2 are the display's); inverse and blink true or\n"
    "false. A key that an entry lacks takes the value of a new entry: text\n"
    "\"\", mode 0, inverse false, speed 0, duration 0, blink false. An inverse\n"
    "entry gets the key Inverse=1 in the file, which older programs ignore.\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 usage error.\n";

// The problem may quote an argument, so argument_bytes turns it back into the exact bytes that
// were given, even where they are no valid UTF-8. The result is the exit status, ready to be
// returned.
int usage_error(const char* command, const QString& problem)
{
    std::fprintf(stderr, "zeltactl: %s: %s (see 'zeltactl %s --help')\n", command,
                 argument_bytes(problem).constData(), command);
    return 2;
}

void print(const QString& s)
{
    const QByteArray bytes = s.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
}

QString label(std::string_view label, int value)
{
    // The label ? marks a value outside the range, and the number is then shown with it: a speed
    // of 7 reads ?(7).
    if (label == "?")
        return QStringLiteral("?(%1)").arg(value);
    // The length is passed along because a string_view need not end in a zero byte.
    return QString::fromLatin1(label.data(), qsizetype(label.size()));
}

// The text as the screen shows it, with control characters as \xNN.
QString shown_text(const std::string& bytes)
{
    const QString s = zelta::decode_text(bytes);
    QString out;
    out.reserve(s.size());
    // Relies on decode_text giving one character per byte, so that i is the same place in both
    // strings. The escape shows the byte as stored rather than the decoded character: byte 0x0A
    // becomes \x0a.
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            out += QStringLiteral("\\x%1").arg(int(static_cast<unsigned char>(bytes[size_t(i)])), 2, 16,
                                               QLatin1Char('0'));
        else
            out += s[i];
    }
    return out;
}

QString table(const Playlist& p)
{
    const QStringList head = {QStringLiteral("#"),     QStringLiteral("mode"),
                              QStringLiteral("inverse"), QStringLiteral("speed"),
                              QStringLiteral("duration"), QStringLiteral("blink"),
                              QStringLiteral("text")};
    std::vector<QStringList> rows;
    rows.reserve(p.entries().size() + 1);
    rows.push_back(head);
    int row = 1; // as a person counts them
    for (const TTextItem& e : p.entries()) {
        rows.push_back({QString::number(row++), QString::number(e.mode),
                        QLatin1String(e.inverse ? "yes" : "no"),
                        label(zelta::speed_label(e.speed), e.speed),
                        label(zelta::duration_label(e.duration), e.duration),
                        label(zelta::blink_label(e.blink), e.blink), shown_text(e.text)});
    }
    // The last column, the text, gets no width: nothing follows it, so it needs no padding, and
    // one long text does not widen the table for the others. With rows 1 to 12, the # column is 2
    // wide and is padded to 4.
    std::vector<qsizetype> width(head.size(), 0);
    for (const QStringList& r : rows)
        for (qsizetype c = 0; c + 1 < r.size(); ++c)
            width[size_t(c)] = std::max(width[size_t(c)], r[c].size());
    QString out;
    for (const QStringList& r : rows) {
        for (qsizetype c = 0; c + 1 < r.size(); ++c)
            out += r[c].leftJustified(width[size_t(c)] + 2);
        out += r.last();
        // An empty text would leave the padding of the blink column at the end of the line. Blanks
        // at the end of a text go as well, so the table does not show them.
        while (out.endsWith(u' '))
            out.chop(1);
        out += u'\n';
    }
    return out;
}

bool is_help(const QString& a) { return a == u"--help" || a == u"-h"; }

} // namespace

int cmd_show(const QStringList& args)
{
    QString file;
    bool json = false;
    bool options_done = false;
    for (const QString& a : args) {
        if (!options_done && is_help(a)) {
            std::fputs(kShowHelp, stdout);
            return 0;
        }
        if (!options_done && a == u"--json") {
            json = true;
        } else if (!options_done && a == u"--") {
            // From here on a leading dash no longer makes an option. A lone - is a name even
            // before this, because the test below asks for more than one character.
            options_done = true;
        } else if (!options_done && a.startsWith(u'-') && a.size() > 1) {
            return usage_error("show", QStringLiteral("unknown option '%1'").arg(a));
        } else if (file.isNull()) {
            file = a;
        } else {
            return usage_error("show", QStringLiteral("unexpected argument '%1'").arg(a));
        }
    }
    if (file.isEmpty())
        return usage_error("show", QStringLiteral("missing FILE"));

    // The empty JSON name makes load_input read the playlist file. It prints the reason of a
    // failure itself, so only the status is left to return.
    const auto playlist = load_input(file, QString(), "show");
    if (!playlist)
        return 1;
    if (json) {
        const QByteArray out = playlist_to_json(*playlist);
        std::fwrite(out.constData(), 1, static_cast<size_t>(out.size()), stdout);
    } else {
        print(table(*playlist));
    }
    return 0; // standard output is checked when the command ends
}

int cmd_save(const QStringList& args)
{
    QString file, json_in;
    bool quiet = false;
    bool options_done = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!options_done && is_help(a)) {
            std::fputs(kSaveHelp, stdout);
            return 0;
        }
        if (!options_done && a == u"--json") {
            if (i + 1 >= args.size())
                return usage_error("save", QStringLiteral("--json needs a value (a file or -)"));
            // The next argument is the value whatever it looks like, and ++i keeps the loop from
            // reading it again as an option or as FILE.
            json_in = args[++i];
        } else if (!options_done && a.startsWith(u"--json=")) {
            // Skips the seven characters of "--json="; an empty rest is caught below as a missing
            // --json IN.
            json_in = a.mid(7);
        } else if (!options_done && a == u"--quiet") {
            quiet = true;
        } else if (!options_done && a == u"--") {
            options_done = true;
        } else if (!options_done && a.startsWith(u'-') && a.size() > 1) {
            return usage_error("save", QStringLiteral("unknown option '%1'").arg(a));
        } else if (file.isNull()) {
            file = a;
        } else {
            return usage_error("save", QStringLiteral("unexpected argument '%1'").arg(a));
        }
    }
    if (file.isEmpty())
        return usage_error("save", QStringLiteral("missing FILE"));
    if (json_in.isEmpty())
        return usage_error("save", QStringLiteral("missing --json IN"));

    // The whole document is read and converted before FILE is written, so a document with an error
    // in it leaves FILE as it was.
    const auto playlist = load_input(QString(), json_in, "save");
    if (!playlist)
        return 1;
    // Findings do not stop the save. They are printed first, and so appear even when the write
    // then fails.
    if (!quiet)
        warn_findings(*playlist);
    try {
        zelta::write_playlist_file(argument_bytes(file), *playlist);
    } catch (const zelta::Exception& e) {
        print_failure("save", QByteArray::fromStdString(e.message()));
        return 1;
    }
    return 0;
}

} // namespace zeltactl
