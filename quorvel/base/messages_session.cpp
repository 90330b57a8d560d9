/*
 * Supplies the German and French wording for failures to create a private folder or to read a
 * recipe file, found by the English text that comes first in each entry.
 */
#include "i18n.h"

namespace {
// The {detail} that `make_folder` passes is system error text from `strerror`, so it is not
// translated by this table.
const quorvel::i18n::MessageTable table{
    {"couldn't create a private folder in {folder}: {detail}",
     "Konnte keinen privaten Ordner in {folder} anlegen: {detail}",
     "Impossible de créer un dossier privé dans {folder} : {detail}"},
    {"couldn't read {file}: {detail}", "Konnte {file} nicht lesen: {detail}",
     "Impossible de lire {file} : {detail}"},
    {"{file} is larger than {kb} KB, so Quorvel did not read it. A recipe is a few KB.",
     "{file} ist größer als {kb} KB, deshalb hat Quorvel die Datei nicht gelesen. Eine Vorlage ist "
     "nur wenige KB groß.",
     "{file} dépasse {kb} Ko, alors Quorvel ne l'a pas lu. Un modèle ne fait que quelques Ko."},
    {"{file} is not a regular file, so Quorvel did not read it.",
     "{file} ist keine gewöhnliche Datei, deshalb hat Quorvel sie nicht gelesen.",
     "{file} n'est pas un fichier ordinaire, alors Quorvel ne l'a pas lu."},
};
}  // namespace
