// zeltactl urgent: a message on signs now, until a set end; then each
// sign's schedule again, started by the schedule's timer.
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/findings.h"
#include "cli/json_playlist.h"
#include "cli/stopsignals.h"
#include "files/fileio.h"
#include "files/playlistfile.h"
#include "model/codepage.h"
#include "signs/urgent.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>

#include <cstdio>
#include <optional>

namespace zeltactl {
namespace {

// Puts a message on chosen signs until a set end, ends such messages early, or lists those in
// force. cmd_urgent parses the arguments into Options and hands them to cmd_start, cmd_clear or
// cmd_list by the action word. Each of these first rejects options that don't belong to it, then
// fixes one value for now and uses it throughout. cmd_start and cmd_clear pick signs through
// chosen_signs and report from callbacks while the work goes on, gathering the exit status as they
// do. A zelta::Exception that gets out of an action ends in cmd_urgent with status 1.
const char kUrgentHelp[] =
    "Usage: zeltactl urgent (--sign NAME... | --all-signs) (--text TEXT... | FILE)\n"
    "                       (--for DURATION | --until TIME) [--fit | --as-is | --refuse]\n"
    "                       [--system] [--at \"YYYY-MM-DD HH:MM\"]\n"
    "       zeltactl urgent clear (--sign NAME... | --all-signs) [--system] [--at T]\n"
    "       zeltactl urgent list [--json] [--at T]\n"
    "\n"
    "A message on signs now, until a set end; the schedule leaves those signs\n"
    "alone until then and sends each its due playlist again at the end.\n"
    "\n"
    "  --sign NAME    a sign (once for each sign)\n"
    "  --all-signs    every sign\n"
    "  --text TEXT    an entry (once for each), of the first mode with the\n"
    "                 default settings; or give a playlist FILE\n"
    "  --for D        how long: 15m, 2h, 1h30m\n"
    "  --until TIME   the end: HH:MM (today, or tomorrow when it has passed)\n"
    "                 or \"YYYY-MM-DD HH:MM\", local time; at most 7 days ahead\n"
    "  --fit          send the texts as 'zeltactl fit' makes them (the default)\n"
    "  --refuse       send nothing whose texts would break the programme\n"
    "  --as-is        send texts that break the programme all the same\n"
    "  --system       the system's systemd manager, for the machine's signs\n"
    "  --at T         the time to take as now\n"
    "  --json         list: as JSON\n"
    "  -h, --help     show this help\n"
    "\n"
    "Each sign gets the message at once, a line for each. Exit status: 0 when\n"
    "every sign got it, 75 when a sign's port is held by another sender, 1\n"
    "otherwise; a sign that did not get it gets it again from 'schedule apply'\n"
    "until the end. The installed schedule's timer starts an apply at the end;\n"
    "where no schedule is installed, nothing ends the message unattended:\n"
    "end it with 'zeltactl urgent clear'. A newer message on a sign replaces\n"
    "the older one whole.\n"
    "clear ends the messages now and sends each sign its due playlist.\n";

constexpr int kTempFail = 75; // EX_TEMPFAIL, as apply

// The raw command line, not yet checked for sense. For the strings for_time, until and at, null
// means the option was not given; the code tests isNull and not isEmpty, so an empty value is not
// mistaken for a missing option.
struct Options {
    QString action; // "", "clear" or "list"
    QStringList signs, texts, positional;
    QString for_time, until, at;
    bool all_signs = false, fit = false, as_is = false, refuse = false, system = false, json = false;
};

int usage(const QString& problem)
{
    std::fprintf(stderr, "zeltactl: urgent: %s\nTry 'zeltactl urgent --help'.\n", argument_bytes(problem).constData());
    return 2;
}

// Returns the exit status 1, to be used as return failure(...); usage does the same with 2 for a
// wrong command line.
int failure(const QByteArray& message)
{
    print_failure("urgent", message);
    return 1;
}

// Only prints: a caller that wants a warning to count in the exit status has to see to that
// itself.
void warn(const QByteArray& message)
{
    print_failure("urgent", "warning: " + message);
}

// Writes by length, so the bytes go out unchanged, and flushes after each line. Without the flush,
// a pipe or log would get the signs' lines in a lump at the end instead of as each sign is done.
void out_bytes(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Looked up at the first call and kept, so every time parsed or shown in one run uses the same
// zone.
const QTimeZone& zone()
{
    static const QTimeZone z = QTimeZone::systemTimeZone();
    return z;
}

// Empty when the options can't be read. The callback has then already printed the problem through
// usage, so the caller returns 2 without a further message.
std::optional<Options> parse(const QStringList& args)
{
    Options o;
    int i = 0;
    // The action counts only as the very first argument. A playlist file that is itself called
    // "clear" or "list" must therefore come later or be written with a path, such as "./clear".
    if (!args.isEmpty() && (args[0] == QLatin1String("clear") || args[0] == QLatin1String("list")))
        o.action = args[i++];
    // An option with a list as its target gathers every value given, which is what lets --sign and
    // --text be repeated; the others have a single string.
    if (!read_options(args, i,
                      {{"--sign", nullptr, &o.signs},
                       {"--text", nullptr, &o.texts},
                       {"--for", &o.for_time, nullptr, true},
                       {"--until", &o.until, nullptr, true},
                       {"--at", &o.at, nullptr, true}},
                      {{"--all-signs", &o.all_signs},
                       {"--fit", &o.fit},
                       {"--as-is", &o.as_is},
                       {"--refuse", &o.refuse},
                       {"--system", &o.system},
                       {"--json", &o.json}},
                      o.positional, [](const QString& problem) { usage(problem); }))
        return std::nullopt;
    return o;
}

// The time taken as now: --at, or the clock.
std::optional<int64_t> present(const Options& o)
{
    // The clock can't fail, so an empty result means that --at was given and could not be read.
    // Callers rely on this when they blame --at.
    if (o.at.isNull())
        return QDateTime::currentSecsSinceEpoch();
    return zelta::parse_local_time(o.at, zone());
}

// The signs asked for, each once; a status other than 0 when they cannot be.
int chosen_signs(const Options& o, std::vector<zelta::Sign>& signs)
{
    // True when both or neither are given. With --all-signs and a --sign it compares true with
    // true; with neither, false with false. The message then tells the two apart.
    if (o.all_signs == !o.signs.isEmpty())
        return usage(o.all_signs ? QStringLiteral("give --sign or --all-signs, not both") : QStringLiteral("give --sign NAME or --all-signs"));
    const zelta::SignBook book = zelta::load_signs();
    // Problems in the book don't stop the command: it goes on with the signs that were loaded.
    for (const std::string& problem : book.problems)
        warn(QByteArray::fromStdString(problem));
    if (o.all_signs) {
        signs = book.signs;
        if (signs.empty())
            return failure("there are no signs: name them with 'zeltactl sign add'");
        return 0;
    }
    for (const QString& name : o.signs) {
        const zelta::Sign* sign = book.find(name);
        if (!sign)
            return failure("no sign named \"" + argument_bytes(name) + "\" (see 'zeltactl sign list')");
        // Compares with the name in the book, not the one typed, and keeps the order of first
        // mention: A, B, A gives A, B. Without this a sign would get the message twice.
        if (std::none_of(signs.begin(), signs.end(), [&](const zelta::Sign& s) { return s.name == sign->name; }))
            signs.push_back(*sign);
    }
    return 0;
}

zelta::UrgentOptions core_options(const Options& o, int64_t now)
{
    return {now, o.system, o.all_signs, QFile::encodeName(QCoreApplication::applicationFilePath())};
}

// Trouble with the timer is told as warnings and does not change the exit status of cmd_start or
// cmd_clear.
void warn_timer(const zelta::UrgentTimer& timer)
{
    for (const std::string& p : timer.problems)
        warn(QByteArray::fromStdString(p));
    if (!timer.unattended.isEmpty())
        warn(timer.unattended);
}

// The message's entries: one for each --text, or the playlist file.
std::optional<Playlist> programme(const Options& o)
{
    Playlist p;
    if (!o.texts.isEmpty()) {
        for (const QString& text : o.texts) {
            TTextItem item; // the first mode, the default settings
            item.text = zelta::encode_text(text);
            p.append(std::move(item));
        }
        return p;
    }
    // The first positional is there because cmd_start has made sure that exactly one of texts and
    // FILE is given.
    const QByteArray path = zelta::absolute_file_path(argument_bytes(o.positional[0]));
    if (!zelta::read_playlist_file(path, p)) {
        failure("Unable to read " + path + ": " + QByteArray::fromStdString(zelta::not_regular_file_reason(path)));
        return std::nullopt;
    }
    // A file that reads well but holds nothing is refused here, before anything is sent to a sign.
    if (p.empty()) {
        failure(path + " holds no entries");
        return std::nullopt;
    }
    return p;
}

// Checks in order of cost: the command line first, with status 2, then the signs, the playlist and
// its fit to the programme, with status 1 for most failures. Sending starts only when all of this
// has passed, so a mistake leaves the signs as they were.
int cmd_start(const Options& o)
{
    // Equal when both or neither are given, the same test as in chosen_signs; the check of --for
    // and --until below works alike.
    if (o.texts.isEmpty() == o.positional.isEmpty())
        return usage(o.texts.isEmpty() ? QStringLiteral("give --text TEXT or a playlist FILE") : QStringLiteral("give --text or a FILE, not both"));
    if (o.positional.size() > 1)
        return usage(QStringLiteral("unexpected argument '%1'").arg(o.positional.last()));
    if (o.for_time.isNull() == o.until.isNull())
        return usage(QStringLiteral("give the end: --for DURATION or --until TIME"));
    // At most one of the three; none at all means Fit, chosen further down.
    if (int(o.fit) + int(o.refuse) + int(o.as_is) > 1)
        return usage(QStringLiteral("give one of --fit, --refuse or --as-is"));
    if (o.json)
        return usage(QStringLiteral("only list takes --json"));
    const auto now = present(o);
    if (!now)
        return usage(QStringLiteral("--at takes \"YYYY-MM-DD HH:MM\""));
    std::optional<int64_t> until;
    if (!o.for_time.isNull()) {
        const auto duration = zelta::parse_urgent_duration(o.for_time);
        if (!duration)
            return usage(QStringLiteral("--for takes a duration: 15m, 2h, 1h30m"));
        // Counted in seconds from the fixed now, not from the moment of sending: 1h30m adds 5400,
        // so 12:00 gives 13:30. With --at the end moves along with the time given.
        until = *now + *duration;
    } else {
        until = zelta::parse_urgent_until(o.until, *now, zone());
        if (!until)
            return usage(QStringLiteral("--until takes HH:MM or \"YYYY-MM-DD HH:MM\""));
    }
    // Both forms of the end meet here, so the limits on it are tested in one place.
    if (const QString problem = zelta::urgent_end_problem(*until, *now); !problem.isEmpty())
        return usage(problem);

    std::vector<zelta::Sign> signs;
    if (const int status = chosen_signs(o, signs))
        return status;
    std::optional<Playlist> p = programme(o);
    if (!p)
        return 1;
    // The order of the tests doesn't matter, since two of these flags together were refused above.
    const zelta::UrgentFit fit = o.as_is ? zelta::UrgentFit::AsIs : o.refuse ? zelta::UrgentFit::Refuse : zelta::UrgentFit::Fit;
    if (zelta::urgent_programme_refused(*p, fit)) {
        report_breaking_rows(*p, "urgent");
        return 1;
    }
    warn_findings(*p);

    bool busy = false, failed = false;
    zelta::SendStop stop;
    // Declared after stop and so destroyed before it: the old signal handlers are back before the
    // object that the handler points to is gone.
    const StopOnSignals on_signals(stop);
    // Sized in advance and filled by sign index. A sign that the callback never reports keeps its
    // initial result, and the lines printed after a signal can still name it.
    std::vector<zelta::SendResult> results(signs.size());
    const zelta::UrgentTimer timer =
        zelta::send_urgent(signs, *p, *until, core_options(o, *now), stop, [&](const zelta::UrgentSignEnd& end) {
            results[size_t(end.sign)] = end.sent;
            for (const std::string& problem : end.problems)
                warn(QByteArray::fromStdString(problem));
            out_bytes(signs[size_t(end.sign)].name.toUtf8() + ": " + end.words);
            busy = busy || end.result == zelta::UrgentResult::Busy;
            // A sign whose end is not marked counts as failed even if the result itself is not
            // Failed.
            failed = failed || end.result == zelta::UrgentResult::Failed || !end.marked;
        });
    warn_timer(timer);
    // A signal outranks busy and failed. The status follows the shell's custom of 128 plus the
    // signal number: 130 for SIGINT (2), 143 for SIGTERM (15). The sign's name is added only when
    // there were several signs.
    if (const int signal = on_signals.caught()) {
        for (size_t i = 0; i < signs.size(); ++i)
            print_stopped("urgent", signal, results[i], signs.size() > 1 ? signs[i].name.toUtf8().constData() : nullptr);
        return 128 + signal;
    }
    // Busy wins over failed: one sign busy and another failed gives 75.
    return busy ? kTempFail : failed ? 1 : 0;
}

// Ends the messages and reports each step through callbacks, which print at once and note a status
// for the sign concerned. The statuses are merged into one at the end.
int cmd_clear(const Options& o)
{
    if (!o.texts.isEmpty() || !o.for_time.isNull() || !o.until.isNull() || o.fit || o.as_is || o.refuse || o.json)
        return usage(QStringLiteral("clear takes --sign, --all-signs, --system and --at"));
    if (!o.positional.isEmpty())
        return usage(QStringLiteral("unexpected argument '%1'").arg(o.positional.first()));
    const auto now = present(o);
    if (!now)
        return usage(QStringLiteral("--at takes \"YYYY-MM-DD HH:MM\""));
    std::vector<zelta::Sign> signs;
    if (const int status = chosen_signs(o, signs))
        return status;
    // Each sign's own status: 75 when its port was busy, else 1 when
    // anything of it failed; the worst of them.
    std::vector<int> of(signs.size(), 0);
    // Only ever raises a sign's status, with 75 on top: a sign at 1 that then reports busy goes to
    // 75, and a later 0 or 1 leaves it there.
    const auto worse = [&](int sign, int status) {
        int& s = of[size_t(sign)];
        s = s == kTempFail || status == kTempFail ? kTempFail : std::max(s, status);
    };
    const zelta::SendStop never; // an apply runs to its end
    zelta::UrgentClearSteps steps;
    steps.cleared = [&](int sign, bool, const QByteArray& words) { out_bytes(signs[size_t(sign)].name.toUtf8() + ": " + words); };
    steps.problem = [&](int sign, const std::string& problem) {
        print_failure("schedule", QByteArray::fromStdString(problem));
        worse(sign, 1);
    };
    steps.planned = [&](int sign, const zelta::ApplyStep& step) {
        print_apply_step(step);
        // A step that can't be sent counts as a failure already when it is planned.
        if (step.need == zelta::ApplyNeed::CannotSend)
            worse(sign, 1);
    };
    steps.sent = [&](int sign, const zelta::ApplyStep& step, const zelta::ApplyEnd& end) {
        print_apply_end(step, end);
        // Results other than Busy and Failed pass 0, which keeps whatever the sign had before.
        worse(sign, end.result == zelta::ApplyResult::Busy ? kTempFail : end.result == zelta::ApplyResult::Failed ? 1 : 0);
    };
    warn_timer(zelta::clear_urgent(signs, core_options(o, *now), never, steps));
    int status = 0;
    // The same ranking across the signs: 0, 1 and 75 together give 75, while 0 and 1 give 1.
    for (const int s : of)
        status = status == kTempFail || s == kTempFail ? kTempFail : std::max(status, s);
    return status;
}

// Shows the messages in force at now, so --at can ask about another moment. It changes nothing and
// takes every sign in the book.
int cmd_list(const Options& o)
{
    if (!o.signs.isEmpty() || o.all_signs || !o.texts.isEmpty() || !o.for_time.isNull() || !o.until.isNull() || o.fit
        || o.as_is || o.refuse || o.system)
        return usage(QStringLiteral("list takes --json and --at"));
    if (!o.positional.isEmpty())
        return usage(QStringLiteral("unexpected argument '%1'").arg(o.positional.first()));
    const auto now = present(o);
    if (!now)
        return usage(QStringLiteral("--at takes \"YYYY-MM-DD HH:MM\""));
    const zelta::SignBook book = zelta::load_signs();
    QStringList json;
    bool any = false;
    for (const zelta::Sign& s : book.signs) {
        const auto m = zelta::urgent_in_force(s, *now);
        if (!m)
            continue;
        any = true;
        Playlist p;
        // A playlist that throws while being read costs only a warning: the sign is still listed
        // with its end, with whatever entries p holds.
        try {
            zelta::read_playlist_file(m->path, p);
        } catch (const zelta::Exception& e) {
            warn(QByteArray::fromStdString(e.message()));
        }
        QStringList texts;
        for (const TTextItem& item : p.entries())
            texts << zelta::decode_text(item.text);
        const QString until = zelta::local_time(zone(), m->until).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        if (o.json) {
            QString entry = QStringLiteral("{\"sign\": ");
            append_json_string(entry, s.name);
            entry += QStringLiteral(", \"until\": ");
            // Works on a copy, since replace changes the string in place. The blank between date
            // and time becomes "T", as in ISO 8601, and no zone offset is added: the time is
            // local.
            append_json_string(entry, QString(until).replace(QLatin1Char(' '), QLatin1Char('T')));
            entry += QStringLiteral(", \"texts\": [");
            for (int i = 0; i < texts.size(); ++i) {
                if (i)
                    entry += QStringLiteral(", ");
                append_json_string(entry, texts[i]);
            }
            json << entry + QStringLiteral("]}");
        } else {
            // One line for each sign, with the entries joined by " / ": a sign Door with two
            // entries reads "Door: until", the end, then "OPEN / SALE".
            out_bytes(terminal_text(s.name + QLatin1String(": until ") + until + QLatin1String(": ")
                                    + texts.join(QLatin1String(" / "))));
        }
    }
    // JSON is printed even when nothing is in force, as {"urgent": []}, so a reader always gets an
    // object. The single arg call replaces only the marker in the format, so a "%1" inside a
    // message's text stays as it is.
    if (o.json)
        out_bytes(QStringLiteral("{\"urgent\": [%1]}").arg(json.join(QLatin1String(",\n  "))).toUtf8());
    else if (!any)
        out_bytes("no urgent message in force");
    // Comes after the list, on stderr; any problem in the book makes the status 1 although the
    // list was printed.
    for (const std::string& problem : book.problems)
        warn(QByteArray::fromStdString(problem));
    return book.problems.empty() ? 0 : 1;
}

} // namespace

int cmd_urgent(const QStringList& args)
{
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(kUrgentHelp, stdout);
        return 0;
    }
    const std::optional<Options> o = parse(args);
    if (!o)
        return 2;
    try {
        if (o->action == QLatin1String("clear"))
            return cmd_clear(*o);
        if (o->action == QLatin1String("list"))
            return cmd_list(*o);
        // No action word means a new message, so a mistyped action also lands here and is taken as
        // a FILE.
        return cmd_start(*o);
    } catch (const zelta::Exception& e) {
        return failure(QByteArray::fromStdString(e.message()));
    }
}

} // namespace zeltactl
