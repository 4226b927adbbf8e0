#pragma once
// The schedules of the signs, kept beside them in a record file of the same
// kind (signs/recordfile.h): schedule.ini in the user's or the machine's
// folder, as the sign is kept. A "[rule]" record for each rule (sign, days,
// from, to, optionally dates, playlist, and fit or as_is when given), in
// precedence order, and a "[default]" record (sign, playlist) for a sign's
// default playlist. The rules and default for every sign of the file's
// place are "[rule for every sign]" and "[default for every sign]" records
// of the same keys without a sign: a kind of their own, so that an older
// reader names them as lines it cannot read (and so leaves the file as it
// is) rather than taking them for some sign's.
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
    // The rules and default for every sign (its `sign` is empty).
    const SignSchedule& every_sign() const { return every_; }
    SignSchedule& edit_every_sign() { return every_; }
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
    SignSchedule every_;
    std::vector<std::string> problems_;
};

// A sign's schedule with the rules for every sign among its own: each kind
// (without dates, then with) has the rules for every sign first, so that
// the sign's own win; the sign's default, or else the one for every sign.
SignSchedule with_every_sign(const SignSchedule& own, const SignSchedule& every);
// The number (from 0) that the sign's own rule `index` has in that.
int merged_rule_index(const SignSchedule& own, const SignSchedule& every, int index);

// Why a path cannot be a scheduled playlist's (empty when it can): a unit
// must be able to name it too.
std::string playlist_path_problem(const QByteArray& path);

// Every sign with its schedule (an empty one when it has none), in the
// order of the signs, and the problems of the signs and schedule files.
struct ScheduleBook {
    std::vector<Sign> signs;
    std::vector<SignSchedule> schedules; // one for each sign, with the rules for every sign
    std::vector<SignSchedule> own;       // one for each sign, its own rules only
    SignSchedule every[2];               // for every sign, by SignPlace
    std::vector<std::string> problems;
    int index_of(const QString& sign) const; // -1 when no such sign
};
ScheduleBook load_schedules();

} // namespace zelta
