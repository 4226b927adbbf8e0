/*
 * Turns the bytes of entry text into UTF-16 for the screen and back, one byte for one character.
 * Both directions rest on a single table for bytes 0x80 to 0xFF; bytes below that are ASCII and
 * pass unchanged. Encoding composes the text first, because the table holds letters with their
 * marks built in and no combining marks. Where ICU gives no normalizer or reports an error, text
 * goes on uncomposed instead of failing.
 */
#include "model/codepage.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <climits>
#include <unordered_map>

namespace zelta {
namespace {

// Unicode of bytes 0x80 to 0xFF.
constexpr std::array<char16_t, 128> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x0088, 0x2030, 0x0160, 0x2039, 0x015A, 0x0164, 0x017D, 0x0179,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x0098, 0x2122, 0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A,  // 0x98
    0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6, 0x00A7,  // 0xA0
    0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B,  // 0xA8
    0x00B0, 0x00B1, 0x02DB, 0x0142, 0x00B4, 0x00B5, 0x00B6, 0x00B7,  // 0xB0
    0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C,  // 0xB8
    0x0154, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7,  // 0xC0
    0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD, 0x00CE, 0x010E,  // 0xC8
    0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7,  // 0xD0
    0x0158, 0x016E, 0x00DA, 0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF,  // 0xD8
    0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,  // 0xE0
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F,  // 0xE8
    0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4, 0x0151, 0x00F6, 0x00F7,  // 0xF0
    0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,  // 0xF8
};

// The inverse of kHigh, holding only the upper 128 bytes: encode_text must deal with ASCII itself
// before it looks here.
const std::unordered_map<char16_t, char>& reverse_table()
{
    // Built on the first call and kept for the life of the program, so callers may hold the
    // reference.
    static const auto table = [] {
        std::unordered_map<char16_t, char> t;
        for (int i = 0; i < 128; ++i)
            t.emplace(kHigh[i], static_cast<char>(0x80 + i));
        return t;
    }();
    return table;
}

} // namespace

QString decode_text(std::string_view bytes)
{
    QString out;
    out.resize(static_cast<qsizetype>(bytes.size()));
    QChar* dst = out.data();
    // The loop variable is unsigned so that bytes from 0x80 up do not turn negative and index
    // outside the table: 0x80 gives index 0, U+20AC.
    for (unsigned char b : bytes)
        *dst++ = QChar(b < 0x80 ? char16_t(b) : kHigh[b - 0x80]);
    return out;
}

namespace {

const icu::Normalizer2* nfc()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
}

// ICU counts in 32 bits: a longer text is taken as it is.
icu::UnicodeString icu_view(QStringView text)
{
    // The false says that the text need not end in a NUL. ICU reads the caller's characters in
    // place here, without copying, so they must outlive the returned object.
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

// True means "leave it alone" rather than strictly "composed": it is also the answer without a
// normalizer, on an ICU error and for a text too long for icu_view's 32-bit length. composed
// relies on this.
bool is_composed(QStringView text)
{
    // Nothing below U+0300 (the first combining mark) changes.
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x300; }))
        return true;
    const icu::Normalizer2* n = nfc();
    if (!n || text.size() > INT32_MAX)
        return true;
    UErrorCode status = U_ZERO_ERROR;
    const bool yes = n->isNormalized(icu_view(text), status);
    return U_FAILURE(status) || yes;
}

} // namespace

// When in doubt the answer is yes: without a normalizer, composing two texts together costs work,
// while keeping them apart could leave a letter and its mark uncomposed.
bool composes_with_previous(QChar first)
{
    if (first.unicode() < 0x300)
        return false;
    // Half of a pair: whatever it is, it may.
    if (first.isSurrogate())
        return true;
    const icu::Normalizer2* n = nfc();
    return !n || !n->hasBoundaryBefore(first.unicode());
}

QString composed(QStringView text)
{
    if (is_composed(text))
        return text.toString();
    UErrorCode status = U_ZERO_ERROR;
    // nfc() cannot be null here and the length fits 32 bits, since is_composed returns true in
    // both of those cases and the text has already gone back unchanged.
    const icu::UnicodeString out = nfc()->normalize(icu_view(text), status);
    if (U_FAILURE(status))
        return text.toString();
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

QString visible_bidi_controls(QStringView text)
{
    const auto is_bidi = [](char16_t c) {
        return c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
    };
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Padding to four digits matters for U+061C, whose hexadecimal number is only "61C".
        if (is_bidi(c.unicode()))
            out += QStringLiteral("[U+%1]").arg(QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0'));
        else
            out += c;
    }
    return out;
}

std::string encode_text(QStringView input)
{
    // Owns the composed text that the view below may point into, so it has to live as long as the
    // loop.
    QString holder;
    QStringView text = input;
    if (!is_composed(input)) {
        holder = composed(input);
        text = holder;
    }
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    const auto& rev = reverse_table();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // Without this step a surrogate pair would give two '?'. A lone half is not skipped over
        // and gives one of its own.
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i; // one character, one '?'
        // A composed U+00E9 is found as byte 0xE9; left as "e" and U+0301 it would have come out
        // as "e?".
        auto it = rev.find(c);
        out.push_back(it == rev.end() ? '?' : it->second);
    }
    return out;
}

} // namespace zelta
