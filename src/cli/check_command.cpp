/*
 * Reports where the bytes a display receives differ from what the playlist shows, both as the
 * check command and as warnings for other commands. cmd_check parses its arguments, loads a
 * playlist through load_input and streams the findings to standard output as text or JSON.
 * for_each_finding runs zelta::check_entry over the entries in order and feeds both cmd_check and
 * warn_findings, so the two report the same findings. report_breaking_rows walks the entries
 * itself, because it puts all breaking messages of a row on one line. Findings count entries from
 * 0, and printed rows add 1.
 */
#include "cli/commands.h"
#include "cli/findings.h"
#include "cli/json_playlist.h"

#include "link/check.h"
#include "link/stream.h"
#include "model/codepage.h"

#include <cstdio>
#include <string_view>
#include <vector>

namespace zeltactl {
namespace {

// The list of findings describes the members that append_finding_json writes by hand, and the last
// line the statuses that cmd_check returns; a change to either has to be made here too.
const char kCheckHelp[] =
    "Usage: zeltactl check (FILE | --json IN) [--format json]\n"
    "\n"
    "Tell what the display will receive of a playlist where that differs from\n"
    "what the window shows: one line per finding, row N: message, with rows\n"
    "counted from 1 as 'zeltactl show' numbers them. The bytes that Send\n"
    "writes are not changed by any of this.\n"
    "\n"
    "  FILE           a playlist file (.zvl)\n"
    "  --json IN      entries as JSON, as 'zeltactl show --json' prints them;\n"
    "                 IN is a file, or - for standard input\n"
    "  --format json  print the findings as JSON (UTF-8):\n"
    "                 {\"findings\": [{\"entry\": N, \"kind\": ..., ...,\n"
    "                 \"message\": ...}, ...]}, where entry counts from 0\n"
    "                 (row 1 is entry 0)\n"
    "  -h, --help     show this help\n"
    "\n"
    "Findings (kind, and what each JSON finding holds besides entry, kind and\n"
    "message):\n"
    "  cut           modes 3 to 6 show 16 characters; the rest is not sent:\n"
    "                length, dropped, kept (the 16 sent)\n"
    "  seven_bit     the line carries seven bits: a character above 0x7F\n"
    "                arrives as another one, or as a control byte:\n"
    "                characters [{character, byte, arrives}]\n"
    "  control       control characters in the text as sent; CR (0x0D) also\n"
    "                ends a record: bytes, first_cr (when there is a CR)\n"
    "  out_of_range  mode, speed or duration outside its range (a file edited\n"
    "                by hand): setting, value, byte (the header byte sent)\n"
    "  not_kept      a playlist file does not give the text back as it is:\n"
    "                reasons [blanks, quotes, line_break, too_long]\n"
    "\n"
    "A text byte that arrives as one of the stream's own bytes (0x1A, 0x0D,\n"
    "0x0A, 0x01; also 0x9A, 0x8D, 0x8A, 0x81 through the seven-bit line)\n"
    "breaks the programme: the display drops or misreads the entries after\n"
    "it. Its message says so, and 'zeltactl send' refuses to send it.\n"
    "\n"
    "'zeltactl encode', 'send' and 'save' print the same findings as\n"
    "warnings on standard error; their --quiet leaves them out.\n"
    "\n"
    "A FILE whose icount asks for more entries than the 1000000 that are read\n"
    "is a failure, rather than a playlist read cut short.\n"
    "\n"
    "Exit status: 0 nothing to report, 3 findings, 1 failure, 2 usage error.\n";

constexpr int kFindingsExit = 3;

int usage_error(const QString& problem)
{
    std::fprintf(stderr, "zeltactl: check: %s (see 'zeltactl check --help')\n", problem.toUtf8().constData());
    return 2;
}

// Appends one finding as a complete JSON object. f has to come from this very item: it holds the
// entry, the kind and a few values, while the other details are worked out again from the item.
void append_finding_json(QString& out, const TTextItem& item, const zelta::Finding& f)
{
    using zelta::FindingKind;
    out += QStringLiteral("{\"entry\": %1, \"kind\": \"%2\"").arg(f.entry).arg(QLatin1String(zelta::kind_name(f.kind)));
    // The object is still open here, and each case adds members that start with a comma. As there
    // is no default, a compiler that warns about unhandled enumerators points out a new kind;
    // without a case of its own it would still print entry, kind and message.
    switch (f.kind) {
    case FindingKind::Cut: {
        const std::string_view text(item.text);
        // Relies on Cut coming only with a text longer than kFixedTextLength: the sizes are
        // unsigned, so a shorter text would wrap around. With the 16 characters that the help
        // names, a text of 20 bytes gives length 20 and dropped 4.
        out += QStringLiteral(", \"length\": %1, \"dropped\": %2, \"kept\": ")
                   .arg(text.size())
                   .arg(text.size() - zelta::kFixedTextLength);
        append_json_string(out, zelta::decode_text(text.substr(0, zelta::kFixedTextLength)));
        break;
    }
    case FindingKind::SevenBit: {
        out += QStringLiteral(", \"characters\": [");
        bool first = true;
        for (const zelta::SevenBitChange& c : zelta::seven_bit_changes(item)) {
            out += first ? QStringLiteral("{\"character\": ") : QStringLiteral(", {\"character\": ");
            first = false;
            // decode_text takes a run of bytes, so the one byte sent is passed as a view of length
            // 1. Byte 0x9A is listed as byte 154 with arrives 26 (0x1A), its high bit lost on the
            // seven-bit line.
            append_json_string(out, zelta::decode_text(std::string_view(reinterpret_cast<const char*>(&c.sent), 1)));
            out += QStringLiteral(", \"byte\": %1, \"arrives\": %2}").arg(c.sent).arg(c.arrives);
        }
        out += u']';
        break;
    }
    case FindingKind::Control: {
        const zelta::ControlBytes c = zelta::control_bytes(item);
        QStringList bytes;
        for (unsigned char b : c.bytes)
            bytes << QString::number(b);
        out += QStringLiteral(", \"bytes\": [%1]").arg(bytes.join(QStringLiteral(", ")));
        // A negative first_cr means that the text has no CR; the member is then left out, as the
        // help says.
        if (c.first_cr >= 0)
            out += QStringLiteral(", \"first_cr\": %1").arg(c.first_cr);
        break;
    }
    case FindingKind::OutOfRange:
        out += QStringLiteral(", \"setting\": \"%1\", \"value\": %2, \"byte\": %3")
                   .arg(QLatin1String(zelta::setting_name(f.setting)))
                   .arg(f.value)
                   .arg(zelta::header_byte(item, f.setting));
        break;
    case FindingKind::NotKept: {
        QStringList reasons;
        // The reason names are plain words such as blanks or line_break, so quotes around them are
        // enough; text from the playlist has to go through append_json_string instead.
        for (const char* r : zelta::reason_names(f.reasons))
            reasons << u'"' + QLatin1String(r) + u'"';
        out += QStringLiteral(", \"reasons\": [%1]").arg(reasons.join(QStringLiteral(", ")));
        break;
    }
    }
    out += QStringLiteral(", \"message\": ");
    append_json_string(out, zelta::finding_message(item, f));
    out += u'}';
}

// Each entry's findings, as they are found: memory stays that of one
// entry's findings however many the playlist has.
template <class Fn>
void for_each_finding(const Playlist& playlist, const Fn& fn)
{
    std::vector<zelta::Finding> found;
    for (int i = 0; i < playlist.count(); ++i) {
        found.clear();
        const TTextItem& item = playlist.item_at(i);
        zelta::check_entry(item, i, found);
        for (const zelta::Finding& f : found)
            fn(item, f);
    }
}

void write_out(const QString& text, std::FILE* to)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

} // namespace

void warn_findings(const Playlist& playlist)
{
    for_each_finding(playlist, [](const TTextItem& item, const zelta::Finding& f) {
        // The message fills the last marker, after the row number, so that a percent sign and a
        // digit inside it are not taken for a marker by a later arg().
        write_out(QStringLiteral("zeltactl: warning: row %1: %2\n").arg(f.entry + 1).arg(zelta::finding_message(item, f)),
                  stderr);
    });
}

// Returns whether any row breaks the programme. The closing line already says that nothing was
// sent, so a caller that gets true must not send.
bool report_breaking_rows(const Playlist& playlist, const char* command)
{
    bool any = false;
    std::vector<zelta::Finding> found;
    for (int i = 0; i < playlist.count(); ++i) {
        const TTextItem& item = playlist.item_at(i);
        if (!zelta::breaks_programme(item))
            continue;
        found.clear();
        zelta::check_entry(item, i, found);
        QStringList messages;
        for (const zelta::Finding& f : found)
            if (zelta::finding_breaks(item, f))
                messages << zelta::finding_message(item, f);
        write_out(QStringLiteral("zeltactl: %1: row %2: %3\n")
                      .arg(QLatin1String(command))
                      .arg(i + 1)
                      .arg(messages.join(u' ')),
                  stderr);
        any = true;
    }
    if (any)
        write_out(QStringLiteral("zeltactl: %1: nothing sent; --fit sends the texts fitted to the display, --as-is "
                                 "sends them as they are\n")
                      .arg(QLatin1String(command)),
                  stderr);
    return any;
}

int cmd_check(const QStringList& args)
{
    QString file, json_in, format = QStringLiteral("text");
    bool options_done = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!options_done && (a == u"--help" || a == u"-h")) {
            std::fputs(kCheckHelp, stdout);
            return 0;
        }
        // Takes both spellings of an option. "--json IN" moves i on, so that the loop does not
        // read IN again, and accepts a value with a leading dash, which lets - through.
        // "--json=IN" is cut after the equals sign: 6 characters plus 1, so mid(7). An empty value
        // counts as missing.
        const auto value = [&](const char* name, QString& target) {
            const QString option = QLatin1String(name);
            if (a == option) {
                if (i + 1 >= args.size())
                    return false;
                target = args[++i];
            } else {
                target = a.mid(option.size() + 1);
            }
            return !target.isEmpty();
        };
        if (!options_done && (a == u"--json" || a.startsWith(u"--json="))) {
            if (!value("--json", json_in))
                return usage_error(QStringLiteral("option --json needs a value (a file or -)"));
        } else if (!options_done && (a == u"--format" || a.startsWith(u"--format="))) {
            if (!value("--format", format))
                return usage_error(QStringLiteral("option --format needs a value (text or json)"));
            if (format != u"text" && format != u"json")
                return usage_error(QStringLiteral("unknown format '%1' (text or json)").arg(format));
        } else if (!options_done && a == u"--") {
            options_done = true;
        } else if (!options_done && a.startsWith(u'-') && a.size() > 1) {
            return usage_error(QStringLiteral("unknown option '%1'").arg(a));
        } else if (file.isNull()) {
            file = a;
        } else {
            return usage_error(QStringLiteral("unexpected argument '%1'").arg(a));
        }
    }
    // True when neither input is given and also when both are, so exactly one gets past this test.
    if (file.isEmpty() == json_in.isEmpty())
        return usage_error(QStringLiteral("give either FILE or --json IN"));

    // Loading comes before the JSON document is opened, so a failed load leaves no half of one on
    // standard output. A count beyond the limit is refused, since status 0 would otherwise also
    // cover entries that were not read.
    const auto playlist = load_input(file, json_in, "check", /*refuse_count_beyond*/ true);
    if (!playlist)
        return 1;
    const bool json = format == u"json";
    if (json)
        std::fputs("{\n  \"findings\": [", stdout);
    bool any = false;
    for_each_finding(*playlist, [&](const TTextItem& item, const zelta::Finding& f) {
        QString out;
        if (json) {
            // any still tells here whether an earlier finding was printed, so it may only be set
            // after this line: the first object gets no comma.
            out = any ? QStringLiteral(",\n    ") : QStringLiteral("\n    ");
            append_finding_json(out, item, f);
        } else {
            out = QStringLiteral("row %1: %2\n").arg(f.entry + 1).arg(zelta::finding_message(item, f));
        }
        any = true;
        write_out(out, stdout);
    });
    if (json)
        std::fputs(any ? "\n  ]\n}\n" : "]\n}\n", stdout);
    return any ? kFindingsExit : 0;
}

} // namespace zeltactl
