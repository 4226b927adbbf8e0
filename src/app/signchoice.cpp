/*
 * Offers the named signs as chooser entries, each a text of name and port, and turns a picked text
 * back into its sign. Lookups go over the signs that the last reload() put in book_. remember()
 * writes a sign name and a port to the settings, and recall() holds them against the book as it is
 * now.
 */
#include "app/signchoice.h"

#include <QSettings>

namespace zelta {
namespace {

const QString kSignKey = QStringLiteral("port/sign");
const QString kPortKey = QStringLiteral("port/port");

QSettings settings() { return QSettings(QStringLiteral("zelta-control"), QStringLiteral("zelta-control")); }

} // namespace

void SignChoice::reload() { book_ = load_signs(); }

QString SignChoice::entryText(const Sign& sign)
{
    return sign.name + QStringLiteral(" \u2013 ") + sign.port;
}

QList<PortEntry> SignChoice::entries() const
{
    QList<PortEntry> entries;
    for (const Sign& s : book_.signs)
        entries.append({s.port, entryText(s), s.name});
    return entries;
}

// The pointer goes into book_ and lasts only until the next reload().
const Sign* SignChoice::picked_sign(const QString& port, const QString& picked) const
{
    for (const Sign& s : book_.signs)
        if (s.port == port && entryText(s) == picked)
            return &s;
    return nullptr;
}

QString SignChoice::nameFor(const QString& port, const QString& picked) const
{
    if (const Sign* s = picked_sign(port, picked))
        return s->name;
    for (const Sign& s : book_.signs)
        if (s.port == port)
            return s.name;
    return port;
}

void SignChoice::remember(const QString& port, const QString& picked) const
{
    QSettings s = settings();
    const Sign* sign = picked_sign(port, picked);
    // Without a sign the empty name replaces the one kept before, which recall() would otherwise
    // put ahead of the port.
    s.setValue(kSignKey, sign ? sign->name : QString());
    s.setValue(kPortKey, port);
}

SignChoice::Recalled SignChoice::recall() const
{
    QSettings s = settings();
    Recalled r;
    r.port = s.value(kPortKey).toString();
    // A sign renamed or gone leaves its port; one moved takes its new port.
    if (const Sign* sign = book_.find(s.value(kSignKey).toString())) {
        r.port = sign->port;
        r.entry = entryText(*sign);
    }
    return r;
}

} // namespace zelta
