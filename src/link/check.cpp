/*
 * Finds what goes wrong when a playlist entry is sent to the display or saved to a playlist file,
 * and words each finding for the user. check_entry compares an entry with the bytes sent, the
 * setting ranges and the form a file gives back, and appends findings that carry only a kind and a
 * few numbers. finding_message later works out the details again from the entry, so it needs the
 * same unchanged entry the finding came from. Bytes count as arriving with the top bit cleared,
 * which is why 0x8D can do the harm of a CR.
 */
#include "link/check.h"

#include "files/inilines.h"
#include "link/stream.h"
#include "model/codepage.h"

#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <bitset>
#include <climits>
#include <cstring>

namespace zelta {
namespace {

constexpr unsigned char kCr = 0x0D;
constexpr unsigned char kSub = 0x1A; // the stream's end byte
constexpr unsigned char kLf = 0x0A;  // with SOH, the end of the preamble
constexpr unsigned char kSoh = 0x01;

// Whether every byte lies in 0x20..0x7F, eight at a time: for such a word
// neither the word nor the word minus 0x20 in each byte has a top bit set
// (a byte below 0x20 borrows into its own top bit first).
[[gnu::always_inline]] inline bool all_plain(const char* p, size_t n)
{
    constexpr uint64_t kTop = 0x8080808080808080u;
    constexpr uint64_t kSpaces = 0x2020202020202020u;
    uint64_t seen = 0;
    uint64_t w;
    // Unused bytes of a short word stay spaces, which pass the test, so the result depends on the
    // n bytes alone and an empty text is plain.
    if (n < 8) {
        w = kSpaces;
        std::memcpy(&w, p, n);
        return ((w | (w - kSpaces)) & kTop) == 0;
    }
    for (size_t i = 0; i + 8 <= n; i += 8) {
        std::memcpy(&w, p + i, 8);
        // A borrow can run on into the next byte and mark a plain one, but only in a word that
        // already fails. The marks are gathered and tested once after the loop.
        seen |= w | (w - kSpaces);
    }
    // The last eight bytes, overlapping what was read: no partial word.
    std::memcpy(&w, p + n - 8, 8);
    // With n = 13 the loop reads bytes 0 to 7 and this word bytes 5 to 12. It needs n >= 8, which
    // the short branch ensures.
    seen |= w | (w - kSpaces);
    return (seen & kTop) == 0;
}

bool is_quote(char c) { return c == '"' || c == '\''; }

// Writes the text as a file value, then takes off blanks, quotes and excess length in that order,
// noting each step that changes something. One text can have several reasons: a quoted word with a
// space before it gives kBlanksAtEnds and kQuoted.
uint8_t not_kept_reasons(const std::string& text)
{
    uint8_t reasons = 0;
    std::string written;
    written.reserve(text.size());
    ini::put_value(text, [&](std::string_view piece) { written.append(piece); });
    // Tested on the text itself, as the written form has a space in place of a line break.
    if (text.find_first_of("\r\n") != std::string::npos)
        reasons |= kLineBreak;
    std::string_view v = ini::trim(written);
    if (v.size() != written.size())
        reasons |= kBlanksAtEnds;
    // A single quotation mark is no pair and stays; the size test keeps it from matching itself as
    // both ends.
    if (v.size() >= 2 && is_quote(v.front()) && v.back() == v.front()) {
        reasons |= kQuoted;
        v = v.substr(1, v.size() - 2);
    }
    // Measured without the quotes: a quoted text of kMaxTextLength + 2 bytes still fits.
    if (v.size() > ini::kMaxTextLength)
        reasons |= kTooLong;
    return reasons;
}

// The rare entries: anything but in-range settings and a plain text.
void check_closely(const TTextItem& item, int index, size_t sent, std::vector<Finding>& out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(item.text.data());
    bool high = false, control = false;
    // Only the bytes that are sent count here; a high or control byte beyond the cut never reaches
    // the display.
    for (size_t i = 0; i < sent; ++i) {
        high |= p[i] > 0x7F;
        control |= p[i] < 0x20;
    }
    // Setting::Mode just fills the field in findings that are not about a setting; finding_message
    // reads it for OutOfRange alone.
    if (high)
        out.push_back({index, FindingKind::SevenBit, Setting::Mode, 0, 0});
    if (control)
        out.push_back({index, FindingKind::Control, Setting::Mode, 0, 0});
    const struct {
        Setting setting;
        int value;
        int last;
    } settings[] = {{Setting::Mode, item.mode, kModeCount - 1},
                    {Setting::Speed, item.speed, 2},
                    {Setting::Duration, item.duration, 2}};
    for (const auto& s : settings)
        if (s.value < 0 || s.value > s.last)
            out.push_back({index, FindingKind::OutOfRange, s.setting, 0, s.value});
    // Looks at the whole text, as a file stores it uncut by the mode.
    if (const uint8_t reasons = not_kept_reasons(item.text))
        out.push_back({index, FindingKind::NotKept, Setting::Mode, reasons, 0});
}

QString hex_byte(unsigned b)
{
    // Upper case is applied before the prefix is joined, so 10 gives 0x0A with a small x.
    return QStringLiteral("0x") + QString::number(b, 16).toUpper().rightJustified(2, u'0');
}

// A byte value, with what it also means in the stream.
QString byte_words(unsigned char b)
{
    if (b == kCr)
        return hex_byte(b) + QCoreApplication::translate("zelta::Check", " (CR, the record end byte)");
    if (b == kSub)
        return hex_byte(b) + QCoreApplication::translate("zelta::Check", " (SUB, the stream end byte)");
    if (b == kLf || b == kSoh)
        return hex_byte(b) + QCoreApplication::translate("zelta::Check", " (%1, a byte of the stream's start)")
                                 .arg(QLatin1String(b == kLf ? "LF" : "SOH"));
    return hex_byte(b);
}

// Includes 0x7F, which all_plain and control_bytes let pass: 0xFF arrives as 0x7F and has no
// character to show.
bool is_control(unsigned char b) { return b < 0x20 || b == 0x7F; }

// Indexed by the byte value, so it may be used only for bytes below 0x20, as control_bytes returns
// them.
const char* const kControlNames[32] = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "TAB", "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US",
};

QString quoted(std::string_view bytes) { return QLatin1Char('"') + marked_text(bytes) + QLatin1Char('"'); }

QString characters(long n)
{
    // The singular has its own string, because without a translation loaded %n would give "1
    // characters".
    if (n == 1)
        return QCoreApplication::translate("zelta::Check", "1 character");
    // %n takes an int, so a larger count is held at INT_MAX instead of wrapping.
    const int count = n > INT_MAX ? INT_MAX : int(n);
    return QCoreApplication::translate("zelta::Check", "%n characters", nullptr, count);
}

} // namespace

namespace {

// Said after a finding that breaks the programme.
QString breaking_sentence(const TTextItem& item, const Finding& finding)
{
    if (!finding_breaks(item, finding))
        return {};
    return QCoreApplication::translate("zelta::Check", " This %1.").arg(breaks_programme_words());
}

} // namespace

void check_entry(const TTextItem& item, int index, std::vector<Finding>& out)
{
    const std::string& text = item.text;
    const size_t n = text.size();
    const size_t sent = sent_text_length(item);
    if (sent < n)
        out.push_back({index, FindingKind::Cut, Setting::Mode, 0, static_cast<int>(std::min<size_t>(n, INT32_MAX))});
    // The casts turn negative values into large ones, so one comparison covers both bounds: a
    // speed of -1 becomes 255 and fails.
    const bool in_range = static_cast<uint32_t>(item.mode) < uint32_t(kModeCount)
        && static_cast<uint8_t>(item.speed) < 3 && static_cast<uint8_t>(item.duration) < 3;
    // Control bytes anywhere (a line break also beyond the cut) and the
    // ends of the text are what a file may not keep.
    const bool ends_kept = n == 0
        || (!ini::is_blank(text.front()) && !ini::is_blank(text.back()) && !is_quote(text.front())
            && n <= ini::kMaxTextLength);
    // The quick way out for ordinary entries, taken only when check_closely could add nothing. All
    // n bytes are tested, not just those sent, since a line break beyond the cut still changes in
    // a file. A Cut finding added above stays.
    if (in_range && ends_kept && all_plain(text.data(), n))
        return;
    check_closely(item, index, sent, out);
}

// Findings come in entry order with indexes from 0, and an entry can have several or none.
std::vector<Finding> check_playlist(const Playlist& playlist)
{
    std::vector<Finding> findings;
    int index = 0;
    for (const TTextItem& item : playlist.entries())
        check_entry(item, index++, findings);
    return findings;
}

bool has_finding(const TTextItem& item)
{
    std::vector<Finding> findings;
    check_entry(item, 0, findings);
    return !findings.empty();
}

// The text after the top bit of each byte is lost: 0xE4 becomes 0x64, the letter d.
std::string received_text(const TTextItem& item)
{
    std::string text = entry_text(item);
    for (char& c : text)
        c = static_cast<char>(c & 0x7F);
    return text;
}

// The other two kinds concern the header settings and the saved file, not the characters of the
// text.
bool shows_differently(FindingKind kind)
{
    return kind == FindingKind::Cut || kind == FindingKind::SevenBit || kind == FindingKind::Control;
}

// Expects the byte as it arrives: callers clear the top bit first, or 0x8D would not be seen as
// CR.
bool is_stream_byte(unsigned char arrives)
{
    return arrives == kSub || arrives == kCr || arrives == kLf || arrives == kSoh;
}

bool breaks_programme(const TTextItem& item)
{
    const size_t n = sent_text_length(item);
    // Stream bytes all lie below 0x20 and a high byte is not plain, so a plain text cannot hold
    // one even after masking.
    if (all_plain(item.text.data(), n))
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(item.text.data());
    return std::any_of(p, p + n, [](unsigned char b) { return is_stream_byte(b & 0x7F); });
}

// Ties the break to the finding that causes it: a 0x8D counts for SevenBit, a 0x0D for Control. An
// entry with both findings may therefore break through just one of them.
bool finding_breaks(const TTextItem& item, const Finding& finding)
{
    if (finding.kind == FindingKind::SevenBit) {
        const auto changes = seven_bit_changes(item);
        return std::any_of(changes.begin(), changes.end(), [](const SevenBitChange& c) { return is_stream_byte(c.arrives); });
    }
    if (finding.kind == FindingKind::Control) {
        const auto bytes = control_bytes(item).bytes;
        return std::any_of(bytes.begin(), bytes.end(), is_stream_byte);
    }
    return false;
}

// Worded to follow "This " in breaking_sentence, hence no capital and no full stop.
QString breaks_programme_words()
{
    return QCoreApplication::translate("zelta::Check", "breaks the programme: the display drops or misreads the entries after it");
}

// Gives each high byte once, in order of first appearance, however often it is sent.
std::vector<SevenBitChange> seven_bit_changes(const TTextItem& item)
{
    std::vector<SevenBitChange> changes;
    std::bitset<128> seen;
    const auto* p = reinterpret_cast<const unsigned char*>(item.text.data());
    for (size_t i = 0, n = sent_text_length(item); i < n; ++i) {
        // The 128 high values map to slots 0 to 127: 0xE4 uses slot 100.
        if (p[i] < 0x80 || seen[p[i] - 0x80])
            continue;
        seen.set(p[i] - 0x80);
        changes.push_back({p[i], static_cast<unsigned char>(p[i] & 0x7F)});
    }
    return changes;
}

ControlBytes control_bytes(const TTextItem& item)
{
    ControlBytes c;
    std::bitset<32> seen;
    const auto* p = reinterpret_cast<const unsigned char*>(item.text.data());
    const size_t n = sent_text_length(item);
    for (size_t i = 0; i < n; ++i) {
        if (p[i] >= 0x20)
            continue;
        // Negative first_cr means no CR so far, so later ones leave both numbers alone. For "AB",
        // CR, "CD" first_cr is 2 and after_cr is 2.
        if (p[i] == kCr && c.first_cr < 0) {
            c.first_cr = long(i);
            c.after_cr = long(n - i - 1);
        }
        if (!seen[p[i]]) {
            seen.set(p[i]);
            c.bytes.push_back(p[i]);
        }
    }
    return c;
}

unsigned char header_byte(const TTextItem& item, Setting setting)
{
    // Read from the header as built, so a message names the byte really sent and not the value in
    // the entry. Mode is at offset 0, duration at 4 and speed at 5.
    const auto header = entry_header(item);
    const size_t offset = setting == Setting::Mode ? 0 : setting == Setting::Duration ? 4 : 5;
    return static_cast<unsigned char>(header[offset]);
}

QString marked_text(std::string_view bytes)
{
    const QString s = decode_text(bytes);
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        // The hex shows the original byte, not the decoded character. Indexing bytes by i relies
        // on decode_text giving exactly one UTF-16 unit per byte.
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
            out += u'[' + hex_byte(static_cast<unsigned char>(bytes[size_t(i)])) + u']';
        else
            out += s[i];
    }
    return out;
}

QString finding_message(const TTextItem& item, const Finding& finding)
{
    switch (finding.kind) {
    case FindingKind::Cut:
        // The quoted text goes in last: a "%1" typed by the user would otherwise be taken as a
        // place for a later arg.
        return QCoreApplication::translate("zelta::Check", "Only %1 of %2 characters are shown in this mode: %3.")
            .arg(kFixedTextLength)
            .arg(item.text.size())
            .arg(quoted(std::string_view(item.text).substr(0, kFixedTextLength)));
    case FindingKind::SevenBit: {
        QStringList parts;
        for (const SevenBitChange& c : seven_bit_changes(item)) {
            const QString from = quoted(std::string_view(reinterpret_cast<const char*>(&c.sent), 1));
            if (is_control(c.arrives))
                parts << QCoreApplication::translate("zelta::Check", "%1 arrives as control byte %2").arg(from, byte_words(c.arrives));
            else
                parts << QCoreApplication::translate("zelta::Check", "%1 arrives as \"%2\"").arg(from, QString(QChar(char16_t(c.arrives))));
        }
        return parts.join(QStringLiteral("; ")) + u'.' + breaking_sentence(item, finding);
    }
    case FindingKind::Control: {
        const ControlBytes c = control_bytes(item);
        QStringList names;
        bool sub = false;
        for (unsigned char b : c.bytes) {
            names << QStringLiteral("%1 (%2)").arg(QLatin1String(kControlNames[b]), hex_byte(b));
            sub |= b == kSub;
        }
        QString m = QCoreApplication::translate("zelta::Check", "The text holds control characters: %1.").arg(names.join(QStringLiteral(", ")));
        if (c.first_cr >= 0) {
            m += QCoreApplication::translate("zelta::Check", " CR is also the record end byte");
            // With the CR at the very end nothing follows it, and the sentence closes without a
            // count.
            if (c.after_cr > 0)
                m += QCoreApplication::translate("zelta::Check", ": the %1 after the first CR follow a record end").arg(characters(c.after_cr));
            m += u'.';
        }
        if (sub)
            m += QCoreApplication::translate("zelta::Check", " SUB is also the stream end byte.");
        return m + breaking_sentence(item, finding);
    }
    case FindingKind::OutOfRange: {
        // The names are only marked for translation here and looked up when used. Their order must
        // match the values of Setting, which index them.
        static const char* const kNames[] = {QT_TRANSLATE_NOOP("zelta::Check", "Mode"), QT_TRANSLATE_NOOP("zelta::Check", "Speed"),
                                             QT_TRANSLATE_NOOP("zelta::Check", "Duration")};
        const int last = finding.setting == Setting::Mode ? kModeCount - 1 : 2;
        const unsigned char b = header_byte(item, finding.setting);
        QString m = QCoreApplication::translate("zelta::Check", "%1 %2 is outside 0 to %3: the header sends %4 for it")
                        .arg(QCoreApplication::translate("zelta::Check", kNames[int(finding.setting)]))
                        .arg(finding.value)
                        .arg(last)
                        .arg(byte_words(b));
        // The header loses its top bits as the text does: 0xFF would arrive as 0x7F.
        if (b > 0x7F)
            m += QCoreApplication::translate("zelta::Check", ", which arrives as %1").arg(byte_words(static_cast<unsigned char>(b & 0x7F)));
        return m + u'.';
    }
    case FindingKind::NotKept: {
        QStringList parts;
        if (finding.reasons & kBlanksAtEnds)
            parts << QCoreApplication::translate("zelta::Check", "the spaces or tabs at its start or end are dropped");
        if (finding.reasons & kQuoted)
            parts << QCoreApplication::translate("zelta::Check", "the quotation marks around it are dropped");
        if (finding.reasons & kLineBreak)
            parts << QCoreApplication::translate("zelta::Check", "each line break is saved as a space");
        if (finding.reasons & kTooLong)
            parts << QCoreApplication::translate("zelta::Check", "only its first %1 characters are read back").arg(ini::kMaxTextLength);
        return QCoreApplication::translate("zelta::Check", "Saved to a playlist file, this text does not come back as it is: %1.")
            .arg(parts.join(QStringLiteral("; ")));
    }
    }
    // Reached only by a kind without a case above, which then gives an empty message.
    return {};
}

// Fixed names, not translated, unlike the text of finding_message.
const char* kind_name(FindingKind kind)
{
    switch (kind) {
    case FindingKind::Cut: return "cut";
    case FindingKind::SevenBit: return "seven_bit";
    case FindingKind::Control: return "control";
    case FindingKind::OutOfRange: return "out_of_range";
    case FindingKind::NotKept: return "not_kept";
    }
    return "";
}

const char* setting_name(Setting setting)
{
    switch (setting) {
    case Setting::Mode: return "mode";
    case Setting::Speed: return "speed";
    case Setting::Duration: return "duration";
    }
    return "";
}

// Splits the bit set into names in a fixed order: kQuoted with kTooLong gives "quotes",
// "too_long". The pointers are to string literals, so they outlive the vector.
std::vector<const char*> reason_names(uint8_t reasons)
{
    std::vector<const char*> names;
    if (reasons & kBlanksAtEnds)
        names.push_back("blanks");
    if (reasons & kQuoted)
        names.push_back("quotes");
    if (reasons & kLineBreak)
        names.push_back("line_break");
    if (reasons & kTooLong)
        names.push_back("too_long");
    return names;
}

} // namespace zelta
