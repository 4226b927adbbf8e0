/*
 * Puts an entry into words by joining translated fragments in a fixed order: mode, inverse,
 * settings, text, then what the display shows if there is a finding. row_words() asks the same
 * shows_* functions as the painter, so it names the settings whose labels are painted. Quoted text
 * first goes through quoted_head(), which bounds the work on a huge entry.
 */
#include "view/rowwords.h"

#include "link/check.h"
#include "model/codepage.h"
#include "model/textitem.h"
#include "view/drawtext.h"
#include "view/rowinteraction.h"
#include "view/rowlabels.h"

#include <QCoreApplication>

#include <array>
#include <limits>

namespace zelta {
namespace {

// Each icon's picture, in the words of what it does.
// Screen readers get them as they stand, tooltips translated.
constexpr std::array<const char*, kModeCount> kModeWords = {
    QT_TRANSLATE_NOOP("zelta::RowWords", "scroll left"),
    QT_TRANSLATE_NOOP("zelta::RowWords", "letter by letter"),
    QT_TRANSLATE_NOOP("zelta::RowWords", "scroll left and hold"),
    QT_TRANSLATE_NOOP("zelta::RowWords", "scroll down"),
    QT_TRANSLATE_NOOP("zelta::RowWords", "scroll up"),
    QT_TRANSLATE_NOOP("zelta::RowWords", "wipe down"),
    QT_TRANSLATE_NOOP("zelta::RowWords", "wipe up"),
};

QString words(std::string_view label)
{
    // An out-of-range value shows as "?" in the row.
    if (label == "?")
        return QCoreApplication::translate("zelta::RowWords", "unknown");
    // The setting labels, read out in the window's language.
    static const char* const kLabels[] = {
        QT_TRANSLATE_NOOP("zelta::RowWords", "slow"), QT_TRANSLATE_NOOP("zelta::RowWords", "medium"),
        QT_TRANSLATE_NOOP("zelta::RowWords", "fast"), QT_TRANSLATE_NOOP("zelta::RowWords", "long"),
        QT_TRANSLATE_NOOP("zelta::RowWords", "short"),
    };
    // The lookup uses the matching literal from the table, which is the string marked for the
    // catalogue.
    for (const char* known : kLabels)
        if (label == known)
            return QCoreApplication::translate("zelta::RowWords", known);
    // A label outside the table is returned untranslated.
    return QString::fromLatin1(label.data(), static_cast<qsizetype>(label.size()));
}

} // namespace

QString mode_words(int mode)
{
    // The check must precede the indexing: a mode read from a file can be negative or too large
    // for kModeWords.
    if (mode < 0 || mode >= kModeCount)
        return QCoreApplication::translate("zelta::RowWords", "unknown (%1)").arg(mode);
    return QCoreApplication::translate("zelta::RowWords", kModeWords[static_cast<size_t>(mode)]);
}

QString mode_tip(int mode, bool inverse)
{
    QString s = mode < 0 || mode >= kModeCount
                    ? QCoreApplication::translate("zelta::RowWords", "unknown (%1)").arg(mode)
                    : QCoreApplication::translate("zelta::RowWords", kModeWords[static_cast<size_t>(mode)]);
    if (inverse)
        s = QCoreApplication::translate("zelta::RowWords", "%1, inverse").arg(s);
    return s;
}

TTextItem quoted_head(const TTextItem& item)
{
    // The values follow the field order of TTextItem, so a field added or moved there has to be
    // matched here. An empty text is fine, since substr() from 0 then gives an empty string.
    return {item.mode, item.text.substr(0, kQuotedBytes), item.inverse, item.speed, item.duration, item.blink};
}

QString shown_text(std::string_view bytes)
{
    QStringList lines;
    for (const EditLine& line : edit_lines(decode_text(bytes), std::numeric_limits<int>::max()))
        lines << line.chars;
    return lines.join(u'\n');
}

QString row_words(const TTextItem& item)
{
    QString s = QCoreApplication::translate("zelta::RowWords", "mode ") + mode_words(item.mode);
    if (item.inverse)
        s += QCoreApplication::translate("zelta::RowWords", ", inverse");
    if (shows_speed(item.mode))
        s += QCoreApplication::translate("zelta::RowWords", ", speed ") + words(speed_label(item.speed));
    if (shows_duration(item.mode))
        s += QCoreApplication::translate("zelta::RowWords", ", duration ") + words(duration_label(item.duration));
    if (shows_blink(item.mode) && item.blink)
        s += QCoreApplication::translate("zelta::RowWords", ", blink");
    const TTextItem head = quoted_head(item);
    // Exactly 2000 bytes are quoted whole without the mark; with 2001 the last byte is dropped and
    // "…" is added.
    const QString more = item.text.size() > kQuotedBytes ? QStringLiteral("\u2026") : QString();
    const QString text = shown_text(head.text);
    s += text.isEmpty() ? QCoreApplication::translate("zelta::RowWords", ", no text")
                        : QCoreApplication::translate("zelta::RowWords", ": ") + text + more;
    // What the row's mark stands for.
    const auto received = [&] {
        const std::string bytes = received_text(head);
        // The "…" appears only if the quoting limit itself cut the received text. If a 3000-byte
        // entry yields 16 received bytes, the display's own limit ended it, and no mark is added.
        return marked_text(bytes) + (bytes.size() < kQuotedBytes ? QString() : more);
    };
    // Both checks look at the whole entry, not at `head`, so a finding past the quoted bytes is
    // still announced. The error is tested first, so a row with both is called an error and not a
    // warning.
    if (breaks_programme(item))
        s += QCoreApplication::translate("zelta::RowWords", "; error, the text breaks the programme, the display shows: ")
             + received();
    else if (has_finding(item))
        s += QCoreApplication::translate("zelta::RowWords", "; warning, the display shows: ") + received();
    return s;
}

QString row_name(int index, int count, const QString& words)
{
    // `words` is appended after the arg() calls, so a "%1" typed into an entry's text is not taken
    // for a placeholder. Index 3 of 7 gives "Row 4 of 7, ".
    return QCoreApplication::translate("zelta::RowWords", "Row %1 of %2, ").arg(index + 1).arg(count) + words;
}

QString menu_cell_words(int position)
{
    const int mode = mode_for_position(position);
    // Position 10 lies in the second column: mode 10 - 7 = 3, so the result is "Mode 3, scroll
    // down, inverse".
    QString s = QCoreApplication::translate("zelta::RowWords", "Mode %1, %2").arg(mode).arg(mode_words(mode));
    if (inverse_for_position(position))
        s += QCoreApplication::translate("zelta::RowWords", ", inverse");
    return s;
}

} // namespace zelta
