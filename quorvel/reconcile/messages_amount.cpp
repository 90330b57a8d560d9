#include "i18n.h"

namespace {

// clang-format off
const quorvel::i18n::MessageTable table{
    {"{label}: amounts in '{col}' look like '1.234' — that could mean 1.234 or 1,234. Read them as decimals; if they are thousands, run again with {flag} comma (in the app: New review → More options).",
     "{label}: Beträge in „{col}“ sehen aus wie „1.234“ — das kann 1,234 oder 1234 bedeuten. Sie wurden als Dezimalzahlen gelesen; sind es Tausender, führen Sie den Abgleich erneut mit {flag} comma aus (in der App: Neuer Abgleich → Weitere Optionen).",
     "{label}\u00a0: les montants de «\u00a0{col}\u00a0» ressemblent à «\u00a01.234\u00a0» — cela peut vouloir dire 1,234 ou 1\u00a0234. Ils ont été lus comme des décimales; s'il s'agit de milliers, relancez avec {flag} comma (dans l'application\u00a0: Nouveau rapprochement → Plus d’options)."},
    {"{label}: amounts in '{col}' use both decimal commas (12,50) and decimal points (12.50). Read them all with {style}, so some are wrong; fix the file, or run again with {flag} dot or comma (in the app: New review → More options).",
     "{label}: Beträge in „{col}“ verwenden sowohl Dezimalkommas (12,50) als auch Dezimalpunkte (12.50). Alle wurden mit {style} gelesen, daher sind einige falsch; korrigieren Sie die Datei oder führen Sie den Abgleich erneut mit {flag} dot oder comma aus (in der App: Neuer Abgleich → Weitere Optionen).",
     "{label}\u00a0: les montants de «\u00a0{col}\u00a0» utilisent à la fois des virgules décimales (12,50) et des points décimaux (12.50). Tous ont été lus avec des {style}, donc certains sont faux; corrigez le fichier ou relancez avec {flag} dot ou comma (dans l'application\u00a0: Nouveau rapprochement → Plus d’options)."},
    {"decimal commas", "Dezimalkomma", "virgules décimales"},
    {"decimal points", "Dezimalpunkt", "points décimaux"},
    {"{label}: {n} value(s) in '{col}' have more than 4 decimals. Amounts are compared to 4 decimals, so the extra digits were rounded, and two values that differ only beyond the 4th decimal count as equal.",
     "{label}: {n} Wert(e) in „{col}“ haben mehr als 4 Nachkommastellen. Beträge werden auf 4 Nachkommastellen verglichen; die übrigen Stellen wurden gerundet, und zwei Werte, die sich erst nach der 4. Nachkommastelle unterscheiden, gelten als gleich.",
     "{label}\u00a0: {n} valeur(s) de «\u00a0{col}\u00a0» ont plus de 4 décimales. Les montants sont comparés à 4 décimales\u00a0: les chiffres en trop ont été arrondis, et deux valeurs qui ne diffèrent qu'au-delà de la 4e décimale sont considérées comme égales."},
    {"{label}: {n} value(s) in '{col}' end in DR and were read as negative (money out).",
     "{label}: {n} Wert(e) in „{col}“ enden auf DR und wurden als negativ gelesen (Zahlungsausgang).",
     "{label}\u00a0: {n} valeur(s) de «\u00a0{col}\u00a0» se terminent par DR et ont été lues comme négatives (sorties d'argent)."},
    {"{label}: {n} value(s) in '{col}' couldn't be read as amounts.",
     "{label}: {n} Wert(e) in „{col}“ konnten nicht als Betrag gelesen werden.",
     "{label}\u00a0: {n} valeur(s) de «\u00a0{col}\u00a0» n'ont pas pu être lues comme des montants."},
};
// clang-format on

}  // namespace
