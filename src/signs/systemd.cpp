#include "signs/systemd.h"

#include "files/fileio.h"
#include "model/errors.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelta {

namespace {

// A word of a command line in double quotes: C escapes for the quote and
// the backslash, "%" doubled for specifiers. "$" is left as it is: the
// line starts with ":", which turns variable substitution off.
QByteArray quoted_word(const QByteArray& text)
{
    QByteArray out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        if (c == '%')
            out += '%';
        out += c;
    }
    return out + '"';
}

// Why text cannot stand in a unit's line: a control character or a byte
// that is no UTF-8 (null when it can); what names it.
const char* unit_text_problem(const QByteArray& text, QByteArray& what)
{
    const char* why = nullptr;
    for (qsizetype i = 0; !why && i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\n' || c == '\r')
            why = QT_TRANSLATE_NOOP("zelta::Schedule", "%1 cannot be named in a systemd unit: it holds a line break");
        else if (c == '\t')
            why = QT_TRANSLATE_NOOP("zelta::Schedule", "%1 cannot be named in a systemd unit: it holds a tab");
        else if (c < 0x20 || c == 0x7F)
            why = QT_TRANSLATE_NOOP("zelta::Schedule", "%1 cannot be named in a systemd unit: it holds the control character %2");
        if (why)
            what = "0x" + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
    }
    if (!why) {
        // A unit is UTF-8 text: name the first byte that starts no character.
        for (qsizetype at = 0; !why && at < text.size();) {
            qsizetype len = 1;
            while (len <= 4 && QString::fromUtf8(text.mid(at, len)).toUtf8() != text.mid(at, len))
                ++len;
            if (len > 4) {
                what = "0x" + QByteArray::number(static_cast<unsigned char>(text[at]), 16).toUpper();
                why = QT_TRANSLATE_NOOP("zelta::Schedule", "%1 cannot be named in a systemd unit: it holds the byte %2, which is no UTF-8");
            }
            at += len;
        }
    }
    return why;
}

QStringList manager_args(bool system, QStringList args)
{
    if (!system)
        args.prepend(QStringLiteral("--user"));
    return args;
}

ToolRun run_tool(const QString& program, const QStringList& args)
{
    ToolRun r;
    QProcess p;
    p.start(program, args);
    r.started = p.waitForStarted(10000);
    if (r.started)
        p.waitForFinished(120000);
    r.out = p.readAllStandardOutput();
    r.ok = r.started && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    r.said = r.started ? QString::fromLocal8Bit(p.readAllStandardError().trimmed()) : p.errorString();
    return r;
}

} // namespace

QByteArray unit_folder(bool system)
{
    if (system)
        return "/etc/systemd/system";
    QByteArray base = qgetenv("XDG_CONFIG_HOME");
    if (!base.startsWith('/'))
        base = QFile::encodeName(QDir::homePath()) + "/.config";
    return base + "/systemd/user";
}

std::string unit_path_problem(const QByteArray& path)
{
    QByteArray what;
    const char* why = nullptr;
    if (!path.startsWith('/'))
        why = QT_TRANSLATE_NOOP("zelta::Schedule", "%1 cannot be named in a systemd unit: it is not an absolute path");
    if (!why)
        why = unit_text_problem(path, what);
    // systemd strips blanks at a line's end and takes a backslash there as
    // the line going on.
    if (!why && path.endsWith(' '))
        why = QT_TRANSLATE_NOOP("zelta::Schedule", "%1 cannot be named in a systemd unit: it ends in a blank");
    if (!why && path.endsWith('\\'))
        why = QT_TRANSLATE_NOOP("zelta::Schedule", "%1 cannot be named in a systemd unit: it ends in a backslash");
    if (!why)
        return {};
    return message_text("zelta::Schedule", why, {path.toStdString(), what.toStdString()});
}

std::optional<QByteArray> unit_path(const QByteArray& path)
{
    if (!unit_path_problem(path).empty())
        return std::nullopt;
    QByteArray out = path;
    out.replace('%', "%%");
    return out;
}

// systemd takes the executable literally (no "$" substitution) but
// refuses one with a quote or a backslash in it ("special characters");
// such a program is started through sh, its path an argument, where C
// escapes hold any character.
QByteArray unit_exec_start(const QByteArray& program, const QByteArray& arguments)
{
    if (const std::string why = unit_path_problem(program); !why.empty())
        throw Exception(why);
    if (!program.contains('\'') && !program.contains('"') && !program.contains('\\')) {
        QByteArray p = program;
        return '"' + p.replace('%', "%%") + "\" " + arguments;
    }
    return ":/bin/sh -c 'exec \"$0\" " + arguments + "' " + quoted_word(program);
}

UnitEnvironment service_environment(bool system)
{
    UnitEnvironment environment;
    const QByteArray home = qgetenv("HOME");
    const struct {
        const char* variable;
        QByteArray fallback;
        bool user_only;
    } folders[] = {{"XDG_CONFIG_HOME", home + "/.config", true},
                   {"XDG_STATE_HOME", home + "/.local/state", true},
                   {"ZELTA_SYSTEM_CONFIG_DIR", "/etc/zelta-control", false}};
    for (const auto& f : folders) {
        const QByteArray value = qgetenv(f.variable);
        if (value.startsWith('/') && value != f.fallback && !(system && f.user_only))
            environment.emplace_back(f.variable, value);
    }
    if (const QByteArray tz = qgetenv("TZ"); !tz.isEmpty())
        environment.emplace_back("TZ", tz);
    return environment;
}

QByteArray service_environment_lines(bool system, const UnitEnvironment& environment)
{
    QByteArray lines;
    if (system)
        lines += "StateDirectory=zelta-control\nEnvironment=XDG_STATE_HOME=/var/lib\n";
    for (const auto& [variable, value] : environment) {
        const QByteArray assignment = variable + '=' + value;
        QByteArray what;
        if (const char* why = unit_text_problem(assignment, what))
            throw Exception(message_text("zelta::Schedule", why, {assignment.toStdString(), what.toStdString()}));
        lines += "Environment=" + quoted_word(assignment) + '\n';
    }
    return lines;
}

ToolRun systemctl(bool system, const QStringList& args)
{
    return run_tool(QStringLiteral("systemctl"), manager_args(system, args));
}

std::string manager_silence(bool system, const ToolRun* tried)
{
    const ToolRun probe = tried ? *tried : systemctl(system, {QStringLiteral("show"), QStringLiteral("--property=Version")});
    if (!probe.started)
        return message_text("zelta::Schedule", QT_TRANSLATE_NOOP("zelta::Schedule", "systemctl cannot be run here: running unattended needs systemd"));
    if (probe.ok)
        return {};
    if (system)
        return message_text("zelta::Schedule", QT_TRANSLATE_NOOP("zelta::Schedule", "The system's service manager does not answer: systemd is not running here"));
    return message_text("zelta::Schedule",
                        QT_TRANSLATE_NOOP("zelta::Schedule", "No service manager answers for this user: systemd is not running here, "
                                                             "or there is no user session (as root: loginctl enable-linger %1)"),
                        {unattended_user().toStdString()});
}

void manager_step(bool system, const QStringList& args, const char* context, const char* refused)
{
    const ToolRun r = systemctl(system, args);
    if (r.ok)
        return;
    if (const std::string silence = manager_silence(system); !silence.empty())
        throw Exception(silence);
    throw Exception(message_text(context, refused, {args.join(QLatin1Char(' ')).toStdString(), r.said.toStdString()}));
}

std::vector<QByteArray> write_unit_files(bool system, const std::vector<UnitFile>& units)
{
    const QByteArray folder = unit_folder(system);
    std::vector<QByteArray> written;
    for (const UnitFile& u : units) {
        const QByteArray path = folder + '/' + u.name;
        for (qsizetype at = 1; at < path.size(); ++at)
            if (path[at] == '/')
                (void)::mkdir(path.left(at).constData(), 0755);
        write_file_safely(path, [&](const ChunkSink& sink) { sink(std::string_view(u.text.constData(), size_t(u.text.size()))); });
        written.push_back(path);
    }
    return written;
}

std::vector<QByteArray> remove_unit_files(bool system, const std::vector<QByteArray>& names)
{
    std::vector<QByteArray> removed;
    for (const QByteArray& name : names) {
        const QByteArray path = unit_folder(system) + '/' + name;
        if (::unlink(path.constData()) == 0)
            removed.push_back(path);
        else if (errno != ENOENT)
            throw Exception(message_text("zelta::Schedule", QT_TRANSLATE_NOOP("zelta::Schedule", "Unable to remove %1: %2"),
                                         {path.toStdString(), std::strerror(errno)}));
    }
    return removed;
}

QString unattended_user()
{
    const QByteArray user = qgetenv("USER");
    if (!user.isEmpty())
        return QString::fromLocal8Bit(user);
    // A service or su without a login sets no USER: the account's name.
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_name && *pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QString::number(::getuid());
}

bool user_lingers()
{
    const ToolRun r = run_tool(QStringLiteral("loginctl"), {QStringLiteral("show-user"), unattended_user(),
                                                             QStringLiteral("--property=Linger"), QStringLiteral("--value")});
    return r.ok && r.out.trimmed() == "yes";
}

bool UnitState::enabled_now() const
{
    return enabled == QLatin1String("enabled") || enabled == QLatin1String("enabled-runtime");
}

ServiceState read_service_state(bool system, const std::vector<QByteArray>& unit_names)
{
    ServiceState state;
    state.system = system;
    QStringList args{QStringLiteral("show"), QStringLiteral("--property=Id,UnitFileState,ActiveState,SubState")};
    const QByteArray folder = unit_folder(system);
    for (const QByteArray& name : unit_names) {
        UnitState u;
        u.unit = QString::fromLatin1(name);
        u.written = QFile::exists(QFile::decodeName(folder + '/' + name));
        args << u.unit;
        state.units.push_back(u);
    }
    const ToolRun r = systemctl(system, args);
    state.no_manager = manager_silence(system, &r);
    state.manager = state.no_manager.empty();
    if (state.manager) {
        // Blocks of Key=value lines, one per unit, each with its Id.
        UnitState* at = nullptr;
        for (const QByteArray& line : r.out.split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq < 0)
                continue;
            const QByteArray key = line.left(eq);
            const QString value = QString::fromLocal8Bit(line.mid(eq + 1).trimmed());
            if (key == "Id") {
                at = nullptr;
                for (UnitState& u : state.units)
                    if (u.unit == value)
                        at = &u;
            } else if (at && key == "UnitFileState") {
                at->enabled = value;
            } else if (at && key == "ActiveState") {
                at->active = value;
            } else if (at && key == "SubState") {
                at->sub = value;
            }
        }
    }
    state.lingers = system || !state.manager || user_lingers();
    return state;
}

} // namespace zelta
