#pragma once
// The window's language: its own catalogue and Qt's (file dialog, standard
// buttons), chosen from the locale as gettext chooses. English is the
// source language: it needs no catalogue and is what every failure falls
// back to.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace zelta {

// The languages the environment asks for, best first: LANGUAGE's list
// (unless the locale is C or POSIX, where gettext ignores it), else the
// first set of LC_ALL, LC_MESSAGES, LANG. Each as "cs_CZ", without codeset
// or modifier. Empty for C, POSIX or nothing set.
QStringList wanted_languages(const std::function<QByteArray(const char*)>& getenv = {});

// The catalogue language for `wanted`: the first entry, or its language
// part ("cs" for "cs_CZ"), that has a catalogue of this program; empty
// when English (or an unknown language) comes first.
QString catalogue_language(const QStringList& wanted);

// Installs into the running application this program's catalogue and
// Qt's own for the environment's language. Returns the language used,
// empty for English.
QString install_translations();

} // namespace zelta
