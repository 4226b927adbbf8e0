#include "view/fontchoice.h"

#include <QFontDatabase>
#include <QHash>

#include <algorithm>

namespace zelta {

QString first_installed_family(const QStringList& preferred)
{
    static QHash<QStringList, QString> found; // GUI thread only
    const auto known = found.constFind(preferred);
    if (known != found.constEnd())
        return *known;
    QString family;
    const QStringList installed = QFontDatabase::families();
    for (const QString& name : preferred) {
        const auto at = std::find_if(installed.begin(), installed.end(), [&](const QString& f) {
            return f.compare(name, Qt::CaseInsensitive) == 0;
        });
        if (at != installed.end()) {
            family = *at;
            break;
        }
    }
    found.insert(preferred, family);
    return family;
}

QFont font_of(const QStringList& preferred, QFont::StyleHint hint, int pixel_size)
{
    QFont f;
    const QString family = first_installed_family(preferred);
    if (!family.isEmpty())
        f.setFamily(family);
    f.setStyleHint(hint);
    f.setPixelSize(pixel_size);
    return f;
}

} // namespace zelta
