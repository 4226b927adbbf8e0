#pragma once
// Each sign's id, for topics and the like: an ASCII slug of its name
// (lower-case letters, digits and "-"), the same for the same signs in the
// same order. Where two names give the same slug the later one gets "-2",
// "-3"; "all" and "bridge" are never a sign's id (they mean every sign and
// the bridge itself).
#include "signs/signs.h"

#include <QString>

#include <vector>

namespace zelta {

QString sign_slug(const QString& name);
// The id of each sign of the book, in its order.
std::vector<QString> sign_ids(const std::vector<Sign>& signs);

} // namespace zelta
