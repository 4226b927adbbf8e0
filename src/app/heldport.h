#pragma once
// The window's own hold on a sign's port: while Connected holds it, every
// other sender to that sign (the schedule, zeltactl, a Test) finds it busy,
// and the window says so rather than leaving them to fail without a word.
#include "signs/signs.h"

#include <QString>
#include <QStringList>

#include <vector>

class TForm1;

namespace zelta {

// The port the window holds open (Connected), or empty.
QString window_port(const TForm1& form);

// Whether a sign on sign_port is behind the port the window holds
// (window_port; empty when the window holds none), by same_port: a link
// and its device are one, a device server's address its host and port.
bool window_holds(const QString& window_port, const QString& sign_port);

// "scheduled sends to SIGN wait while this window holds PORT (untick
// Connected)", one for each of the signs on the window's port.
QStringList held_port_notes(const std::vector<Sign>& signs, const QString& window_port);

// A send of the window's own to a sign behind the port it holds would find
// the sign busy: the window lets go of the port for it (unless it is
// sending itself) and takes it back after. True when it let go.
bool let_go_for(TForm1& form, const QStringList& sign_ports);
void take_back(TForm1& form);

// The zeltactl that the schedule's service runs, written into its units
// when an urgent message starts or ends: the one beside this program, else
// the first on PATH; empty when there is none.
QString zeltactl_program();

} // namespace zelta
