#pragma once
// systemctl and loginctl stand-ins, written into a folder that goes first
// on PATH: a service manager that cannot be reached, or one that reports
// the schedule's units enabled and active, or enabled but inactive. Each
// call is appended to the file "calls" of the folder.
#include <QByteArray>
#include <QFile>
#include <QString>

enum class Manager { Unreachable, Active, Inactive };

inline bool write_manager_standins(const QString& folder, Manager manager, bool lingers = false)
{
    const QByteArray calls = (folder + QStringLiteral("/calls")).toUtf8();
    QByteArray systemctl = "#!/bin/sh\necho \"systemctl $*\" >> \"" + calls + "\"\n";
    if (manager == Manager::Unreachable) {
        systemctl += "echo 'Failed to connect to bus: No such file or directory' >&2\nexit 1\n";
    } else {
        const QByteArray active = manager == Manager::Active ? "active" : "inactive";
        systemctl += "case \"$*\" in *show*Id*)\n"
                     "  for u in timer path service; do\n"
                     "    s=" + active + "; [ $u = service ] && s=inactive\n"
                     "    printf 'Id=zelta-control-schedule.%s\\nUnitFileState=enabled\\nActiveState=%s\\n\\n' $u $s\n"
                     "  done;;\nesac\n";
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
