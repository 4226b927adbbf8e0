#pragma once
// systemctl and loginctl stand-ins, written into a folder that goes first
// on PATH: a service manager that cannot be reached, or one that reports
// our units enabled and active, or enabled but inactive (or restarting),
// or one that refuses to enable them, or one that hangs. Each call is
// appended to the file "calls" of the folder.
#include <QByteArray>
#include <QFile>
#include <QString>

// Restarting: the services wait to be started again after ending;
// Refuses: a manager that answers but refuses to enable anything;
// Hangs: each call waits until the file "answer" is in the folder (30 s at
// most), notes "answered" in "calls", and then answers as Active.
enum class Manager { Unreachable, Active, Inactive, Restarting, Refuses, Hangs };

inline bool write_manager_standins(const QString& folder, Manager manager, bool lingers = false)
{
    const QByteArray calls = (folder + QStringLiteral("/calls")).toUtf8();
    QByteArray systemctl = "#!/bin/sh\necho \"systemctl $*\" >> \"" + calls + "\"\n";
    if (manager == Manager::Hangs)
        systemctl += "i=0; while [ ! -e \"" + (folder + QStringLiteral("/answer")).toUtf8() + "\" ] && [ $i -lt 600 ]; do sleep 0.05; i=$((i+1)); done\n"
                     "echo answered >> \"" + calls + "\"\n";
    if (manager == Manager::Unreachable) {
        systemctl += "echo 'Failed to connect to bus: No such file or directory' >&2\nexit 1\n";
    } else {
        const QByteArray active = manager == Manager::Inactive     ? "inactive dead"
                                  : manager == Manager::Restarting ? "activating auto-restart"
                                                                   : "active running";
        // Each unit asked for; the schedule's oneshot service is inactive
        // between its runs.
        systemctl += "case \"$*\" in *show*Id*)\n"
                     "  for u in \"$@\"; do\n"
                     "    case $u in zelta-control-*) ;; *) continue;; esac\n"
                     "    set -- " + active + "; [ $u = zelta-control-schedule.service ] && set -- inactive dead\n"
                     "    printf 'Id=%s\\nUnitFileState=enabled\\nActiveState=%s\\nSubState=%s\\n\\n' $u $1 $2\n"
                     "  done;;\n";
        if (manager == Manager::Refuses)
            systemctl += "*enable*) echo 'Failed to enable unit: Access denied' >&2; exit 1;;\n";
        systemctl += "esac\n";
    }
    const QByteArray loginctl = "#!/bin/sh\necho \"loginctl $*\" >> \"" + calls + "\"\necho " + (lingers ? "yes" : "no") + "\n";
    for (const auto& [name, text] : {std::pair{"systemctl", systemctl}, std::pair{"loginctl", loginctl}}) {
        QFile f(folder + QLatin1Char('/') + QLatin1String(name));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
            return false;
        f.close();
        if (!f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return false;
    }
    return true;
}
