#pragma once
// An apply: each chosen sign gets the playlist its schedule has due at a
// time (an urgent message in force instead, until its end), unless its
// record says it shows exactly that. First the plan (what each sign needs
// and why), then the run (the sends, each sign's end). zeltactl schedule
// apply, urgent clear, the window's Send Now and the bridge all go through
// here; any thread may run it, a SendStop ending the sends.
//
// Each step and end carries its words without the sign's name, in the
// program's language (English where no translator is installed), as UTF-8
// bytes: file names in them stay the bytes they are.
#include "link/sender.h"
#include "model/playlist.h"
#include "signs/schedulefile.h"
#include "signs/signrecord.h"

#include <QByteArray>
#include <QTimeZone>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelta {

enum class ApplyNeed {
    NothingDue,
    Urgent,     // an urgent message in force, shown whole
    Showing,    // already showing the due playlist
    CannotSend, // it cannot go out (words say why)
    WouldSend,  // a dry run: it would be sent (words say why)
    Send,       // to be sent by the run
};

struct ApplyStep {
    Sign sign;
    ApplyNeed need = ApplyNeed::NothingDue;
    QByteArray path;     // the playlist (or the urgent programme)
    Playlist playlist;   // as it goes out: fitted when its rule fits
    std::optional<int64_t> urgent_until; // the urgent message is sent again
    // The guard: the playlist's texts break the programme and its rule
    // refuses them (the step cannot send); or it goes out with findings to
    // warn about.
    bool refused = false;
    bool checked = false; // the playlist was checked (warn of its findings)
    QByteArray words;     // the step's line; empty for Send
};

struct ApplyOptions {
    int64_t at = 0;
    bool force = false;   // send even what the sign shows already
    bool dry_run = false; // send nothing: say what would be sent
};

// The plan for the signs of book at indices which.
std::vector<ApplyStep> plan_apply(const ScheduleBook& book, const std::vector<int>& which, const ApplyOptions& options,
                                  const QTimeZone& zone);

enum class ApplyResult { Sent, Busy, Failed };

struct ApplyEnd {
    int step = -1; // in the plan
    ApplyResult result = ApplyResult::Failed;
    QByteArray words;
    std::vector<std::string> problems; // the record or the urgent mark could not be written (the send stands)
};

// Sends every Send step of the plan (urgent messages as Urgent, the rest
// as source), all at once; done(end) as each sign ends, on the sending
// thread. Returns once every sign has ended.
void run_apply(const std::vector<ApplyStep>& plan, SendSource source, const SendStop& stop,
               const std::function<void(const ApplyEnd& end)>& done);

} // namespace zelta
