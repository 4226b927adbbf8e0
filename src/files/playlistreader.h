#pragma once
// Reads the entries of a playlist file from its bytes as they come, piece
// by piece, keeping nothing of the file but a line whose end has not come
// yet: opening a large file costs little more memory than its entries.
//
// The result is what reading the file's INI values one by one gives
// (IniFile's rules): N = "icount" of the first [info] section, then entry
// i < N from the first section named "TxItem(0x<i>)", each key's first
// line counting; a missing section or key gives the reading default.
#include "model/playlist.h"
#include "model/textitem.h"

#include <string>
#include <string_view>
#include <vector>

namespace zelta {

// Reading stops after this many entries, whatever "icount" says.
inline constexpr int kMaxPlaylistEntries = 1'000'000;

// The index that names an entry section ("TxItem(0x1f)" gives 31, letters
// in any case), or -1. Names are matched as text: no leading zeros.
int playlist_entry_index(std::string_view name);

// What the bytes read were, besides their entries.
struct PlaylistFileFacts {
    bool empty = true;     // no bytes at all
    bool has_info = false; // an [info] section among them
    // The "icount" value as written when it asks for more entries than are
    // read: a number above the bound, also one beyond 32 bits (which reads
    // as no number); otherwise empty.
    std::string count_beyond;

    // Bytes without an [info] section are no playlist (a picture, a text);
    // an empty file is an empty playlist.
    bool is_playlist() const { return empty || has_info; }
};

class PlaylistReader {
public:
    explicit PlaylistReader(int max_entries = kMaxPlaylistEntries);

    // The next bytes of the file.
    void read(std::string_view bytes);

    // The end of the file: its entries, and what else was found into facts.
    // Leaves the reader empty.
    Playlist finish(PlaylistFileFacts* facts = nullptr);

    // Bytes held for a line whose end has not come yet: however long the
    // line, about one cut value (IniFile::kMaxTextLength).
    std::size_t held_bytes() const { return pending_.capacity(); }

private:
    enum class In { Nothing, Info, Entry };
    // What is left to follow of a long line: all of it, only the end of
    // its value, or nothing.
    enum class Tail { All, ValueEnd, Nothing };

    void append_partial(std::string_view bytes);
    void compact();
    void track_value_end(std::string_view bytes);
    void end_partial();
    void line(std::string_view text);
    void section(std::string_view name);
    void key(std::string_view name, std::string_view value);
    void end_section();
    void set_count(int count);
    int limit() const { return count_ >= 0 ? count_ : max_entries_; }

    int max_entries_;
    // A line whose end has not come yet, cut to what can still change how
    // it reads (compact()).
    std::string pending_;
    bool partial_ = false;  // pending_ holds a line
    bool skip_lf_ = false;  // the last line ended in CR: a LF next is its end too
    Tail tail_ = Tail::All;
    bool tail_has_char_ = false; // the value goes on past pending_ ...
    char tail_char_ = 0;         // ... up to this last byte that is not blank
    bool tail_blank_ = false;    // ... and then blanks
    bool first_line_ = true;
    bool empty_ = true; // no bytes read yet
    In in_ = In::Nothing;
    bool info_met_ = false;
    bool icount_met_ = false;
    int count_ = -1;        // "icount" once known
    std::string count_beyond_; // PlaylistFileFacts::count_beyond
    int entry_ = 0;         // the entry whose section is being read
    unsigned keys_met_ = 0; // its keys read so far, one bit each
    std::vector<TTextItem> entries_; // by index; sections not met keep the defaults
    std::vector<bool> met_;          // entry sections met
};

} // namespace zelta
