#pragma once
// Named signs: a name a person chose ("Shop window") and the port the sign
// hangs on, a local one or a device server's network address. Kept in two
// record files (signs/recordfile.h) of "[sign]" records with the keys
// "name" and "port": the user's ($XDG_CONFIG_HOME/zelta-control/signs.ini)
// and the machine's (/etc/zelta-control/signs.ini), the user's winning
// where both name the same sign.
#include "model/errors.h"
#include "signs/recordfile.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace zelta {

enum class SignPlace { User, Machine };

struct Sign {
    QString name;
    QString port;
    SignPlace place = SignPlace::User;
};

// A sign that cannot be added, changed or removed: the message says why.
class ESignError : public Exception {
public:
    using Exception::Exception;
};

// The folder of the program's settings of that place:
// $XDG_CONFIG_HOME/zelta-control (~/.config/zelta-control when unset or
// not absolute), and /etc/zelta-control, which ZELTA_SYSTEM_CONFIG_DIR
// replaces (for tests and staged set-ups).
QByteArray config_folder(SignPlace place);
QByteArray signs_file_path(SignPlace place);

// Why a text cannot be a sign's name (empty when it can): empty or only
// blanks, blanks at its ends, control characters, not valid UTF-8, or
// longer than kMaxSignNameBytes.
inline constexpr int kMaxSignNameBytes = 200;
std::string sign_name_problem(const QByteArray& utf8);
std::string sign_name_problem(const QString& name);

// One signs file: its readable signs in file order, and what could not be
// read, each as "<path>, line N: <what>" (the other signs stay usable).
class SignsFile {
public:
    // Throws EFileReadError when the file exists but cannot be read.
    static SignsFile read(SignPlace place);
    static SignsFile read(const QByteArray& path, SignPlace place);

    const QByteArray& path() const { return path_; }
    SignPlace place() const { return place_; }
    const std::vector<Sign>& signs() const { return signs_; }
    const std::vector<std::string>& problems() const { return problems_; }
    const Sign* find(const QString& name) const;

    // Changes in memory; throw ESignError for a bad or taken name, a bad
    // port or a name not there.
    void add(const QString& name, const QString& port);
    void remove(const QString& name);
    // Renames and moves a sign at once (name may stay the same).
    void change(const QString& name, const QString& new_name, const QString& new_port);

    // Writes the file atomically. A file with problems is not written (the
    // lines that could not be read would be lost): ESignError names them.
    void write() const;

    // One edit of the place's file, whole: under its lock
    // (lock_record_file), the file read again, change applied to it, the
    // file written, the lock let go. Throws what those steps throw.
    static void edit(SignPlace place, const std::function<void(SignsFile&)>& change);

private:
    QByteArray path_;
    SignPlace place_ = SignPlace::User;
    RecordFileContent content_;
    std::vector<Sign> signs_;
    std::vector<std::size_t> record_of_; // content_.records index of each sign
    std::vector<std::string> problems_;
};

// Both files together: the user's signs in file order, then the machine's
// that the user's do not name; the problems of both (a file that cannot be read at all
// is one problem).
struct SignBook {
    std::vector<Sign> signs;
    std::vector<std::string> problems;
    const Sign* find(const QString& name) const;
};
SignBook load_signs();

// Whether two ports are one: the same device (a link such as a by-id name
// and the tty it points to count as the device), or the same host and
// port of a device server, whichever the protocol. Names are not looked up.
bool same_port(const QString& a, const QString& b);

// A warning when another of signs than the one named has the same port
// (empty when none does): two names for one line, of which only one can
// be sent to at a time.
std::string shared_port_warning(const std::vector<Sign>& signs, const QString& name, const QString& port);

} // namespace zelta
