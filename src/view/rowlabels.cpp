/*
 * Builds a label from two separate catalogue lookups, prefix and value, both in the context
 * zelta::RowLabels. The *_text functions join the two, and the *_value functions return the second
 * alone; both go through value_text(), so a setting has the same word in either form. Nothing is
 * kept between calls.
 */
#include "view/rowlabels.h"

#include "model/textitem.h"

#include <QCoreApplication>

#include <string>

namespace zelta {
namespace {

// The painted words, marked for the catalogue; a translation must fit the
// label column (75 pixels) as the English does.
[[maybe_unused]] const struct {
    const char* source;
    // Must equal the `setting` that value_text() is called with, or the lookup misses the
    // translation.
    const char* comment;
} kWords[] = {
    QT_TRANSLATE_NOOP3("zelta::RowLabels", "slow", "speed"),
    QT_TRANSLATE_NOOP3("zelta::RowLabels", "medium", "speed"),
    QT_TRANSLATE_NOOP3("zelta::RowLabels", "fast", "speed"),
    QT_TRANSLATE_NOOP3("zelta::RowLabels", "long", "duration"),
    QT_TRANSLATE_NOOP3("zelta::RowLabels", "medium", "duration"),
    QT_TRANSLATE_NOOP3("zelta::RowLabels", "short", "duration"),
    QT_TRANSLATE_NOOP3("zelta::RowLabels", "no", "blink"),
    QT_TRANSLATE_NOOP3("zelta::RowLabels", "yes", "blink"),
};

QString value_text(std::string_view value, const char* setting)
{
    // The setting tells equal words apart: "medium" can be translated one way for "speed" and
    // another for "duration". The copy into a std::string supplies the terminating zero that a
    // string_view does not promise.
    return QCoreApplication::translate("zelta::RowLabels", std::string(value).c_str(), setting);
}

QString label(const char* prefix, std::string_view value, const char* setting)
{
    return QCoreApplication::translate("zelta::RowLabels", prefix) + value_text(value, setting);
}

} // namespace

QString speed_text(const TTextItem& item)
{
    return label(QT_TRANSLATE_NOOP("zelta::RowLabels", "spd:"), speed_label(item.speed), "speed");
}

QString duration_text(const TTextItem& item)
{
    return label(QT_TRANSLATE_NOOP("zelta::RowLabels", "dur:"), duration_label(item.duration), "duration");
}

QString blink_text(const TTextItem& item)
{
    return label(QT_TRANSLATE_NOOP("zelta::RowLabels", "blink:"), blink_label(item.blink ? 1 : 0), "blink");
}

QString speed_value(const TTextItem& item) { return value_text(speed_label(item.speed), "speed"); }

QString duration_value(const TTextItem& item) { return value_text(duration_label(item.duration), "duration"); }

QString blink_value(const TTextItem& item) { return value_text(blink_label(item.blink ? 1 : 0), "blink"); }

} // namespace zelta
