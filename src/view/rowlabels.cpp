#include "view/rowlabels.h"

#include "model/textitem.h"

namespace zelta {
namespace {

QString label(const char* prefix, std::string_view value)
{
    return QLatin1String(prefix) + QLatin1String(value.data(), static_cast<qsizetype>(value.size()));
}

} // namespace

QString speed_text(const TTextItem& item) { return label("spd:", speed_label(item.speed)); }
QString duration_text(const TTextItem& item) { return label("dur:", duration_label(item.duration)); }
QString blink_text(const TTextItem& item) { return label("blink:", blink_label(item.blink ? 1 : 0)); }

} // namespace zelta
