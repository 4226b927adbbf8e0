#include "view/rowwords.h"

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
    QT_TRANSLATE_NOOP("zelta::ModeWords", "scroll left"),
    QT_TRANSLATE_NOOP("zelta::ModeWords", "letter by letter"),
    QT_TRANSLATE_NOOP("zelta::ModeWords", "scroll left and hold"),
    QT_TRANSLATE_NOOP("zelta::ModeWords", "scroll down"),
    QT_TRANSLATE_NOOP("zelta::ModeWords", "scroll up"),
    QT_TRANSLATE_NOOP("zelta::ModeWords", "wipe down"),
    QT_TRANSLATE_NOOP("zelta::ModeWords", "wipe up"),
};

QString words(std::string_view label)
{
    // An out-of-range value shows as "?" in the row.
    if (label == "?")
        return QStringLiteral("unknown");
    return QString::fromLatin1(label.data(), static_cast<qsizetype>(label.size()));
}

} // namespace

QString mode_words(int mode)
{
    if (mode < 0 || mode >= kModeCount)
        return QStringLiteral("unknown (%1)").arg(mode);
    return QString::fromLatin1(kModeWords[static_cast<size_t>(mode)]);
}

QString mode_tip(int mode, bool inverse)
{
    QString s = mode < 0 || mode >= kModeCount
                    ? QCoreApplication::translate("zelta::ModeWords", "unknown (%1)").arg(mode)
                    : QCoreApplication::translate("zelta::ModeWords", kModeWords[static_cast<size_t>(mode)]);
    if (inverse)
        s = QCoreApplication::translate("zelta::ModeWords", "%1, inverse").arg(s);
    return s;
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
    QString s = QStringLiteral("mode ") + mode_words(item.mode);
    if (item.inverse)
        s += QStringLiteral(", inverse");
    if (shows_speed(item.mode))
        s += QStringLiteral(", speed ") + words(speed_label(item.speed));
    if (shows_duration(item.mode))
        s += QStringLiteral(", duration ") + words(duration_label(item.duration));
    if (shows_blink(item.mode) && item.blink)
        s += QStringLiteral(", blink");
    const QString text = shown_text(item.text);
    return text.isEmpty() ? s + QStringLiteral(", no text") : s + QStringLiteral(": ") + text;
}

QString row_name(int index, int count, const QString& words)
{
    return QStringLiteral("Row %1 of %2, ").arg(index + 1).arg(count) + words;
}

QString menu_cell_words(int position)
{
    const int mode = mode_for_position(position);
    QString s = QStringLiteral("Mode %1, %2").arg(mode).arg(mode_words(mode));
    if (inverse_for_position(position))
        s += QStringLiteral(", inverse");
    return s;
}

} // namespace zelta
