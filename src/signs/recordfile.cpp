#include "signs/recordfile.h"

#include "files/fileio.h"
#include "files/inilines.h"
#include "model/errors.h"

#include <QCoreApplication>

#include <cerrno>
#include <sys/stat.h>

namespace zelta {

// Points into fields, so a later set that adds a field may leave it dangling.
const RecordField* Record::field(std::string_view key) const
{
    for (const RecordField& f : fields)
        if (ini::iequals(f.key, key))
            return &f;
    return nullptr;
}

// A missing key and an empty value look the same here; field tells them apart.
std::string Record::value(std::string_view key) const
{
    const RecordField* f = field(key);
    return f ? f->value : std::string();
}

void Record::set(std::string_view key, std::string_view value)
{
    for (RecordField& f : fields)
        if (ini::iequals(f.key, key)) {
            f.value = std::string(value);
            return;
        }
    fields.push_back({std::string(key), std::string(value), 0});
}

namespace {

// Expects trimmed text, so that an indented ";" counts and a line of blanks is empty.
bool is_comment(std::string_view text)
{
    return text.empty() || text.front() == ';' || text.front() == '#';
}

std::string unquote(std::string_view v)
{
    // Takes off one pair only, the one format_records adds: ""a"" becomes "a" with its own quotes.
    // A single quote character alone is shorter than 2 and stays.
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.substr(1, v.size() - 2);
    return std::string(v);
}

} // namespace

RecordFileContent parse_records(std::string_view bytes)
{
    RecordFileContent content;
    if (bytes.substr(0, ini::kByteOrderMark.size()) == ini::kByteOrderMark)
        bytes.remove_prefix(ini::kByteOrderMark.size());
    int number = 0;
    ini::for_each_line(bytes, true, [&](std::string_view line) {
        ++number;
        const std::string_view text = ini::trim(line);
        if (is_comment(text)) {
            if (content.records.empty() && content.problems.empty())
                content.head.emplace_back(line);
            return;
        }
        const ini::Line l = ini::read_line(line);
        if (l.kind == ini::Line::Kind::Section) {
            content.records.push_back({std::string(l.name), number, {}});
            return;
        }
        if (l.kind == ini::Line::Kind::Key && !l.name.empty()) {
            if (content.records.empty()) {
                content.problems.push_back({number, message_text("zelta::RecordFile", QT_TRANSLATE_NOOP("zelta::RecordFile", "a key before the first [section]"))});
                return;
            }
            Record& record = content.records.back();
            // Which of two values was meant cannot be told: neither is taken
            // silently.
            if (const RecordField* first = record.field(l.name)) {
                content.problems.push_back({number, message_text("zelta::RecordFile", QT_TRANSLATE_NOOP("zelta::RecordFile", "%1= a second time in one record (first on line %2)"),
                                                                 {std::string(l.name), std::to_string(first->line)})});
                return;
            }
            record.fields.push_back({std::string(l.name), unquote(l.value), number});
            return;
        }
        content.problems.push_back({number, message_text("zelta::RecordFile", QT_TRANSLATE_NOOP("zelta::RecordFile", "neither a [section] nor a key=value line"))});
    });
    // The blank line before the first record is written anew each time: kept
    // in the head, every write would add one.
    while (!content.head.empty() && ini::trim(content.head.back()).empty())
        content.head.pop_back();
    return content;
}

std::optional<RecordFileContent> read_record_file(const QByteArray& path)
{
    std::string bytes;
    const bool found = read_file_pieces(
        path, kMaxRecordFileBytes, [&](std::size_t size) { bytes.reserve(size); },
        [&](std::string_view piece) { bytes.append(piece); });
    if (!found) {
        bool missing = false;
        not_regular_file_reason(path, &missing);
        if (missing)
            return std::nullopt;
        // A folder, a FIFO or a device where the file belongs: say so, not
        // "no signs".
        struct stat st;
        if (::stat(path.constData(), &st) == 0 && !S_ISDIR(st.st_mode))
            throw EFileReadError::not_regular(absolute_file_path(path).toStdString());
        throw EFileReadError(path.toStdString(), EISDIR);
    }
    return parse_records(bytes);
}

std::string format_records(const std::vector<std::string>& head, const std::vector<Record>& records)
{
    std::string out;
    auto put_value = [&out](std::string_view v) { ini::put_value(v, [&out](std::string_view p) { out += p; }); };
    for (const std::string& line : head) {
        out += line;
        out += '\n';
    }
    for (const Record& r : records) {
        // A blank line goes between records and after the head, but not at the start of a file
        // without a head.
        if (!out.empty())
            out += '\n';
        out += '[';
        out += r.kind;
        out += "]\n";
        for (const RecordField& f : r.fields) {
            out += f.key;
            out += "=\"";
            put_value(f.value);
            out += "\"\n";
        }
    }
    return out;
}

FileLock lock_record_file(const QByteArray& path)
{
    FileLock lock = FileLock::lock(beside_lock_file(path), kEditLockWait, path);
    const int code = lock.error_code();
    if (lock.status() == FileLock::Status::Failed && (code == EACCES || code == EPERM || code == EROFS)) {
        // A folder that takes no new file: the file, if there, is written in
        // place (files/fileio.h), keeping the file itself, so it can carry
        // the lock. Without one, the write could not make it either.
        struct stat st;
        if (::stat(path.constData(), &st) != 0)
            throw EIniFileException(write_failure(path, code));
        lock = FileLock::lock(path, kEditLockWait, path);
    }
    if (!lock)
        throw EIniFileException(lock.error());
    return lock;
}

void write_record_file(const QByteArray& path, const std::vector<std::string>& head,
                       const std::vector<Record>& records)
{
    // The folders on the way, as mkdir -p makes them, when the file's own
    // is not there yet: a mkdir of a folder that exists still locks the
    // folder above it, and the writes of many signs' records at once would
    // queue for it.
    struct stat st;
    const QByteArray parent = path.left(path.lastIndexOf('/'));
    if (parent.isEmpty() || ::stat(parent.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1)) {
            const QByteArray folder = path.left(slash);
            if (::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST)
                throw EIniFileException(write_failure(path, errno));
        }
    const std::string bytes = format_records(head, records);
    write_file_safely(path, [&bytes](const ChunkSink& sink) { sink(bytes); });
}

} // namespace zelta
