#include "cli/commands.h"

#include <cstdio>

namespace zeltactl {

int cmd_show(const QStringList&) { std::fputs("zeltactl: show: not built yet\n", stderr); return 1; }
int cmd_save(const QStringList&) { std::fputs("zeltactl: save: not built yet\n", stderr); return 1; }

} // namespace zeltactl
