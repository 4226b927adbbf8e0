#pragma once
// Files of records that a person may also edit by hand: the signs, and the
// schedules beside them. A record is a section line "[kind]" (the same kind
// may come any number of times) followed by its "key=value" lines; blank
// lines and lines starting with ";" or "#" are comments.
//
// Values are written in double quotes, so that blanks at their ends and
// quotes of their own survive; a value read without enclosing quotes is
// taken as it stands (blanks at the line's ends do not count). A file is
// read whole and written whole, atomically (files/fileio.h), with the
// comment lines at its head kept.
#include "files/filelock.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zelta {

struct RecordField {
    std::string key;
    std::string value;
    int line = 0; // 1-based line in the file; 0 for a record not read from one
};

struct Record {
    std::string kind;
    int line = 0;
    std::vector<RecordField> fields;

    // The first field of that key (ASCII letter case does not count).
    const RecordField* field(std::string_view key) const;
    std::string value(std::string_view key) const;
    void set(std::string_view key, std::string_view value);
};

// A line that is not what a record file holds.
struct RecordProblem {
    int line = 0;
    std::string text;
};

struct RecordFileContent {
    // The comment lines before the first record, each without its line end.
    std::vector<std::string> head;
    std::vector<Record> records;
    std::vector<RecordProblem> problems;
};

// The largest record file read: a larger one is refused (EFBIG), so that a
// wrong path given by mistake cannot fill the memory.
inline constexpr std::size_t kMaxRecordFileBytes = 4 * 1024 * 1024;

RecordFileContent parse_records(std::string_view bytes);

// The file at path, or nullopt when nothing is there. Throws EFileReadError
// when it exists but cannot be read, is too large or is no regular file.
std::optional<RecordFileContent> read_record_file(const QByteArray& path);

// The bytes of a record file: head's lines, then each record. Keys and
// kinds are the program's own; a line break in a value becomes a blank.
std::string format_records(const std::vector<std::string>& head, const std::vector<Record>& records);

// Writes the records into path atomically, making its folder (and the
// folders above it) first. Throws EIniFileException("Unable to write to
// <path>\n<reason>") on failure.
void write_record_file(const QByteArray& path, const std::vector<std::string>& head,
                       const std::vector<Record>& records);

// The lock that every edit of the record file at path holds while it reads
// the file, changes it and writes it, so that edits of several programs at
// once are made one after the other and none is lost: a lock file beside
// it, or the file itself where its folder takes no new file. Waits up to
// kEditLockWait; throws EIniFileException with the lock's reason ("<path>
// is locked by another program") when the lock cannot be had.
FileLock lock_record_file(const QByteArray& path);

} // namespace zelta
