#pragma once
// What the display makes of a playlist, as zeltactl reports it: `check`
// prints it, encode, send and save warn with it.
#include "model/playlist.h"

namespace zeltactl {

// Each finding as "zeltactl: warning: row N: message" on standard error,
// rows counted from 1.
void warn_findings(const Playlist& playlist);

// Each row whose text breaks the programme on the display, as
// "zeltactl: COMMAND: row N: message" on standard error, then a line that
// names the remedies; whether there was any.
bool report_breaking_rows(const Playlist& playlist, const char* command);

} // namespace zeltactl
