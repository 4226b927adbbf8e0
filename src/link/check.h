#pragma once
// What the display makes of an entry, before it is sent: the text that it
// receives (the text as sent, each byte reduced to the seven bits that the
// line carries) and the findings a user would not expect from what the row
// shows. The bytes sent do not change; this only describes them.
//
// One entry's findings depend on that entry alone. A Finding holds only
// numbers, so that checking a long playlist costs about what encoding it
// does; the details (which characters, which control bytes) are read from
// the entry again when they are shown.
#include "model/playlist.h"
#include "model/textitem.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelta {

enum class FindingKind : uint8_t {
    Cut,        // modes above 2 send only the first 16 bytes
    SevenBit,   // bytes above 0x7F arrive without their top bit
    Control,    // bytes below 0x20 in the text as sent
    OutOfRange, // mode, speed or duration outside its range (hand-edited file)
    NotKept,    // a playlist file does not give the text back as it is
};

enum class Setting : uint8_t { Mode, Speed, Duration };

// Why a text does not come back from a playlist file, one bit each.
enum NotKeptReason : uint8_t {
    kBlanksAtEnds = 1, // spaces or tabs at its start or end: dropped when read
    kQuoted = 2,       // wholly in a pair of quotation marks: dropped when read
    kLineBreak = 4,    // CR or LF: saved as one space
    kTooLong = 8,      // longer than a value reads back: cut when read
};

struct Finding {
    int entry = 0;
    FindingKind kind = FindingKind::Cut;
    Setting setting = Setting::Mode; // OutOfRange
    uint8_t reasons = 0;             // NotKept: NotKeptReason bits
    int value = 0;                   // Cut: the text's length; OutOfRange: the value
};

// Appends the findings of `item`, entry number `index`, to out: cut,
// seven-bit, control, out of range (mode, speed, duration), not kept.
void check_entry(const TTextItem& item, int index, std::vector<Finding>& out);
std::vector<Finding> check_playlist(const Playlist& playlist);
// Whether check_entry finds anything; without allocating for a plain entry.
bool has_finding(const TTextItem& item);

// The text bytes that reach the display: the text as sent, each byte & 0x7F.
std::string received_text(const TTextItem& item);

// Findings of what the display shows otherwise than the row: a cut, a
// character that arrives as another, a control byte. (Settings out of
// range and texts a file does not keep are not about the display's text.)
bool shows_differently(FindingKind kind);

// The stream's own bytes: SUB ends the programme, CR ends a record, LF and
// SOH frame the stream's start. A text byte that arrives as one of them
// breaks the programme: the display drops or misreads the entries after it.
bool is_stream_byte(unsigned char arrives);
// Whether the text as sent holds such a byte (plainly or through the
// eighth bit, as 0x9A arrives as 0x1A).
bool breaks_programme(const TTextItem& item);
// Whether this seven-bit or control finding is the one that does.
bool finding_breaks(const TTextItem& item, const Finding& finding);

// Details of the findings, read from the entry.

// A byte above 0x7F of the text as sent and what arrives for it.
struct SevenBitChange {
    unsigned char sent;
    unsigned char arrives;
};
// Each distinct one once, in the order of first appearance.
std::vector<SevenBitChange> seven_bit_changes(const TTextItem& item);

struct ControlBytes {
    std::vector<unsigned char> bytes; // distinct, in the order of first appearance
    long first_cr = -1;               // position of the first CR in the text as sent
    long after_cr = 0;                // bytes of the text as sent after that CR
};
ControlBytes control_bytes(const TTextItem& item);

// The header byte that goes out for a setting.
unsigned char header_byte(const TTextItem& item, Setting setting);

// Bytes as a person reads them: through the code page, with every control
// character (C0, DEL, C1) written [0xNN].
QString marked_text(std::string_view bytes);

// The finding in one or two plain sentences, for the window and zeltactl;
// one that breaks the programme says so.
QString finding_message(const TTextItem& item, const Finding& finding);
// "breaks the programme: the display drops or misreads the entries after it"
QString breaks_programme_words();

// Names for scripts: "cut", "seven_bit", "control", "out_of_range",
// "not_kept"; "mode", "speed", "duration"; "blanks", "quotes",
// "line_break", "too_long".
const char* kind_name(FindingKind kind);
const char* setting_name(Setting setting);
std::vector<const char*> reason_names(uint8_t reasons);

} // namespace zelta
