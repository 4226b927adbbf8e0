#pragma once
// What the display makes of a playlist, as zeltactl reports it: `check`
// prints it, encode, send and save warn with it.
#include "model/playlist.h"

namespace zeltactl {

// Each finding as "zeltactl: warning: entry N: message" on standard error.
void warn_findings(const Playlist& playlist);

} // namespace zeltactl
