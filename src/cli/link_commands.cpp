#include "cli/commands.h"

#include <cstdio>

namespace zeltactl {

int cmd_encode(const QStringList&) { std::fputs("zeltactl: encode: not built yet\n", stderr); return 1; }
int cmd_send(const QStringList&) { std::fputs("zeltactl: send: not built yet\n", stderr); return 1; }
int cmd_ports(const QStringList&) { std::fputs("zeltactl: ports: not built yet\n", stderr); return 1; }

} // namespace zeltactl
