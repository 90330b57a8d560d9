// The languages the engine speaks besides English: each one's name, number separators
// and the report's translations of result column headers and "Matched by" values.
// Their messages are not here: every module registers its own (i18n::MessageTable).
#pragma once

#include <vector>

#include "catalog.h"

namespace quorvel::locales {

// One catalog per language, with empty `messages`, in the order of SUPPORTED. Adding a
// language means adding its catalog here and a translation to every message table.
const std::vector<i18n::Catalog>& catalogs();

}  // namespace quorvel::locales
