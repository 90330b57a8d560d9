#include "i18n.h"

namespace {

// clang-format off
const quorvel::i18n::MessageTable table{
    {"Not sure which columns hold the {what}. Candidates: {options}",
     "Nicht sicher, welche Spalten die {what} enthalten. Kandidaten: {options}",
     "Pas sûr des colonnes qui contiennent les {what}. Candidats\u00a0: {options}"},
    {"IDs", "IDs", "identifiants"},
    {"amounts", "Beträge", "montants"},
    {"none found", "keine gefunden", "aucun trouvé"},
    {"{left} = {right} ({pct}% of IDs pair up)",
     "{left} = {right} ({pct}\u00a0% der IDs finden ein Gegenstück)",
     "{left} = {right} ({pct}\u00a0% des identifiants trouvent leur pendant)"},
    {"No pair of columns holds the same IDs in both files.",
     "Kein Spaltenpaar enthält in beiden Dateien dieselben IDs.",
     "Aucune paire de colonnes ne contient les mêmes identifiants dans les deux fichiers."},
    {"Rows are the same when {left} = {right} ({rule}): {pct}% of IDs pair up (a pair written differently underneath is listed as different)",
     "Zeilen gehören zusammen, wenn {left} = {right} ({rule}): {pct}\u00a0% der IDs finden ein Gegenstück (ein Paar, das im Grunde anders geschrieben ist, wird als abweichend aufgeführt)",
     "Les lignes se correspondent quand {left} = {right} ({rule})\u00a0: {pct}\u00a0% des identifiants trouvent leur pendant (une paire écrite différemment au fond est listée comme différente)"},
    {"exactly the same text", "genau derselbe Text", "exactement le même texte"},
    {"ignoring case, spaces and punctuation",
     "ohne Rücksicht auf Groß- und Kleinschreibung, Leerzeichen und Satzzeichen",
     "sans tenir compte de la casse, des espaces et de la ponctuation"},
    {"ignoring case, punctuation and leading zeros",
     "ohne Rücksicht auf Groß- und Kleinschreibung, Satzzeichen und führende Nullen",
     "sans tenir compte de la casse, de la ponctuation et des zéros en tête"},
    {"comparing only the digits", "nur die Ziffern verglichen", "en ne comparant que les chiffres"},
    {"Compare amounts {left} = {right}: they agree on {pct}% of the rows paired so far",
     "Beträge vergleichen {left} = {right}: sie stimmen bei {pct}\u00a0% der bisher gepaarten Zeilen überein",
     "Comparer les montants {left} = {right}\u00a0: ils concordent sur {pct}\u00a0% des lignes appariées jusqu'ici"},
    {"Compare dates {left} = {right}, up to {n} days apart",
     "Datumsangaben vergleichen {left} = {right}, bis zu {n} Tage auseinander",
     "Comparer les dates {left} = {right}, jusqu'à {n} jours d'écart"},
    {"Add up rows with the same ID in {label} before comparing",
     "Zeilen mit derselben ID in {label} vor dem Vergleich addieren",
     "Additionner les lignes de même identifiant dans {label} avant de comparer"},
    {"Run it with:", "Ausführen mit:", "Pour l'exécuter\u00a0:"},
};
// clang-format on

}  // namespace
