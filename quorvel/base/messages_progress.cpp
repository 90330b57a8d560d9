#include "i18n.h"

namespace {

// clang-format off
const quorvel::i18n::MessageTable table{
    {"Reading", "Lesen", "Lecture"},
    {"Preparing", "Vorbereiten", "Préparation"},
    {"Pairing", "Paaren", "Appariement"},
    {"Matching names", "Namen abgleichen", "Rapprochement des noms"},
    {"Reviewing", "Prüfen", "Examen"},
    {"Writing", "Schreiben", "Écriture"},
};
// clang-format on

}  // namespace
