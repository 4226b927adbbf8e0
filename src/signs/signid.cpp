/*
 * Derives a distinct ASCII id from each sign's name: the name is reduced to a slug, and a number
 * is added while an earlier id holds it.
 */
#include "signs/signid.h"

#include "link/fit.h"
#include "model/codepage.h"

#include <set>

namespace zelta {

QString sign_slug(const QString& name)
{
    // Letters with marks read as their plain letters (Kavárna -> kavarna).
    const std::string plain = fitted_text(encode_text(name));
    QString slug;
    // Remembers a run of other characters until the next letter or digit, so "Shop -- 2" gives
    // "shop-2" and no slug begins or ends with "-".
    bool dash = false;
    for (const char c : plain) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum) {
            if (dash && !slug.isEmpty())
                slug += QLatin1Char('-');
            dash = false;
            slug += QLatin1Char(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
        } else {
            dash = true;
        }
        if (slug.size() >= 64)
            break;
    }
    return slug.isEmpty() ? QStringLiteral("sign") : slug;
}

std::vector<QString> sign_ids(const std::vector<Sign>& signs)
{
    std::set<QString> taken = {QStringLiteral("all"), QStringLiteral("bridge")};
    std::vector<QString> ids;
    ids.reserve(signs.size());
    for (const Sign& s : signs) {
        // Numbered ids are taken too: "A", "a" and "a 2" become "a", "a-2" and "a-2-2".
        const QString base = sign_slug(s.name);
        QString id = base;
        for (int n = 2; taken.count(id); ++n)
            id = base + QLatin1Char('-') + QString::number(n);
        taken.insert(id);
        ids.push_back(id);
    }
    return ids;
}

} // namespace zelta
