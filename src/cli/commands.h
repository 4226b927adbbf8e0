#pragma once
// The commands of zeltactl. Each takes the arguments after its name and
// returns the exit status: 0 success, 1 failure, 2 usage error (check: 3
// when it has findings).
#include "signs/apply.h"

#include <QStringList>

#include <vector>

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
// mqtt install|uninstall|status: args from the action on.
int cmd_mqtt_service(const QStringList& args);

// Sends the chosen signs (indices in book) what is due, as schedule apply
// does, printing a line for each; 0, 1 when one failed, 75 when one was busy.
int apply_and_print(const zelta::ScheduleBook& book, const std::vector<int>& which, const zelta::ApplyOptions& options);
// Its lines: a step of the plan (the guard's rows and the findings on
// standard error), and a send's end, each naming its sign.
void print_apply_step(const zelta::ApplyStep& step);
void print_apply_end(const zelta::ApplyStep& step, const zelta::ApplyEnd& end);

} // namespace zeltactl
