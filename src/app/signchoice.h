#pragma once
// The named signs in the port chooser: an entry for each, "Shop window –
// ttyUSB0", above the machine's ports. Choosing one sets the port to the
// sign's port or address.
#include "signs/signs.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zelta {

class SignChoice {
public:
    // Reads both signs files anew (the user's and the machine's).
    void reload();
    const SignBook& book() const { return book_; }

    // The chooser's names: the signs first, then ports.
    QStringList entries(const QStringList& ports) const;
    // The port an entry stands for: a sign's port, or the entry itself.
    QString portOf(const QString& entry) const;
    // The entry to show for port: chosen when it is a sign's entry for
    // that port, otherwise the port's own name.
    QString entryFor(const QString& port, const QString& chosen) const;

    static QString entryText(const Sign& sign);

private:
    SignBook book_;
};

} // namespace zelta
