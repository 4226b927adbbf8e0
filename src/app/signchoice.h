#pragma once
// The named signs in the port chooser: an entry for each, "Shop window –
// ttyUSB0", above the machine's ports. Choosing one sets the port to the
// sign's port or address.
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

private:
    SignBook book_;
};

} // namespace zelta
