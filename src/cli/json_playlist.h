#pragma once
// zeltactl's input: a playlist file or its JSON form (files/playlistjson.h).
#include "files/playlistjson.h"

#include <QString>
#include <optional>

namespace zeltactl {

using zelta::append_json_string;
using zelta::playlist_from_json;
using zelta::playlist_to_json;

// The input of a command: the JSON document json_in (a path, or "-" for
// standard input) when json_in is not empty, otherwise the playlist file
// file, read as the window loads it. On failure prints one line
// "zeltactl: <command>: <what went wrong>" to standard error and returns
// nullopt. refuse_count_beyond fails a file whose "icount" asks for more
// entries than are read, instead of reading what the window reads.
std::optional<Playlist> load_input(const QString& file, const QString& json_in, const char* command,
                                   bool refuse_count_beyond = false);

} // namespace zeltactl
