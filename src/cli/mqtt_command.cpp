// zeltactl mqtt: the MQTT bridge in the foreground, and its settings.
#include "cli/args.h"
#include "cli/commands.h"
#include "signs/mqttbridge.h"
#include "signs/mqttsettings.h"

#include <csignal>
#include <cstdio>
#include <malloc.h>

namespace zeltactl {

namespace {

const char kMqttHelp[] =
    "Usage: zeltactl mqtt [OPTIONS] [--fit | --refuse | --as-is]\n"
    "       zeltactl mqtt configure [--system] --broker URL [OPTIONS]\n"
    "       zeltactl mqtt install [--system] [--dry-run]\n"
    "       zeltactl mqtt uninstall [--system]\n"
    "       zeltactl mqtt status [--system]\n"
    "\n"
    "Runs the bridge between an MQTT broker and the signs in the foreground\n"
    "(its log on standard error), or keeps its settings in mqtt.ini beside\n"
    "signs.ini. Options given to 'zeltactl mqtt' replace the file's for the run.\n"
    "install writes zelta-control-mqtt.service for your systemd user manager\n"
    "(--system: the system's, for the machine's signs and mqtt.ini), enables\n"
    "and starts it; it refuses, writing nothing, when mqtt.ini is missing or\n"
    "cannot be used. --dry-run prints the unit after a line '# PATH'.\n"
    "status asks the service manager whether the bridge runs; it exits with 3\n"
    "when it does not, 1 when its settings cannot be read.\n"
    "\n"
    "Options:\n"
    "  --system              the machine's settings (/etc/zelta-control/mqtt.ini)\n"
    "                        instead of the user's, and the system's manager\n"
    "  --broker URL          mqtt://HOST[:PORT] (1883) or mqtts://HOST[:PORT]\n"
    "                        (8883, TLS; the broker's certificate is checked)\n"
    "  --user NAME           the user name at the broker\n"
    "  --password-file FILE  the password: the first line of a file that is\n"
    "                        yours and that nobody else can read (chmod 600)\n"
    "  --ca-file FILE        the authority of the broker's certificate (the\n"
    "                        system's authorities otherwise)\n"
    "  --prefix P            the topics' prefix (zelta)\n"
    "  --discovery-prefix P  Home Assistant's discovery prefix (homeassistant)\n"
    "  --client-id ID        the client id at the broker (default: one of this\n"
    "                        host, user or --system, and prefix; the broker\n"
    "                        keeps the bridge's session under it)\n"
    "  --fit                 fit texts to the display (the default)\n"
    "  --refuse              refuse texts that would break the programme\n"
    "  --as-is               send texts as they come\n"
    "  -h, --help            show this help\n"
    "\n"
    "Topics, for each sign's id (zeltactl sign list --json) or all:\n"
    "  P/ID/text/set       a text, each line an entry\n"
    "  P/ID/playlist/set   a playlist as 'zeltactl show --json' prints it\n"
    "  P/ID/resend         the due playlist now, as 'schedule apply --force'\n"
    "  P/ID/urgent/set     {\"text\": T | \"texts\": [...], \"for\": \"30m\" | \"until\": \"14:00\"}\n"
    "  P/ID/urgent/clear   ends the urgent message\n"
    "  P/ID/state          what the sign shows and how the last send ended\n"
    "  P/ID/text           the first text the sign shows\n"
    "  P/bridge/available  online, or offline when the bridge is gone\n"
    "and Home Assistant's discovery of each sign under the discovery prefix.\n";

// Returns the status for a usage error, so that a check can end with "return usage(...)".
int usage(const QString& problem)
{
    std::fprintf(stderr, "zeltactl: mqtt: %s\nTry 'zeltactl mqtt --help'.\n", argument_bytes(problem).constData());
    return 2;
}

// Written by the signal handler and polled by the running bridge. volatile sig_atomic_t is a type
// that a handler may set; the handler does nothing more, since printing or allocating is not
// allowed there.
volatile std::sig_atomic_t g_stopping = 0;
void on_signal(int) { g_stopping = 1; }

// Handed to the bridge as its log. Each line goes out at once, so that a service manager or a
// terminal shows it as it happens.
void log_line(const std::string& line)
{
    const QByteArray text = terminal_text(QByteArray::fromStdString(line));
    std::fprintf(stderr, "zeltactl: mqtt: %s\n", text.constData());
    std::fflush(stderr);
}

} // namespace

int cmd_mqtt(const QStringList& args)
{
    // Looked for among all the arguments before anything else, so it wins wherever it stands, even
    // in the place of an option's value.
    if (args.contains(QLatin1String("--help")) || args.contains(QLatin1String("-h"))) {
        std::fputs(kMqttHelp, stdout);
        return 0;
    }
    // These words count as the first argument only. The list is passed on with the word still in
    // it, so cmd_mqtt_service() can tell the three apart.
    for (const char* service : {"install", "uninstall", "status"})
        if (!args.isEmpty() && args.first() == QLatin1String(service))
            return cmd_mqtt_service(args);
    const bool configure = !args.isEmpty() && args.first() == QLatin1String("configure");
    // What the command line gave. An empty optional means that the option was absent and the
    // setting stays as it is; an empty string that was given does replace it.
    struct Given {
        std::optional<QString> broker, user, prefix, discovery, client_id;
        std::optional<QByteArray> password_file, ca_file;
    } g;
    bool system = false;
    zelta::BridgeFit fit = zelta::BridgeFit::Fit;
    int fit_choices = 0;
    // Starts after the word configure when there is one.
    for (int i = configure ? 1 : 0; i < args.size(); ++i) {
        const QString& a = args[i];
        // Takes the next argument, whatever it looks like, and moves i past it; false when there
        // is none. `a` still refers to the option itself, so the message below names the right
        // one. The form --broker=URL is not known here and ends as an unknown option.
        const auto value = [&](std::optional<QString>& into) {
            if (i + 1 >= args.size())
                return false;
            into = args[++i];
            return true;
        };
        // For paths, which are kept as bytes, so that a file name reaches the system as it was
        // given.
        const auto bytes = [&](std::optional<QByteArray>& into) {
            std::optional<QString> v;
            if (!value(v))
                return false;
            into = argument_bytes(*v);
            return true;
        };
        bool ok = true;
        if (a == QLatin1String("--system"))
            system = true;
        else if (a == QLatin1String("--broker"))
            ok = value(g.broker);
        else if (a == QLatin1String("--user"))
            ok = value(g.user);
        else if (a == QLatin1String("--password-file"))
            ok = bytes(g.password_file);
        else if (a == QLatin1String("--ca-file"))
            ok = bytes(g.ca_file);
        else if (a == QLatin1String("--prefix"))
            ok = value(g.prefix);
        else if (a == QLatin1String("--discovery-prefix"))
            ok = value(g.discovery);
        else if (a == QLatin1String("--client-id"))
            ok = value(g.client_id);
        else if (a == QLatin1String("--password") || a.startsWith(QLatin1String("--password=")))
            return usage(QStringLiteral("a password is not taken on the command line, where other users can read it: "
                                        "put it in a file only you can read and give --password-file FILE"));
        else if (!configure && (a == QLatin1String("--fit") || a == QLatin1String("--refuse") || a == QLatin1String("--as-is"))) {
            // Counts every occurrence, so --fit given twice is refused as well as --fit with
            // --refuse. After configure these three are unknown options, as the choice belongs to
            // a run and is not among the settings written.
            ++fit_choices;
            fit = a == QLatin1String("--fit") ? zelta::BridgeFit::Fit
                  : a == QLatin1String("--refuse") ? zelta::BridgeFit::Refuse
                                                   : zelta::BridgeFit::AsIs;
        } else if (a.startsWith(QLatin1Char('-')))
            return usage(QStringLiteral("unknown option '%1'").arg(a));
        else
            return usage(QStringLiteral("unexpected argument '%1'").arg(a));
        if (!ok)
            return usage(QStringLiteral("option %1 needs a value").arg(a));
    }
    if (fit_choices > 1)
        return usage(QStringLiteral("give one of --fit, --refuse and --as-is"));
    // configure does not read the existing file, so there is no earlier broker to fall back on.
    if (configure && !g.broker)
        return usage(QStringLiteral("--broker URL is required"));

    const zelta::SignPlace place = system ? zelta::SignPlace::Machine : zelta::SignPlace::User;
    try {
        // configure starts from the defaults, so an option left out goes back to its default
        // instead of keeping the file's value. A run starts from the file, and the options replace
        // single values of it for this run.
        zelta::MqttSettings s = configure ? zelta::MqttSettings{} : zelta::read_mqtt_settings(place);
        if (g.broker)
            s.broker = *g.broker;
        if (g.user)
            s.user = *g.user;
        if (g.password_file)
            s.password_file = *g.password_file;
        if (g.ca_file)
            s.ca_file = *g.ca_file;
        if (g.prefix)
            s.prefix = *g.prefix;
        if (g.discovery)
            s.discovery_prefix = *g.discovery;
        if (g.client_id)
            s.client_id = *g.client_id;
        // Checks the settings after file and options are put together, since the two may not fit
        // each other, and before anything is written or connected. A setting it rejects with an
        // exception ends in the handler below, with mqtt.ini unchanged.
        zelta::check_mqtt_settings(s);
        std::string password;
        // configure does not use the password, but reads it all the same before writing, so a
        // password file that cannot be used is reported now and not at the first run.
        if (!s.password_file.isEmpty())
            password = zelta::read_password_file(s.password_file);
        if (configure) {
            zelta::write_mqtt_settings(place, s);
            // The path of the file just written, on standard output for scripts to take up.
            std::printf("%s\n", terminal_text(zelta::mqtt_settings_path(place)).constData());
            return 0;
        }

        // Set up just before the run: until here a signal ends the command in the usual way. With
        // SA_RESTART an interrupted system call may go on by itself, so the stop is noticed by
        // polling g_stopping and not by a failed call.
        struct sigaction action {};
        action.sa_handler = on_signal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
        // Without this, writing to a connection that the other end has closed would end the whole
        // process. Ignored, the write fails with EPIPE instead and can be handled as an error.
        std::signal(SIGPIPE, SIG_IGN);
        // A bridge that runs for months has a thread a sign: with an arena of
        // its own for each, the C library's heap kept growing for the first
        // tens of thousands of messages (1.5 MiB over 100,000 to 64 signs)
        // before it settled; two arenas settle within the first thousands.
        mallopt(M_ARENA_MAX, 2);

        // Made after the arena limit is set, so that the limit already holds for the threads it
        // starts. The settings are passed with the password beside them, as the settings
        // themselves name just its file.
        zelta::MqttBridge bridge({s, password, fit, log_line, ZELTA_VERSION, place});
        // Blocks until the bridge ends. The function passed in is how a signal reaches it: it
        // turns true once on_signal() has run.
        const int status = bridge.run([] { return g_stopping != 0; });
        // The bridge's status becomes the exit status, and its error text is printed when that is
        // not 0.
        if (status != 0)
            print_failure("mqtt", QByteArray::fromStdString(bridge.error()));
        return status;
    } catch (const zelta::Exception& e) {
        // Settings that cannot be read, checked or written end here, as does an exception of this
        // type from the bridge.
        print_failure("mqtt", QByteArray::fromStdString(e.message()));
        return 1;
    }
}

} // namespace zeltactl
