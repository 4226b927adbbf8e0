#pragma once
// The schedules of the signs, kept beside them in a record file of the same
// kind (signs/recordfile.h): schedule.ini in the user's or the machine's
// folder, as the sign is kept. A "[rule]" record for each rule (sign, days,
// from, to, optionally dates, playlist, and fit or as_is when given), in
// precedence order, and a "[default]" record (sign, playlist) for a sign's
// default playlist.
#include "signs/schedule.h"
#include "signs/signs.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <string>
#include <vector>

namespace zelta {

QByteArray schedule_file_path(SignPlace place);

class ScheduleFile {
public:
    // Throws EFileReadError when the file exists but cannot be read.
    static ScheduleFile read(SignPlace place);
    static ScheduleFile read(const QByteArray& path);

    const QByteArray& path() const { return path_; }
    // One for each sign named in the file, in the order first named.
    const std::vector<SignSchedule>& schedules() const { return schedules_; }
    const SignSchedule* find(const QString& sign) const;
    // The sign's schedule, a new empty one when it has none yet.
    SignSchedule& edit(const QString& sign);
    // The sign's schedule taken out (nothing when it has none).
    void drop(const QString& sign);
    // What could not be read, each as "<path>, line N: <what>".
    const std::vector<std::string>& problems() const { return problems_; }

    // Writes the file atomically; a file with problems is left as it is
    // (its unread lines would be lost): throws Exception naming them.
    void write() const;

    // One edit of the place's file, whole, as SignsFile::edit makes one.
    // change returns false to leave the file unwritten.
    static void edit(SignPlace place, const std::function<bool(ScheduleFile&)>& change);

private:
    QByteArray path_;
    std::vector<std::string> head_;
    std::vector<SignSchedule> schedules_;
    std::vector<std::string> problems_;
};

// Why a path cannot be a scheduled playlist's (empty when it can): a unit
// must be able to name it too.
std::string playlist_path_problem(const QByteArray& path);

// Every sign with its schedule (an empty one when it has none), in the
// order of the signs, and the problems of the signs and schedule files.
struct ScheduleBook {
    std::vector<Sign> signs;
    std::vector<SignSchedule> schedules; // one for each sign
    std::vector<std::string> problems;
    int index_of(const QString& sign) const; // -1 when no such sign
};
ScheduleBook load_schedules();

} // namespace zelta
