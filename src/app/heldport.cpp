/*
 * Tells which signs sit behind the port the window has open, and lends that port out around a
 * send. Nothing here remembers the loan, so the caller keeps let_go_for's result and calls
 * take_back only after true.
 */
#include "app/heldport.h"

#include "app/form1.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

namespace zelta {

QString window_port(const TForm1& form)
{
    return form.cport.Connected() ? form.cport.Port() : QString();
}

bool window_holds(const QString& window_port, const QString& sign_port)
{
    // Without the empty check, a window holding nothing could match a sign whose port is blank.
    return !window_port.trimmed().isEmpty() && same_port(window_port.trimmed(), sign_port.trimmed());
}

QStringList held_port_notes(const std::vector<Sign>& signs, const QString& window_port)
{
    QStringList notes;
    for (const Sign& s : signs)
        if (window_holds(window_port, s.port))
            notes << QCoreApplication::translate("zelta::HeldPort", "scheduled sends to %1 wait while this window holds %2 (untick Connected)")
                         .arg(s.name, window_port);
    return notes;
}

bool let_go_for(TForm1& form, const QStringList& sign_ports)
{
    const QString held = window_port(form);
    // A running send owns cport, so closing it now would break that send.
    const bool let_go = !form.sending()
        && std::any_of(sign_ports.begin(), sign_ports.end(), [&](const QString& p) { return window_holds(held, p); });
    if (let_go)
        form.cport.Close();
    return let_go;
}

void take_back(TForm1& form)
{
    try {
        form.cport.Open();
    } catch (const Exception&) {
        // Connected unticks itself; the next Send tells why.
    }
    // Reached whether Open succeeded or threw, so both outcomes get the idle update.
    form.eventsIdle();
}

QString zeltactl_program()
{
    const QString beside = QCoreApplication::applicationDirPath() + QLatin1String("/zeltactl");
    if (QFileInfo(beside).isExecutable())
        return beside;
    return QStandardPaths::findExecutable(QStringLiteral("zeltactl"));
}

} // namespace zelta
