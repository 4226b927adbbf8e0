/*
 * Reads, checks and edits the lists of named signs, and tells when two signs hang on one port.
 * Reading a file sorts its records into usable signs and problems, and record_of_ ties each sign
 * to its record, so that edits change both together. A file with problems can still be read and
 * used, but write refuses it. SignsFile::edit is the way to change a file on disk, since it holds
 * the lock from reading to writing; load_signs merges the user's and the machine's files without
 * locking.
 */
#include "signs/signs.h"

#include "files/fileio.h"
#include "files/inilines.h"
#include "link/comport.h"
#include "link/portaddress.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdlib>
#include <sys/stat.h>

namespace zelta {
namespace {

constexpr std::string_view kKind = "sign";
constexpr std::string_view kNameKey = "name";
constexpr std::string_view kPortKey = "port";

std::string text(const char* source, std::initializer_list<std::string_view> args = {})
{
    return message_text("zelta::Signs", source, args);
}

// Decoding puts replacement characters in place of malformed bytes, so encoding the result again
// no longer gives the same bytes.
bool valid_utf8(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

std::string quoted(const QString& name) { return "\"" + name.toStdString() + "\""; }

} // namespace

QByteArray config_folder(SignPlace place)
{
    if (place == SignPlace::Machine) {
        const QByteArray dir = qgetenv("ZELTA_SYSTEM_CONFIG_DIR");
        return dir.startsWith('/') ? dir : QByteArray("/etc/zelta-control");
    }
    // A relative or unset XDG_CONFIG_HOME is passed over in favour of .config in HOME.
    QByteArray base = qgetenv("XDG_CONFIG_HOME");
    if (!base.startsWith('/'))
        base = qgetenv("HOME") + "/.config";
    return base + "/zelta-control";
}

QByteArray signs_file_path(SignPlace place) { return config_folder(place) + "/signs.ini"; }

// Gives the first problem found, so the order of the checks decides which message a name with
// several faults gets.
std::string sign_name_problem(const QByteArray& utf8)
{
    // This also makes sure that front() and back() below have a byte to look at.
    if (utf8.trimmed().isEmpty())
        return text(QT_TRANSLATE_NOOP("zelta::Signs", "a sign needs a name"));
    // Counted in bytes, not letters: 100 letters of two bytes each just fit, 101 do not.
    if (utf8.size() > kMaxSignNameBytes)
        return text(QT_TRANSLATE_NOOP("zelta::Signs", "a sign's name is at most %1 bytes long"),
                    {std::to_string(kMaxSignNameBytes)});
    // The bytes are taken as unsigned, since in a signed char the bytes of a letter such as "á"
    // would be negative and count as control characters.
    for (unsigned char c : utf8)
        if (c < 0x20 || c == 0x7F)
            return text(QT_TRANSLATE_NOOP("zelta::Signs", "a sign's name cannot hold control characters"));
    if (!valid_utf8(utf8))
        return text(QT_TRANSLATE_NOOP("zelta::Signs", "a sign's name must be valid UTF-8 text"));
    if (utf8.front() == ' ' || utf8.back() == ' ')
        return text(QT_TRANSLATE_NOOP("zelta::Signs", "a sign's name cannot begin or end with a blank"));
    return {};
}

// Surrogates are checked before the conversion, because toUtf8 puts a replacement in place of a
// lone one and the byte check would then accept the name.
std::string sign_name_problem(const QString& name)
{
    // A lone surrogate stands for a byte that was no UTF-8 (a command line's).
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i].isHighSurrogate() && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (name[i].isSurrogate())
            return text(QT_TRANSLATE_NOOP("zelta::Signs", "a sign's name must be valid UTF-8 text"));
    }
    return sign_name_problem(name.toUtf8());
}

SignsFile SignsFile::read(SignPlace place) { return read(signs_file_path(place), place); }

SignsFile SignsFile::read(const QByteArray& path, SignPlace place)
{
    SignsFile f;
    f.path_ = path;
    f.place_ = place;
    if (std::optional<RecordFileContent> content = read_record_file(path))
        f.content_ = std::move(*content);
    else // a new file says what it holds to whoever opens it
        f.content_.head = {"; The signs of ZELTA Control: a [sign] record for each, with its name and port."};
    const std::string where = path.toStdString();
    // Records a problem and lets reading go on, so one bad record does not cost the others.
    auto problem = [&](int line, const std::string& what) {
        f.problems_.push_back(text(QT_TRANSLATE_NOOP("zelta::Signs", "%1, line %2: %3"),
                                   {where, std::to_string(line), what}));
    };
    for (const RecordProblem& p : f.content_.problems)
        problem(p.line, p.text);
    // A record that fails a check stays in content_ but gets no entry in signs_, so the two lists
    // can number differently: with a bad record 0 and a good record 1, the sign 0 has
    // record_of_[0] = 1.
    for (std::size_t i = 0; i < f.content_.records.size(); ++i) {
        const Record& r = f.content_.records[i];
        if (!ini::iequals(r.kind, kKind)) {
            problem(r.line, text(QT_TRANSLATE_NOOP("zelta::Signs", "[%1] is no [sign]"), {r.kind}));
            continue;
        }
        const RecordField* name = r.field(kNameKey);
        const RecordField* port = r.field(kPortKey);
        if (!name) {
            problem(r.line, text(QT_TRANSLATE_NOOP("zelta::Signs", "a sign without a name")));
            continue;
        }
        const QByteArray name_bytes = QByteArray::fromStdString(name->value);
        if (const std::string why = sign_name_problem(name_bytes); !why.empty()) {
            problem(name->line, why);
            continue;
        }
        const QString sign_name = QString::fromUtf8(name_bytes);
        if (!port) {
            problem(r.line, text(QT_TRANSLATE_NOOP("zelta::Signs", "the sign %1 has no port"), {quoted(sign_name)}));
            continue;
        }
        if (const std::string why = port_name_problem(port->value); !why.empty()) {
            problem(port->line, text(QT_TRANSLATE_NOOP("zelta::Signs", "the sign %1: %2"), {quoted(sign_name), why}));
            continue;
        }
        // The first of two equal names wins, and the later one becomes a problem that blocks
        // writing. Names are compared exactly, so "Shop" and "shop" are two signs.
        if (f.find(sign_name)) {
            problem(name->line, text(QT_TRANSLATE_NOOP("zelta::Signs", "a second sign named %1"), {quoted(sign_name)}));
            continue;
        }
        // signs_ and record_of_ must grow together, as the same index is used for both.
        f.signs_.push_back({sign_name, QString::fromUtf8(QByteArray::fromStdString(port->value)), place});
        f.record_of_.push_back(i);
    }
    return f;
}

// The pointer leads into signs_ and may dangle after add or remove.
const Sign* SignsFile::find(const QString& name) const
{
    for (const Sign& s : signs_)
        if (s.name == name)
            return &s;
    return nullptr;
}

// Every check comes before the first change, so an ESignError leaves the lists as they were.
void SignsFile::add(const QString& name, const QString& port)
{
    if (const std::string why = sign_name_problem(name); !why.empty())
        throw ESignError(why);
    if (find(name))
        throw ESignError(text(QT_TRANSLATE_NOOP("zelta::Signs", "a sign named %1 exists already in %2"),
                              {quoted(name), path_.toStdString()}));
    // Checked in the encoding of file names, since a local port is a path on the system.
    const std::string port_bytes = QFile::encodeName(port).toStdString();
    if (const std::string why = port_name_problem(port_bytes); !why.empty())
        throw ESignError(why);
    Record r{std::string(kKind), 0, {}};
    r.set(kNameKey, name.toStdString());
    r.set(kPortKey, port.toStdString());
    content_.records.push_back(std::move(r));
    signs_.push_back({name, port, place_});
    record_of_.push_back(content_.records.size() - 1);
}

void SignsFile::remove(const QString& name)
{
    for (std::size_t i = 0; i < signs_.size(); ++i) {
        if (signs_[i].name != name)
            continue;
        // Taken before the erasures, because record_of_[i] is gone after them.
        const std::size_t record = record_of_[i];
        content_.records.erase(content_.records.begin() + std::ptrdiff_t(record));
        signs_.erase(signs_.begin() + std::ptrdiff_t(i));
        record_of_.erase(record_of_.begin() + std::ptrdiff_t(i));
        // The records behind the erased one moved up by one, so their indices must follow. With
        // record_of_ {0, 2, 3}, removing the second sign erases record 2 and leaves {0, 3}, which
        // becomes {0, 2}. Without this, a later change would write to the wrong record.
        for (std::size_t& r : record_of_)
            if (r > record)
                --r;
        return;
    }
    throw ESignError(text(QT_TRANSLATE_NOOP("zelta::Signs", "no sign named %1 in %2"),
                          {quoted(name), path_.toStdString()}));
}

void SignsFile::change(const QString& name, const QString& new_name, const QString& new_port)
{
    std::size_t i = 0;
    while (i < signs_.size() && signs_[i].name != name)
        ++i;
    if (i == signs_.size())
        throw ESignError(text(QT_TRANSLATE_NOOP("zelta::Signs", "no sign named %1 in %2"),
                              {quoted(name), path_.toStdString()}));
    if (const std::string why = sign_name_problem(new_name); !why.empty())
        throw ESignError(why);
    // A sign that keeps its name would find itself here, hence the first condition.
    if (new_name != name && find(new_name))
        throw ESignError(text(QT_TRANSLATE_NOOP("zelta::Signs", "a sign named %1 exists already in %2"),
                              {quoted(new_name), path_.toStdString()}));
    if (const std::string why = port_name_problem(QFile::encodeName(new_port).toStdString()); !why.empty())
        throw ESignError(why);
    // The record is changed where it stands, so the sign keeps its place in the file. As in add,
    // all checks are done by now.
    Record& r = content_.records[record_of_[i]];
    r.set(kNameKey, new_name.toStdString());
    r.set(kPortKey, new_port.toStdString());
    signs_[i].name = new_name;
    signs_[i].port = new_port;
}

void SignsFile::write() const
{
    // Only the first problem is named in the message; problems() has them all.
    if (!problems_.empty())
        throw ESignError(text(QT_TRANSLATE_NOOP("zelta::Signs", "%1 is left as it is, since it has lines that cannot be read (%2): mend them first"),
                              {path_.toStdString(), problems_.front()}));
    write_record_file(path_, content_.head, content_.records);
}

void SignsFile::edit(SignPlace place, const std::function<void(SignsFile&)>& change)
{
    const QByteArray path = signs_file_path(place);
    const FileLock lock = lock_record_file(path);
    // Read after the lock is taken, so that an edit another writer has just finished is included
    // and not overwritten. If change throws, nothing is written and the lock is released on the
    // way out.
    SignsFile file = read(path, place);
    change(file);
    file.write();
}

const Sign* SignBook::find(const QString& name) const
{
    for (const Sign& s : signs)
        if (s.name == name)
            return &s;
    return nullptr;
}

SignBook load_signs()
{
    SignBook book;
    // The order gives the user's signs precedence: a machine's sign of the same name is then found
    // in the book and left out, without a problem being noted.
    for (SignPlace place : {SignPlace::User, SignPlace::Machine}) {
        // The try is inside the loop so that one unreadable file still leaves the signs of the
        // other.
        try {
            const SignsFile f = SignsFile::read(place);
            for (const Sign& s : f.signs())
                if (!book.find(s.name))
                    book.signs.push_back(s);
            book.problems.insert(book.problems.end(), f.problems().begin(), f.problems().end());
        } catch (const Exception& e) {
            book.problems.push_back(e.message());
        }
    }
    return book;
}

bool same_port(const QString& a, const QString& b)
{
    const std::string a_bytes = QFile::encodeName(a).toStdString(), b_bytes = QFile::encodeName(b).toStdString();
    // One network address is enough to come here; a pair in which either side does not parse as
    // one is taken as different. Host names are compared without regard to case.
    if (is_network_address(a_bytes) || is_network_address(b_bytes)) {
        const auto x = parse_network_address(a_bytes), y = parse_network_address(b_bytes);
        return x && y && x->port == y->port && ini::iequals(x->host, y->host);
    }
    const QByteArray x = QFile::encodeName(ComPort::devicePath(a)), y = QFile::encodeName(ComPort::devicePath(b));
    struct stat sx, sy;
    // stat follows links, so a by-id link and the tty behind it give the same device and inode
    // numbers.
    if (::stat(x.constData(), &sx) == 0 && ::stat(y.constData(), &sy) == 0)
        return sx.st_dev == sy.st_dev && sx.st_ino == sy.st_ino;
    // Reached when either device is absent, for example unplugged: only the paths can be compared
    // then.
    return absolute_file_path(x) == absolute_file_path(y);
}

std::string shared_port_warning(const std::vector<Sign>& signs, const QString& name, const QString& port)
{
    // The named sign is skipped, so that checking its own port does not warn about itself. The
    // search ends at the first other sign on the port, and only that one is named.
    for (const Sign& other : signs)
        if (other.name != name && same_port(other.port, port))
            return text(QT_TRANSLATE_NOOP("zelta::Signs", "the sign %1 has the same port as %2 (%3): only one of them can be sent to at a time"),
                        {quoted(name), quoted(other.name), other.port.toStdString()});
    return {};
}

} // namespace zelta
