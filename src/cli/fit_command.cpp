/*
 * Replaces the characters of a playlist that the display's line cannot carry, and writes the
 * result to a file or to standard output. cmd_fit parses the arguments, loads exactly one input,
 * lets zelta::fit_playlist change the playlist in memory, writes it and lists the changes last.
 * The form of the input decides that of the output: a playlist file gives a playlist file, and
 * JSON gives JSON. When the playlist goes to standard output, the list of changes goes to standard
 * error, so that the two do not mix.
 */
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/json_playlist.h"

#include "files/fileio.h"
#include "files/playlistfile.h"
#include "link/check.h"
#include "link/fit.h"
#include "model/errors.h"

#include <cstdio>

namespace zeltactl {
namespace {

const char kFitHelp[] =
    "Usage: zeltactl fit (FILE | --json IN) [-o OUT] [--quiet]\n"
    "\n"
    "Make every text read right on the display: the line carries seven bits,\n"
    "so each character beyond plain ASCII becomes the plain characters that\n"
    "read the same (r for r with caron, ss for sharp s, \" for typographic\n"
    "quotes, - for dashes, ... for an ellipsis, EUR for the euro sign); a line\n"
    "break or a tab becomes one space, other control characters go, and a\n"
    "character with no plain form becomes ?. Plain text stays as it is, and\n"
    "nothing is cut: 'zeltactl check' still tells what a mode leaves out.\n"
    "\n"
    "  FILE          a playlist file (.zvl): the fitted playlist is written\n"
    "                back into it, updated in place as 'zeltactl save' does;\n"
    "                a file with nothing to fit is not touched\n"
    "  --json IN     entries as JSON, as 'zeltactl show --json' prints them;\n"
    "                IN is a file, or - for standard input; the fitted\n"
    "                entries are printed as JSON\n"
    "  -o OUT        write to OUT instead (a playlist file for FILE, updated\n"
    "                in place when it exists; JSON for --json); - for\n"
    "                standard output\n"
    "  --quiet       do not list the changes\n"
    "  -h, --help    show this help\n"
    "\n"
    "Each changed entry is listed as row N: \"before\" -> \"after\", with rows\n"
    "counted from 1 as 'zeltactl show' numbers them; on standard error when\n"
    "the playlist itself goes to standard output.\n"
    "\n"
    "Exit status: 0 success, 1 failure, 2 usage error.\n";

int usage_error(const QString& problem)
{
    std::fprintf(stderr, "zeltactl: fit: %s (see 'zeltactl fit --help')\n", argument_bytes(problem).constData());
    return 2;
}

void write_all(std::FILE* to, const QByteArray& bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
}

} // namespace

int cmd_fit(const QStringList& args)
{
    QString file, json_in, out;
    bool quiet = false;
    bool options_done = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (!options_done && (a == u"--help" || a == u"-h")) {
            std::fputs(kFitHelp, stdout);
            return 0;
        }
        // "--json IN" or "--json=IN"; "-o OUT" or "--output[=]OUT".
        const auto value = [&](QString& target) {
            // Only a long option is split at an equals sign; -o takes the next argument. The first
            // sign counts, so --output=a=b gives the name a=b. An empty value is refused in both
            // forms.
            const qsizetype eq = a.indexOf(u'=');
            if (a.startsWith(u"--") && eq > 0) {
                target = a.mid(eq + 1);
            } else {
                if (i + 1 >= args.size())
                    return false;
                target = args[++i];
            }
            return !target.isEmpty();
        };
        if (!options_done && (a == u"--json" || a.startsWith(u"--json="))) {
            if (!value(json_in))
                return usage_error(QStringLiteral("option --json needs a value (a file or -)"));
        } else if (!options_done && (a == u"-o" || a == u"--output" || a.startsWith(u"--output="))) {
            // section() cuts off the equals sign and what follows, so that a bare --output= is
            // reported as option --output.
            if (!value(out))
                return usage_error(QStringLiteral("option %1 needs a value").arg(a.section(u'=', 0, 0)));
        } else if (!options_done && a == u"--quiet") {
            quiet = true;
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
    // Refuses both inputs at once as well as none: exactly one of the two must be empty.
    if (file.isEmpty() == json_in.isEmpty())
        return usage_error(QStringLiteral("give either FILE or --json IN"));

    std::optional<Playlist> playlist = load_input(file, json_in, "fit");
    if (!playlist)
        return 1;
    // Changes the playlist in place and returns the index and the old text of each changed entry.
    // The new text is read from the playlist when the changes are listed, so entries must not be
    // moved or removed in between.
    const std::vector<zelta::FittedEntry> changed = zelta::fit_playlist(*playlist);

    const bool json = !json_in.isEmpty();
    // JSON without -o is printed, while a playlist FILE without -o goes back into FILE. With -o -
    // either one is printed.
    const bool to_stdout = out == u"-" || (json && out.isEmpty());
    try {
        if (json) {
            const QByteArray bytes = playlist_to_json(*playlist);
            if (to_stdout)
                write_all(stdout, bytes);
            else
                zelta::write_file_safely(argument_bytes(out), [&](const zelta::ChunkSink& sink) {
                    sink(std::string_view(bytes.constData(), size_t(bytes.size())));
                });
        } else if (to_stdout) {
            zelta::write_new_playlist(*playlist, [](std::string_view chunk) {
                std::fwrite(chunk.data(), 1, chunk.size(), stdout);
            });
        } else if (!out.isEmpty()) {
            // A named OUT is written even when no entry changed, because it has to hold the
            // playlist in that case too.
            zelta::write_playlist_file(argument_bytes(out), *playlist);
        } else if (!changed.empty()) {
            // A file with nothing to fit keeps its bytes and its time.
            zelta::write_playlist_file(argument_bytes(file), *playlist);
        }
    } catch (const zelta::Exception& e) {
        // Returns before the list of changes below, which would otherwise report changes that did
        // not reach the file.
        print_failure("fit", QByteArray::fromStdString(e.message()));
        return 1;
    } catch (const std::length_error&) {
        print_failure("fit", QByteArray("the playlist is too large for a playlist file"));
        return 1;
    }
    // The changes, once they are made.
    if (!quiet) {
        QString lines;
        // Both texts go into one arg() call, which fills their markers together. With two calls in
        // a row, a %3 inside the old text would be replaced by the new text.
        for (const zelta::FittedEntry& c : changed)
            lines += QStringLiteral("row %1: \"%2\" -> \"%3\"\n")
                         .arg(c.index + 1)
                         .arg(zelta::marked_text(c.before), zelta::marked_text(playlist->item_at(c.index).text));
        write_all(to_stdout ? stderr : stdout, lines.toUtf8());
    }
    return 0; // standard output is checked when the command ends
}

} // namespace zeltactl
