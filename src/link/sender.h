#pragma once
// Send: the playlist's byte stream written to the port part by part, so
// that a progress bar can follow the entries. Shared by the window's Send
// button and zeltactl send.
#include "link/comport.h"
#include "model/playlist.h"

#include <functional>

namespace zelta {

// Called just before entry `index` of `count` is written (after the
// preamble): the moment to move a progress bar to index.
using SendProgress = std::function<void(int index, int count)>;

// Writes the preamble (one Write), then for each entry its header (one
// Write), its text (one WriteStr, nothing when empty) and CR (one Write),
// then the end byte (one Write). An empty playlist sends the preamble and
// the end byte. A failed write throws EComPort at once: nothing further
// is written. The playlist is not changed.
void send_playlist(ComPort& port, const Playlist& playlist, const SendProgress& progress = {});

} // namespace zelta
