#pragma once
// Arguments and output of zeltactl. Arguments are bytes: a file name that
// is no valid UTF-8 still names its file, so every argument is kept as
// text that gives its exact bytes back.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>

namespace zeltactl {

// An argument as text: its UTF-8 decoded, and each byte that is no part of
// valid UTF-8 kept as the code point U+DC00 + its value (a lone surrogate,
// which valid UTF-8 never gives).
QString argument_text(const QByteArray& arg);
// The exact bytes of an argument_text (UTF-8 for any other text).
QByteArray argument_bytes(const QString& text);

// What may go to a terminal or a log of a name or a text that came from
// outside (a file, a path, a system): valid UTF-8 as it is, but C0
// controls, DEL, C1 controls and bytes that are no part of valid UTF-8 as
// \xNN (each byte of a C1 character), so that nothing printed can move
// the cursor, set the title or overwrite a line. The QString form takes
// argument_bytes() first.
QByteArray terminal_text(const QByteArray& bytes);
QByteArray terminal_text(const QString& text);
// The same for lines of output: their line breaks stay.
QByteArray terminal_lines(const QString& text);

// "zeltactl: <command>: <message>" on standard error, one line: a line
// break in the message (the reason of a failed save) becomes ": ".
// Without a command, "zeltactl: <message>". The message goes through
// terminal_text().
void print_failure(const char* command, const QByteArray& message);
void print_failure(const char* command, const QString& message);

// Standard output at the end of a command that gave status: when it could
// not all be written, "cannot write to standard output: <reason>" and 1
// unless status already reports a failure (1) or a usage error (2);
// otherwise status.
int finish_output(const char* command, int status);

// A command's options: "--name VALUE" or "--name=VALUE" for a valued
// option (into one string, or added to a list), "--name" for a flag; "--"
// ends the options; "-" and anything else not starting with "-" is
// positional. A valued option marked once may be given only once, and an
// empty value given to it counts as given.
struct ValueOption {
    const char* name;
    QString* one = nullptr;
    QStringList* many = nullptr;
    bool once = false;
};
struct FlagOption {
    const char* name;
    bool* target;
};
// Reads args from index first; false after telling `problem` what is wrong
// (a value missing or given twice, an unknown option).
bool read_options(const QStringList& args, int first, std::initializer_list<ValueOption> valued,
                  std::initializer_list<FlagOption> flags, QStringList& positional,
                  const std::function<void(const QString&)>& problem);

} // namespace zeltactl
