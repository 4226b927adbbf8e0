/*
 * Turns a playlist into JSON text and back. On the way out, each entry's text is decoded from the
 * code page, escaped and written with its other fields on a line of its own. On the way in, Qt's
 * parser checks the syntax, then the top level and each entry are checked strictly, unknown keys
 * included. The first problem found fills error and ends the reading, so a caller gets either a
 * complete playlist or none.
 */
#include "files/playlistjson.h"

#include "files/playlistreader.h"
#include "model/codepage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zelta {

// Adds the enclosing quotes itself, so s is the plain text. It goes by UTF-16 units: a character
// beyond U+FFFF passes through as its two surrogates, unescaped.
void append_json_string(QString& out, const QString& s)
{
    out += u'"';
    for (const QChar ch : s) {
        const char16_t c = ch.unicode();
        switch (c) {
        case u'"': out += u"\\\""; break;
        case u'\\': out += u"\\\\"; break;
        case u'\n': out += u"\\n"; break;
        case u'\r': out += u"\\r"; break;
        case u'\t': out += u"\\t"; break;
        default:
            // Control characters (C0, DEL, C1) escaped, so the output stays readable.
            if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
                out += QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0'));
            else
                out += ch;
        }
    }
    out += u'"';
}

namespace {

// Line and column (1-based, columns in characters) of a byte offset.
QString position(const QByteArray& text, qsizetype offset)
{
    // Keeps the loop within the text whatever offset the parser gives; the text's size itself
    // stands for the place just after its end.
    offset = std::clamp<qsizetype>(offset, 0, text.size());
    int line = 1, column = 1;
    for (qsizetype i = 0; i < offset; ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == '\n') {
            ++line;
            column = 1;
        } else if ((b & 0xC0) != 0x80) { // not a UTF-8 continuation byte
            ++column;
        }
    }
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

// A JSON number that is a whole number within [lo, hi].
std::optional<int64_t> integer_in(const QJsonValue& v, int64_t lo, int64_t hi)
{
    if (!v.isDouble())
        return std::nullopt;
    const double d = v.toDouble();
    // Written as a negated "within", so that NaN, for which every comparison is false, is refused
    // too. 3.0 and 1e2 pass, 2.5 does not. The range check must come before the cast, which is
    // undefined for values that int64_t cannot hold.
    if (!(d >= double(lo) && d <= double(hi)) || std::floor(d) != d)
        return std::nullopt;
    return static_cast<int64_t>(d);
}

// The first character of s that the code page cannot hold, as "U+XXXX".
std::optional<QString> unencodable(const QString& s, const std::string& encoded)
{
    // Decodes the encoded text again and compares: the first unit that did not survive the round
    // trip belongs to the character to report.
    const QString back = zelta::decode_text(encoded);
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (i < back.size() && back[i] == s[i])
            continue;
        char32_t cp = s[i].unicode();
        // Joins a surrogate pair, so that the message names U+1F600 and not its half U+D83D.
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate())
            cp = QChar::surrogateToUcs4(s[i], s[i + 1]);
        return QStringLiteral("U+%1").arg(uint(cp), 4, 16, QLatin1Char('0')).toUpper();
    }
    return std::nullopt;
}

// Fills e from one JSON object. A key that is absent leaves its field as the caller constructed
// it; on false, e may be partly filled and error says why.
bool read_entry(const QJsonValue& value, int index, TTextItem& e, QString& error)
{
    const QString where = QStringLiteral("entry %1").arg(index);
    if (!value.isObject()) {
        error = where + QStringLiteral(" is not an object");
        return false;
    }
    const QJsonObject o = value.toObject();
    // Returns false on every call, so a check can set the message and leave in one statement.
    const auto fail = [&](const QString& key, const char* what) {
        error = QStringLiteral("%1: \"%2\" %3").arg(where, key, QLatin1String(what));
        return false;
    };
    for (auto it = o.begin(); it != o.end(); ++it) {
        const QString key = it.key();
        const QJsonValue v = it.value();
        if (key == u"text") {
            if (!v.isString())
                return fail(key, "must be a string");
            // The composed string is both encoded and compared; comparing the raw one instead
            // could report a difference that only composing made.
            const QString s = zelta::composed(v.toString());
            e.text = zelta::encode_text(s);
            if (const auto bad = unencodable(s, e.text)) {
                error = QStringLiteral("%1: \"text\" has a character outside the code page (Windows-1250): %2")
                            .arg(where, *bad);
                return false;
            }
        } else if (key == u"mode") {
            const auto n = integer_in(v, INT32_MIN, INT32_MAX);
            if (!n)
                return fail(key, "must be an integer from -2147483648 to 2147483647");
            e.mode = static_cast<int32_t>(*n);
        } else if (key == u"speed" || key == u"duration") {
            // Out of range is an error here, while a playlist file's value keeps its low 8 bits:
            // 200 is refused rather than becoming -56.
            const auto n = integer_in(v, INT8_MIN, INT8_MAX);
            if (!n)
                return fail(key, "must be an integer from -128 to 127");
            (key == u"speed" ? e.speed : e.duration) = static_cast<int8_t>(*n);
        } else if (key == u"inverse" || key == u"blink") {
            if (!v.isBool())
                return fail(key, "must be true or false");
            (key == u"inverse" ? e.inverse : e.blink) = v.toBool();
        } else {
            // Without this, a misspelt key would go unnoticed and its field would keep the
            // default.
            error = QStringLiteral("%1: unknown key \"%2\"").arg(where, key);
            return false;
        }
    }
    return true;
}

} // namespace

QByteArray playlist_to_json(const Playlist& playlist)
{
    QString out = QStringLiteral("{\n  \"entries\": [");
    bool first = true;
    for (const TTextItem& e : playlist.entries()) {
        // The comma goes before each entry but the first, since JSON allows none after the last.
        out += first ? u"\n    {\"text\": " : u",\n    {\"text\": ";
        first = false;
        // Appended apart from the arg() chain below, where a "%1" inside the entry's text could be
        // taken for a placeholder.
        append_json_string(out, zelta::decode_text(e.text));
        out += QStringLiteral(", \"mode\": %1, \"inverse\": %2, \"speed\": %3, \"duration\": %4, \"blink\": %5}")
                   .arg(e.mode)
                   .arg(QLatin1String(e.inverse ? "true" : "false"))
                   .arg(int(e.speed))
                   .arg(int(e.duration))
                   .arg(QLatin1String(e.blink ? "true" : "false"));
    }
    // first is still true when there were no entries, which gives "entries": [] on one line.
    out += first ? u"]\n}\n" : u"\n  ]\n}\n";
    return out.toUtf8();
}

std::optional<Playlist> playlist_from_json(const QByteArray& json, QString& error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &pe);
    if (pe.error != QJsonParseError::NoError) {
        error = position(json, pe.offset) + QStringLiteral(": ") + pe.errorString();
        return std::nullopt;
    }
    const QString shape = QStringLiteral("expected an object {\"entries\": [...]}");
    if (!doc.isObject()) {
        error = shape;
        return std::nullopt;
    }
    const QJsonObject top = doc.object();
    for (auto it = top.begin(); it != top.end(); ++it) {
        if (it.key() != u"entries") {
            error = QStringLiteral("unknown key \"%1\" (%2)").arg(it.key(), shape);
            return std::nullopt;
        }
    }
    // A missing key gives an undefined value, which is no array either, so this one check covers
    // both cases.
    const QJsonValue entries = top.value(u"entries");
    if (!entries.isArray()) {
        error = shape;
        return std::nullopt;
    }
    const QJsonArray array = entries.toArray();
    // Checked before the size and the indexes are narrowed to int below.
    if (array.size() > zelta::kMaxPlaylistEntries) {
        // More than a playlist file gives back when it is read.
        error = QStringLiteral("too many entries: %1 (at most %2)")
                    .arg(array.size())
                    .arg(zelta::kMaxPlaylistEntries);
        return std::nullopt;
    }
    Playlist p;
    p.reserve(int(array.size()));
    for (qsizetype i = 0; i < array.size(); ++i) {
        TTextItem e;
        // read_entry has set error by then; entries are numbered from 0, so a fault in the third
        // one reads "entry 2".
        if (!read_entry(array[i], int(i), e, error))
            return std::nullopt;
        p.append(std::move(e));
    }
    return p;
}

} // namespace zelta
