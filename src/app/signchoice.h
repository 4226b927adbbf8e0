#pragma once
// The named signs in the port chooser: an entry for each, "Shop window –
// ttyUSB0", above the machine's ports. Choosing one sets the port to the
// sign's port or address; the field then shows the sign's name. The sign
// or port last chosen is kept with the program's settings for the next
// start.
#include "app/portchooser.h"
#include "signs/signs.h"

#include <QList>
#include <QString>

#include <vector>

namespace zelta {

class SignChoice {
public:
    // Reads both signs files anew (the user's and the machine's).
    void reload();
    const SignBook& book() const { return book_; }

    // The chooser's entries for the signs, which stand above the ports.
    QList<PortEntry> entries() const;

    static QString entryText(const Sign& sign);

    // What a send on `port` is called: the sign of the entry last picked
    // (`picked`, its words) when it stands for that port, else the first
    // sign on it, else the port itself.
    QString nameFor(const QString& port, const QString& picked) const;

    // Keeps the choice for the next start: the sign `picked` stands for
    // when it is on `port`, else the port.
    void remember(const QString& port, const QString& picked) const;
    // The choice kept by the last start: the port, and the entry's words
    // when it was a sign still named. Empty when nothing was kept.
    struct Recalled {
        QString port;
        QString entry;
    };
    Recalled recall() const;

private:
    const Sign* picked_sign(const QString& port, const QString& picked) const;
    SignBook book_;
};

} // namespace zelta
