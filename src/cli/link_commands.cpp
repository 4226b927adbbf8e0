/*
 * Runs the three commands that deal with the display's line: encode turns a playlist into its byte
 * stream, send writes it to a port or to named signs, and ports lists the serial ports. Each
 * handler first passes its arguments to one shared parser with the option names it accepts, then
 * answers --help, then does its work and returns an exit status: 2 for a usage error, 1 for a
 * failure. encode and send load the playlist the same way, with any fitting applied in memory
 * before warnings or bytes are made. send has three routes, to chosen signs, to a port that
 * belongs to a named sign, and to a bare port. All three tie a stop object to the signals before
 * sending, and afterwards ask which signal came.
 */
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/findings.h"
#include "cli/json_playlist.h"
#include "cli/stopsignals.h"
#include "link/comport.h"
#include "link/fit.h"
#include "link/multisend.h"
#include "link/portlist.h"
#include "link/portwatch.h"
#include "link/sendestimate.h"
#include "link/sender.h"
#include "link/serialerrors.h"
#include "link/stream.h"
#include "model/errors.h"
#include "files/fileio.h"
#include "files/playlistfile.h"
#include "signs/signs.h"
#include "signs/signsend.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <cstdio>
#include <optional>
#include <unistd.h>
#include <vector>

namespace zeltactl {
namespace {

const char kEncodeHelp[] =
    "Usage: zeltactl encode (FILE | --json IN) [-o OUT] [--hex] [--fit]\n"
    "\n"
    "Print the byte stream that Send writes to the display for a playlist.\n"
    "\n"
    "  FILE        a playlist file (.zvl)\n"
    "  --json IN   entries as JSON, as 'zeltactl show --json' prints them;\n"
    "              IN is a file, or - for standard input\n"
    "  -o OUT      write to OUT instead of standard output\n"
    "  --hex       hexadecimal, 16 bytes a line, instead of the bytes\n"
    "  --fit       the texts as 'zeltactl fit' makes them (the file stays\n"
    "              as it is)\n"
    "  --quiet     no warnings (see 'zeltactl check')\n"
    "  -h, --help  show this help\n";

const char kSendHelp[] =
    "Usage: zeltactl send (FILE | --json IN) (--port PORT | --sign NAME... | --all-signs) [--fit | --as-is]\n"
    "\n"
    "Send a playlist to the display, as the window's Send button does.\n"
    "\n"
    "  FILE         a playlist file (.zvl)\n"
    "  --json IN    entries as JSON, as 'zeltactl show --json' prints them;\n"
    "               IN is a file, or - for standard input\n"
    "  --port PORT  the serial port: a name as 'zeltactl ports' lists it\n"
    "               (ttyS0, ttyUSB0, ...) or a device path; or a device server:\n"
    "               rfc2217://HOST:PORT or tcp://HOST:PORT\n"
    "  --sign NAME  a sign named with 'zeltactl sign add'; give it again for\n"
    "               more signs, which are sent to at the same time\n"
    "  --all-signs  every sign that 'zeltactl sign list' lists\n"
    "  --fit        send the texts as 'zeltactl fit' makes them (the file\n"
    "               stays as it is)\n"
    "  --as-is      send texts that break the programme all the same\n"
    "  --quiet      no warnings (see 'zeltactl check')\n"
    "  -h, --help   show this help\n"
    "\n"
    "A text with a byte that arrives as one of the stream's own bytes (0x1A\n"
    "ends the programme, 0x0D a record; 0x0A and 0x01 frame the stream; also\n"
    "0x9A, 0x8D, 0x8A and 0x81, as the line carries seven bits) breaks the\n"
    "programme: the display drops or misreads the entries after it. Unless\n"
    "given --fit or --as-is, send then writes nothing, names each such row\n"
    "(counted from 1) and exits with status 1. Other findings are warnings.\n"
    "\n"
    "The line runs at 120 bytes a second; progress is shown on a terminal.\n"
    "A line held for 30 seconds fails the send.\n"
    "SIGINT (Ctrl+C) or SIGTERM stops after the entry being sent and sends the\n"
    "end byte, so the display gets a complete, shorter programme; while the\n"
    "display holds the line, or at a second signal, it stops at once. The exit\n"
    "status is then 130 (SIGTERM: 143).\n"
    "To signs, one line for each as it ends ('Shop window: sent 9 entries in\n"
    "1:05 min'); the exit status is 0 only when every sign got the whole playlist.\n";

const char kPortsHelp[] =
    "Usage: zeltactl ports [--watch]\n"
    "\n"
    "List the machine's serial ports, one name a line, as the window's port\n"
    "chooser lists them.\n"
    "\n"
    "  --watch     then go on and print each port that comes (+NAME) or goes\n"
    "              (-NAME), until interrupted; needs udev\n"
    "  -h, --help  show this help\n";

// What parse() gathers for any of the commands here. A field whose option the command does not
// accept keeps its default, so handlers can share code that reads it. An empty json_in, out or
// port means that the option was not given, since parse() refuses empty values.
struct Options {
    QStringList positional;
    QString json_in;
    QString out;
    QString port;
    // Names in the order given, each once. parse() refuses a command line that has both names and
    // all_signs.
    QStringList signs;
    bool all_signs = false;
    bool hex = false;
    bool quiet = false;
    bool fit = false;
    bool as_is = false;
    bool watch = false;
    bool help = false;
};

// Reads the options that `allowed` names ("json", "out", "port", "hex").
// Prints the problem and returns nothing on a usage error.
std::optional<Options> parse(const QStringList& args, const char* command, const QStringList& allowed)
{
    Options o;
    // Prints the problem and a pointer to the help, and returns the empty result, so that a check
    // can end with "return fail(...)". The handlers turn the empty result into exit status 2.
    auto fail = [&](const QString& problem) -> std::optional<Options> {
        std::fprintf(stderr, "zeltactl: %s: %s\nTry 'zeltactl %s --help'.\n", command,
                     terminal_text(problem).constData(), command);
        return std::nullopt;
    };
    for (int i = 0; i < args.size(); ++i) {
        // A copy, because "=VALUE" is cut off it below. args[i] keeps the whole spelling for the
        // message about an unknown option.
        QString arg = args[i];
        // Reading goes on after --help, so an unknown option later on the line is still a usage
        // error.
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            o.help = true;
            continue;
        }
        // Everything after "--" is positional, which lets a file name begin with a dash.
        if (arg == QLatin1String("--") ) {
            o.positional += args.mid(i + 1);
            break;
        }
        // A lone "-" is positional too, and as FILE it is a file name. Standard input is asked for
        // with --json -.
        if (!arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            o.positional.append(arg);
            continue;
        }
        QString value;
        bool has_value = false;
        // Splits at the first "=", so --json=a=b gives the option --json and the value a=b. Short
        // options are not split: -o=x stays whole and ends as an unknown option.
        if (arg.startsWith(QLatin1String("--")) && arg.contains(QLatin1Char('='))) {
            value = arg.mid(arg.indexOf(QLatin1Char('=')) + 1);
            arg = arg.left(arg.indexOf(QLatin1Char('=')));
            has_value = true;
        }
        // Options that store one value. The key is what `allowed` is searched for, so -o and
        // --output are accepted or refused together. Given twice, the later value replaces the
        // earlier.
        const struct {
            const char* spelling;
            const char* key;
            QString* target;
        } valued[] = {{"--json", "json", &o.json_in}, {"-o", "out", &o.out},
                      {"--output", "out", &o.out},    {"--port", "port", &o.port}};
        bool known = false;
        // The option's value: after "=", else the next argument; never empty.
        auto take_value = [&] {
            // Moves i past the next argument, whatever it looks like: in "--port --hex" the value
            // is "--hex".
            if (!has_value && i + 1 < args.size()) {
                value = args[++i];
                has_value = true;
            }
            return has_value && !value.isEmpty();
        };
        if (arg == QLatin1String("--sign") && allowed.contains(QLatin1String("sign"))) {
            if (!take_value())
                return fail(QStringLiteral("option %1 needs a value").arg(arg));
            // A name given twice is kept once, so that no sign is sent to twice under the same
            // name.
            if (!o.signs.contains(value))
                o.signs.append(value);
            continue;
        }
        // The switches take no value. With "=VALUE" they match nothing here or below and end as an
        // unknown option.
        if (arg == QLatin1String("--all-signs") && allowed.contains(QLatin1String("sign")) && !has_value) {
            o.all_signs = true;
            continue;
        }
        for (const auto& v : valued) {
            if (arg != QLatin1String(v.spelling) || !allowed.contains(QLatin1String(v.key)))
                continue;
            if (!take_value())
                return fail(QStringLiteral("option %1 needs a value").arg(arg));
            *v.target = value;
            known = true;
        }
        if (!known && arg == QLatin1String("--hex") && allowed.contains(QLatin1String("hex"))
            && !has_value) {
            o.hex = true;
            known = true;
        }
        if (!known && arg == QLatin1String("--quiet") && allowed.contains(QLatin1String("quiet"))
            && !has_value) {
            o.quiet = true;
            known = true;
        }
        if (!known && arg == QLatin1String("--fit") && allowed.contains(QLatin1String("fit")) && !has_value) {
            o.fit = true;
            known = true;
        }
        if (!known && arg == QLatin1String("--as-is") && allowed.contains(QLatin1String("as-is")) && !has_value) {
            o.as_is = true;
            known = true;
        }
        if (!known && arg == QLatin1String("--watch") && allowed.contains(QLatin1String("watch"))
            && !has_value) {
            o.watch = true;
            known = true;
        }
        if (!known)
            return fail(QStringLiteral("unknown option '%1'").arg(args[i]));
    }
    // Before the checks for required arguments, so that "send --help" works without a playlist or
    // a port.
    if (o.help)
        return o;
    if (allowed.contains(QLatin1String("json"))) {
        if (o.positional.size() > 1)
            return fail(QStringLiteral("too many arguments"));
        // The two sides are equal when both FILE and --json are given and when neither is, and
        // both cases are errors.
        if (o.positional.isEmpty() == o.json_in.isEmpty())
            return fail(QStringLiteral("give either FILE or --json IN"));
    } else if (!o.positional.isEmpty()) {
        return fail(QStringLiteral("unexpected argument '%1'").arg(o.positional.first()));
    }
    const bool to_signs = !o.signs.isEmpty() || o.all_signs;
    // Adds up truth values, and more than one is a conflict. --port with --sign gives 1 + 1 + 0 =
    // 2, --sign with --all-signs gives 0 + 1 + 1 = 2, and two --sign options give 0 + 1 + 0 = 1,
    // which passes.
    if (allowed.contains(QLatin1String("sign")) && !o.port.isEmpty() + to_signs + (!o.signs.isEmpty() && o.all_signs) > 1)
        return fail(QStringLiteral("give one of --port PORT, --sign NAME or --all-signs"));
    // The conflict check above lets a sum of zero through, so a send without any destination is
    // caught here.
    if (allowed.contains(QLatin1String("port")) && o.port.isEmpty() && !to_signs)
        return fail(allowed.contains(QLatin1String("sign")) ? QStringLiteral("--port PORT, --sign NAME or --all-signs is required")
                                                            : QStringLiteral("--port PORT is required"));
    if (o.fit && o.as_is)
        return fail(QStringLiteral("give --fit or --as-is, not both"));
    return o;
}

// The playlist to send; with --fit, its texts fitted to the display.
std::optional<Playlist> load(const Options& o, const char* command)
{
    // value(0) is an empty string when the entries came with --json. parse() has made sure that
    // exactly one of the two is there, and load_input() picks the JSON whenever json_in is not
    // empty. It also prints its own error, so callers just return 1.
    std::optional<Playlist> p = load_input(o.positional.value(0), o.json_in, command);
    // Changes the loaded copy and writes nothing back to the file.
    if (p && o.fit)
        zelta::fit_playlist(*p);
    return p;
}

// Two upper-case digits a byte, with a space between bytes and a newline after the 16th of a line
// and after the last. 17 bytes make a line of 16 and a line of one; no bytes make an empty text.
std::string hex_lines(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3 + bytes.size() / 16 + 1);
    for (size_t i = 0; i < bytes.size(); ++i) {
        // Through unsigned char, because a plain char may be negative from 0x80 on and would then
        // index before the digits.
        const auto b = static_cast<unsigned char>(bytes[i]);
        text += digits[b >> 4];
        text += digits[b & 15];
        text += (i % 16 == 15 || i + 1 == bytes.size()) ? '\n' : ' ';
    }
    return text;
}

// Progress of a send on standard error, when that is a terminal: a bar
// over the entries and an estimate of the time left.
class SendProgressLine {
public:
    // Whether standard error is a terminal is asked once, here. If it is not, the calls below
    // still feed the estimate but print nothing.
    explicit SendProgressLine(const Playlist& p) : enabled_(isatty(STDERR_FILENO) == 1), estimate_(p) {}

    // An entry's progress is drawn at once, without regard to the time since the last drawing.
    void entry(int index)
    {
        estimate_.entry(index);
        draw(true);
    }

    // Called through the port's progress hook, so that the time left can move between entries.
    // draw() skips it if less than 200 ms have passed since the last drawing.
    void tick() { draw(false); }

    // Ends the line that draw() keeps rewriting, so it has to come before a failure or stop
    // message, which would otherwise continue on the bar's line. With sent false the bar stays
    // where it stood; with true it is first drawn as complete.
    void finish(bool sent)
    {
        if (!enabled_ || !drawn_)
            return;
        if (sent) {
            estimate_.finish();
            draw(true);
        }
        std::fputc('\n', stderr);
    }

private:
    void draw(bool now)
    {
        // The timer is not valid before the first drawing, so the first tick draws without
        // waiting.
        if (!enabled_ || (!now && last_draw_.isValid() && last_draw_.elapsed() < 200))
            return;
        last_draw_.start();
        drawn_ = true;
        const int count = estimate_.count();
        const int done = estimate_.done();
        const int left = estimate_.secondsLeft();
        constexpr int kWidth = 30;
        // An empty playlist gets a full bar, which also avoids dividing by zero. Otherwise the
        // division rounds down: 3 of 9 entries fill 30 * 3 / 9 = 10 places, 1 of 9 fills 3.
        const int filled = count == 0 ? kWidth : int(kWidth * done / count);
        // The carriage return starts over on the same line. The space at the end wipes the last
        // letter left behind when the text gets one shorter, as from 10:00 to 9:59. 65 seconds
        // read 1:05.
        std::fprintf(stderr, "\r[%s%s] %d/%d entries, %d:%02d left ",
                     std::string(size_t(filled), '#').c_str(),
                     std::string(size_t(kWidth - filled), '-').c_str(), done, count, left / 60, left % 60);
        std::fflush(stderr);
    }

    bool enabled_;
    bool drawn_ = false;
    zelta::SendEstimate estimate_;
    QElapsedTimer last_draw_;
};

// The playlist's file as the record names it: empty for entries given as JSON.
QByteArray record_path(const Options& o)
{
    // Made absolute, so that the record's path does not depend on the folder the command was run
    // in.
    return o.positional.isEmpty() ? QByteArray() : zelta::absolute_file_path(argument_bytes(o.positional.first()));
}

// send --sign / --all-signs: every sign at once, a line for each as it ends.
int send_to_signs(const Playlist& playlist, const Options& o)
{
    const zelta::SignBook book = zelta::load_signs();
    // Problems in the signs' file are warnings: the send goes on with the signs that could be
    // read.
    for (const std::string& problem : book.problems)
        std::fprintf(stderr, "zeltactl: warning: %s\n", problem.c_str());
    std::vector<zelta::Sign> signs;
    if (o.all_signs) {
        signs = book.signs;
        if (signs.empty()) {
            print_failure("send", QByteArray("there are no signs: name them with 'zeltactl sign add'"));
            return 1;
        }
    }
    // Every name is looked up before the first send starts, so one unknown name means that nothing
    // is sent to any sign. This loop has nothing to do after --all-signs, as parse() refuses the
    // two together.
    for (const QString& name : o.signs) {
        const zelta::Sign* sign = book.find(name);
        if (!sign) {
            print_failure("send", "no sign named \"" + argument_bytes(name) + "\" (see 'zeltactl sign list')");
            return 1;
        }
        signs.push_back(*sign);
    }
    // The targets all point to the caller's one playlist, which must stay as it is until
    // send_to_named_signs() returns.
    std::vector<zelta::SignTarget> targets;
    const QByteArray path = record_path(o);
    for (const zelta::Sign& s : signs)
        targets.push_back({s, &playlist, path});

    // One stop object for all the signs, so a signal stops the whole send. It is declared before
    // on_signals, which refers to it, and so outlives it.
    zelta::SendStop stop;
    const StopOnSignals on_signals(stop);
    bool all_complete = true;
    // The empty argument is the callback for entries: with several signs at once there is no
    // progress bar. The index passed to the other callback counts in targets, which has the same
    // order as signs.
    zelta::send_to_named_signs(targets, zelta::SendSource::Zeltactl, stop, {}, [&](int sign, const zelta::SignSendEnd& end) {
        // One sign that ends in any other way than Sent makes the exit status 1.
        all_complete = all_complete && end.result == zelta::SendResultKind::Sent;
        const std::string words = end.result == zelta::SendResultKind::Busy && !end.outcome.failed
                                      ? end.error
                                      : zelta::outcome_words(end.outcome);
        std::printf("%s: %s\n", signs[size_t(sign)].name.toUtf8().constData(), words.c_str());
        std::fflush(stdout);
        if (!end.record_problem.empty())
            std::fprintf(stderr, "zeltactl: warning: %s\n", end.record_problem.c_str());
    });
    // A signal decides the status even if every sign had ended well: 128 + 2 = 130 for SIGINT, 128
    // + 15 = 143 for SIGTERM.
    if (const int signal = on_signals.caught())
        return 128 + signal;
    return all_complete ? 0 : 1;
}

// send --port to a port that is a named sign's: the sign's send, recorded.
int send_to_sign_port(const Playlist& playlist, const Options& o, const zelta::Sign& sign)
{
    // Takes the same way as --sign, with a list of one target, but shows a progress bar and words
    // its failures and stops as a send to a bare port does.
    SendProgressLine progress(playlist);
    zelta::SendStop stop;
    const StopOnSignals on_signals(stop);
    zelta::SignSendEnd end;
    // The second callback copies the sign's end out, and everything below is decided from that
    // copy.
    zelta::send_to_named_signs({{sign, &playlist, record_path(o)}}, zelta::SendSource::Zeltactl, stop,
                               [&](int, int index, int) { progress.entry(index); },
                               [&](int, const zelta::SignSendEnd& e) { end = e; });
    if (!end.record_problem.empty())
        std::fprintf(stderr, "zeltactl: warning: %s\n", end.record_problem.c_str());
    const zelta::SendResult& result = end.outcome.result;
    // Failure is looked at before the signal, so a send that failed returns 1 even if a signal
    // came as well. A busy sign counts as a failure here although its outcome is not marked
    // failed; its words are then in end.error.
    if (end.outcome.failed || (end.result == zelta::SendResultKind::Busy && !end.outcome.failed)) {
        progress.finish(false);
        print_failure("send", QByteArray::fromStdString(end.outcome.port_error ? zelta::serial_error_line(*end.outcome.port_error)
                                                        : end.outcome.failed ? end.outcome.failure
                                                                             : end.error));
        return 1;
    }
    // A stopped send is no failure to the code above. It is reported as stopped, with what result
    // says was sent.
    if (const int signal = on_signals.caught()) {
        progress.finish(false);
        print_stopped("send", signal, result);
        return 128 + signal;
    }
    progress.finish(true);
    return 0;
}

} // namespace

int cmd_encode(const QStringList& args)
{
    const auto options = parse(args, "encode", {"json", "out", "hex", "quiet", "fit"});
    if (!options)
        return 2;
    if (options->help) {
        std::fputs(kEncodeHelp, stdout);
        return 0;
    }
    const std::optional<Playlist> playlist = load(*options, "encode");
    if (!playlist)
        return 1;
    // Warnings go to standard error, so they do not mix with the stream on standard output.
    if (!options->quiet)
        warn_findings(*playlist);
    std::string output = zelta::encode_stream(*playlist);
    if (options->hex)
        output = hex_lines(output);

    // OUT given as "-" means standard output, the same as no -o.
    if (!options->out.isEmpty() && options->out != QLatin1String("-")) {
        const QByteArray out = argument_bytes(options->out);
        // Opened after the playlist has been loaded and encoded, so input that cannot be read
        // leaves an existing OUT untouched.
        const int fd = ::open(out.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        int error = fd < 0 ? errno : 0;
        // write() may take less than it was given, so the loop goes on from `done`. An interrupted
        // call is repeated. A result of 0 counts as EIO, since the loop would otherwise try
        // forever.
        for (size_t done = 0; error == 0 && done < output.size();) {
            const ssize_t n = ::write(fd, output.data() + done, output.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                error = n < 0 ? errno : EIO;
            else
                done += size_t(n);
        }
        // Some file systems report a failed write only at close(), so its result counts too, but
        // it does not replace an earlier error.
        if (fd >= 0 && ::close(fd) != 0 && error == 0)
            error = errno;
        if (error != 0) {
            print_failure("encode", "cannot write " + out + ": " + std::strerror(error));
            return 1;
        }
        return 0;
    }
    std::fwrite(output.data(), 1, output.size(), stdout);
    return 0; // standard output is checked when the command ends
}

int cmd_send(const QStringList& args)
{
    const auto options = parse(args, "send", {"json", "port", "sign", "quiet", "fit", "as-is"});
    if (!options)
        return 2;
    if (options->help) {
        std::fputs(kSendHelp, stdout);
        return 0;
    }
    const std::optional<Playlist> playlist = load(*options, "send");
    if (!playlist)
        return 1;
    // A programme the display would cut short or misread is no success:
    // nothing goes out unless asked for.
    if (!options->as_is && report_breaking_rows(*playlist, "send"))
        return 1;
    // --quiet silences these warnings, not the refusal of breaking rows above, which --as-is turns
    // off.
    if (!options->quiet)
        warn_findings(*playlist);
    if (!options->signs.isEmpty() || options->all_signs)
        return send_to_signs(*playlist, *options);
    {
        // A port that belongs to a named sign is sent to as that sign, so the send is recorded
        // just as with --sign. The book stays in scope until the sign found in it has been used.
        const zelta::SignBook book = zelta::load_signs();
        if (const zelta::Sign* sign = zelta::sign_of_port(book, argument_bytes(options->port)))
            return send_to_sign_port(*playlist, *options, *sign);
    }

    SendProgressLine progress(*playlist);
    zelta::SendStop stop;
    // Set up before the port is opened, so that a signal during opening is caught as well.
    const StopOnSignals on_signals(stop);
    zelta::SendResult result;
    try {
        ComPort port;
        port.setPortBytes(argument_bytes(options->port));
        // Opening, sending and closing share one try block, so an exception from any of them ends
        // the bar, prints one line and returns 1.
        port.Open();
        port.setProgressHook([&] { progress.tick(); });
        // `result` is filled when send_playlist() returns. After an exception it is still empty,
        // which is why the handlers below do not use it.
        result = zelta::send_playlist(port, *playlist, [&](int index, int) { progress.entry(index); }, &stop);
        port.Close();
    } catch (const zelta::EComPort& e) {
        progress.finish(false);
        print_failure("send", QByteArray::fromStdString(zelta::serial_error_line(e)));
        return 1;
    } catch (const zelta::Exception& e) {
        progress.finish(false);
        print_failure("send", QByteArray::fromStdString(e.message()));
        return 1;
    }
    // A send stopped by a signal returns normally from send_playlist(), so the signal has to be
    // asked for here, before the bar is drawn as complete.
    if (const int signal = on_signals.caught()) {
        progress.finish(false);
        print_stopped("send", signal, result);
        return 128 + signal;
    }
    progress.finish(true);
    return 0;
}

int cmd_ports(const QStringList& args)
{
    const auto options = parse(args, "ports", {"watch"});
    if (!options)
        return 2;
    if (options->help) {
        std::fputs(kPortsHelp, stdout);
        return 0;
    }
    // The list as last printed. The watch below compares each new list with it.
    QStringList shown = zelta::EnumComPorts();
    for (const QString& name : shown)
        std::printf("%s\n", terminal_text(QFile::encodeName(name)).constData());
    if (!options->watch)
        return 0;
    // The event loop below may run for hours, and output to a pipe is held in a buffer until then
    // without this flush.
    std::fflush(stdout);
    zelta::PortWatch watch;
    if (!watch.active()) {
        print_failure("ports", QByteArray("cannot watch: udev does not answer"));
        return 1;
    }
    // Compares both ways, first what has gone, then what has come: from ttyS0, ttyUSB0 to ttyS0,
    // ttyUSB1 it prints -ttyUSB0 and +ttyUSB1. A change that leaves the names the same prints
    // nothing. `shown` is held by reference and outlives `watch`, as it is declared first.
    QObject::connect(&watch, &zelta::PortWatch::changed, [&shown] {
        const QStringList now = zelta::EnumComPorts();
        for (const QString& name : shown)
            if (!now.contains(name))
                std::printf("-%s\n", terminal_text(QFile::encodeName(name)).constData());
        for (const QString& name : now)
            if (!shown.contains(name))
                std::printf("+%s\n", terminal_text(QFile::encodeName(name)).constData());
        // Updated after both loops, as each of them needs the old list.
        shown = now;
        if (std::fflush(stdout) != 0)
            QCoreApplication::exit(1); // the reader has gone
    });
    // The changed signal is handled in this loop, which runs on the application object made in
    // main().
    return QCoreApplication::exec();
}

} // namespace zeltactl
