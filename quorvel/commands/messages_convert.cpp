/*
 * Holds the German and French wording of the message for output that couldn't be written.
 */
#include "i18n.h"

namespace {
const quorvel::i18n::MessageTable table{
    {"couldn't write {out}: {detail}", "{out} konnte nicht geschrieben werden: {detail}",
     "impossible d’écrire {out}\u00a0: {detail}"},
};
}  // namespace
