/*
 * Keeps the signs that reload() last read and gives the port chooser one entry for each, in the
 * book's order.
 */
#include "app/signchoice.h"

namespace zelta {

void SignChoice::reload() { book_ = load_signs(); }

QString SignChoice::entryText(const Sign& sign)
{
    return sign.name + QStringLiteral(" \u2013 ") + sign.port;
}

QList<PortEntry> SignChoice::entries() const
{
    QList<PortEntry> entries;
    for (const Sign& s : book_.signs)
        entries.append({s.port, entryText(s)});
    return entries;
}

} // namespace zelta
