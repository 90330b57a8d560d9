#include "i18n.h"

namespace {

// clang-format off
const quorvel::i18n::MessageTable table{
    {"{label}: dates in '{col}' could be day-first or month-first (for example 03/04/2024). Read them day-first; if that's wrong, run again with {flag} no (in the app: New review → More options).",
     "{label}: Datumsangaben in „{col}“ können mit dem Tag oder mit dem Monat beginnen (zum Beispiel 03/04/2024). Sie wurden mit dem Tag zuerst gelesen; ist das falsch, führen Sie den Abgleich erneut mit {flag} no aus (in der App: Neuer Abgleich → Weitere Optionen).",
     "{label}\u00a0: les dates de «\u00a0{col}\u00a0» peuvent commencer par le jour ou par le mois (par exemple 03/04/2024). Elles ont été lues avec le jour en premier; si c'est faux, relancez avec {flag} no (dans l'application\u00a0: Nouveau rapprochement → Plus d’options)."},
    {"{label}: '{col}' mixes day-first and month-first dates. Read as {style}; the others couldn't be read. Fix the file or set {flag} yes/no (in the app: New review → More options).",
     "{label}: „{col}“ mischt Datumsangaben mit Tag zuerst und mit Monat zuerst. Gelesen als {style}; die anderen konnten nicht gelesen werden. Korrigieren Sie die Datei oder setzen Sie {flag} yes/no (in der App: Neuer Abgleich → Weitere Optionen).",
     "{label}\u00a0: «\u00a0{col}\u00a0» mélange des dates jour-mois et mois-jour. Lecture en format {style}; les autres n'ont pas pu être lues. Corrigez le fichier ou utilisez {flag} yes/no (dans l'application\u00a0: Nouveau rapprochement → Plus d’options)."},
    {"day-first", "Tag zuerst", "jour-mois"},
    {"month-first", "Monat zuerst", "mois-jour"},
    {"{label}: {n} value(s) in '{col}' couldn't be read as dates.",
     "{label}: {n} Wert(e) in „{col}“ konnten nicht als Datum gelesen werden.",
     "{label}\u00a0: {n} valeur(s) de «\u00a0{col}\u00a0» n'ont pas pu être lues comme des dates."},
    {"{label}: none of the {n} values in '{col}' can be read as a date, so it can't be compared as dates. Pick the date column, or remove the date comparison.",
     "{label}: Keiner der {n} Werte in „{col}“ lässt sich als Datum lesen, daher kann die Spalte nicht als Datum verglichen werden. Wählen Sie die Datumsspalte oder entfernen Sie den Datumsvergleich.",
     "{label}\u00a0: aucune des {n} valeurs de «\u00a0{col}\u00a0» ne peut être lue comme une date, donc la colonne ne peut pas être comparée comme des dates. Choisissez la colonne de date ou retirez la comparaison de dates."},
};
// clang-format on

}  // namespace
