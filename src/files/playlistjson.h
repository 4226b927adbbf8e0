#pragma once
// The JSON form of a playlist, shared by zeltactl, drafts and the clipboard:
//   {"entries": [{"text": "Welcome", "mode": 1, "inverse": false,
//                 "speed": 1, "duration": 0, "blink": false}, ...]}
// text is the entry's bytes decoded through the program's code page
// (UTF-8 in the document), so every byte value survives a round trip.
#include "model/playlist.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace zelta {

// s as a JSON string, control characters escaped.
void append_json_string(QString& out, const QString& s);

// One entry per line, keys in the order above; ends with a line break.
QByteArray playlist_to_json(const Playlist& playlist);

// The playlist of a JSON document. Every key of an entry is optional and
// takes the value of a new entry when missing: text "", mode 0, inverse
// false, speed 0, duration 0, blink false. mode is a 32-bit integer, speed
// and duration integers from -128 to 127. On failure returns nullopt and
// sets error to one line without line break, e.g. "line 3, column 7:
// unterminated string" or "entry 2: \"speed\" must be an integer from -128
// to 127".
std::optional<Playlist> playlist_from_json(const QByteArray& json, QString& error);

} // namespace zelta
