#include "app/signchoice.h"

namespace zelta {

void SignChoice::reload() { book_ = load_signs(); }

QString SignChoice::entryText(const Sign& sign)
{
    return sign.name + QStringLiteral(" \u2013 ") + sign.port;
}

QStringList SignChoice::entries(const QStringList& ports) const
{
    QStringList names;
    for (const Sign& s : book_.signs)
        names << entryText(s);
    return names + ports;
}

QString SignChoice::portOf(const QString& entry) const
{
    for (const Sign& s : book_.signs)
        if (entryText(s) == entry)
            return s.port;
    return entry;
}

QString SignChoice::entryFor(const QString& port, const QString& chosen) const
{
    if (!chosen.isEmpty() && portOf(chosen) == port && chosen != port)
        return chosen;
    return port;
}

} // namespace zelta
