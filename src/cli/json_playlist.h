#pragma once
// TEMPORARY: stands in for the header of the playlist input shared by the
// zeltactl commands until that lands; only the declaration is used here.
#include "model/playlist.h"

#include <QString>

#include <optional>

namespace zeltactl {

// Loads a playlist file (.zvl) or, when json_in is given, entries as JSON
// (a path, or "-" for standard input). On failure prints a one-line error
// naming the command and returns nothing.
std::optional<Playlist> load_input(const QString& file, const QString& json_in, const char* command);

} // namespace zeltactl
