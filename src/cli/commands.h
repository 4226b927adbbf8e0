#pragma once
// The commands of zeltactl. Each takes the arguments after its name and
// returns the exit status: 0 success, 1 failure, 2 usage error (check: 3
// when it has findings).
#include <QStringList>

namespace zeltactl {

int cmd_show(const QStringList& args);
int cmd_save(const QStringList& args);
int cmd_encode(const QStringList& args);
int cmd_send(const QStringList& args);
int cmd_ports(const QStringList& args);
int cmd_check(const QStringList& args);
int cmd_fit(const QStringList& args);
int cmd_sign(const QStringList& args);
int cmd_schedule(const QStringList& args);
int cmd_urgent(const QStringList& args);
int cmd_mqtt(const QStringList& args);

} // namespace zeltactl
