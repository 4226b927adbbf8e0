#pragma once
// The window program's command line: zelta-control [--port PORT] [FILE].
#include <QByteArray>
#include <QString>

#include <optional>

namespace zelta {

struct CommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    // The file to open at start, its bytes exactly as given.
    std::optional<QByteArray> file;
    // The port to start on; empty for the window's own default.
    QString port;
    // What is wrong, for a usage error.
    QString problem;
    // The usage error is an option this program does not know but Qt may:
    // before Qt has taken its own options out of argv, it may be one of those.
    bool unknown_option = false;
};

// Reads argv[1..argc-1]. "--" ends the options; "-" is a file name.
CommandLine parse_command_line(int argc, const char* const* argv);

// Answers what is not Run: usage on standard output (exit 0), the version
// (exit 0), or the problem and the usage on standard error (exit 2). When
// standard output cannot be written: the reason on standard error, exit 1.
int answer_command_line(const CommandLine& line);

} // namespace zelta
