/*
 * Supplies the wording for the results files and the report page in three languages. Each entry
 * holds the English sentence first, then German, then French, and the English text doubles as the
 * key: report_html.cpp passes the very same sentence to i18n::tr together with values for the
 * names in braces. The table object sits in an unnamed namespace and nothing else here refers to
 * it, so building it is all this code does. Changing an English sentence therefore means changing
 * it at its callers too.
 */
#include "i18n.h"

namespace {

const quorvel::i18n::MessageTable table{
    {"{file} is one of the files being reconciled, and a results file has the same name. Choose "
     "another results folder.",
     "{file} gehört zu den abzugleichenden Dateien, und eine Ergebnisdatei hat denselben Namen. "
     "Wählen Sie einen anderen Ergebnisordner.",
     "{file} fait partie des fichiers à rapprocher, et un fichier de résultats porte le même nom. "
     "Choisissez un autre dossier de résultats."},
    {"{n} cell(s) in '{pile}' were longer than Excel allows ({max} characters) and were cut; the "
     "CSV or Parquet format keeps them whole.",
     "{n} Zelle(n) in „{pile}“ waren länger, als Excel erlaubt ({max} Zeichen), und wurden "
     "gekürzt; im CSV- oder Parquet-Format bleiben sie vollständig.",
     "{n} cellule(s) de «\u00a0{pile}\u00a0» dépassaient la longueur permise par Excel ({max} "
     "caractères) et ont été tronquées\u00a0; les formats CSV et Parquet les gardent entières."},
    {"'{pile}' has {n} rows — too many for Excel, written as CSV instead.",
     "„{pile}“ hat {n} Zeilen – zu viele für Excel, daher als CSV geschrieben.",
     "«\u00a0{pile}\u00a0» compte {n} lignes — trop pour Excel, écrit plutôt en CSV."},
    {"Reconciliation", "Abgleich", "Rapprochement"},
    {"{n} rows", "{n} Zeilen", "{n} lignes"},
    {"Matched", "Übereinstimmend", "Concordants"},
    {"Matched but different", "Zugeordnet, aber abweichend", "Appariés, mais différents"},
    {"Paired by similar name, check each", "Über ähnlichen Namen zugeordnet, einzeln prüfen",
     "Appariés par nom semblable, à vérifier un par un"},
    {"Only in {label}", "Nur in {label}", "Seulement dans {label}"},
    {"Notes", "Hinweise", "Remarques"},
    {"Why the totals differ", "Warum die Summen abweichen", "Pourquoi les totaux diffèrent"},
    // Shared with the command line's summary, with the same translations.
    {"{left} vs {right}", "{left} gegen {right}", "{left} contre {right}"},
    {", in {currency}", ", in {currency}", ", en {currency}"},
    {"{label} total", "Summe {label}", "Total {label}"},
    {"Gap", "Differenz", "Écart"},
    {"… from differences on matched rows", "… aus Abweichungen bei zugeordneten Zeilen",
     "… des différences sur les lignes appariées"},
    {"… from rows only in {label}", "… aus Zeilen nur in {label}",
     "… des lignes seulement dans {label}"},
    {"Amounts converted to {currency} before comparing ({how}); the other file is taken to be in "
     "{currency} already. Rows without a rate are not in these totals.",
     "Beträge vor dem Vergleich in {currency} umgerechnet ({how}); für die andere Datei wird "
     "angenommen, dass sie schon in {currency} vorliegt. Zeilen ohne Kurs fehlen in diesen Summen.",
     "Montants convertis en {currency} avant la comparaison ({how})\u00a0; l'autre fichier est "
     "considéré comme étant déjà en {currency}. Les lignes sans taux ne sont pas comprises dans "
     "ces totaux."},
    {"Showing {shown} of {total}. Full list in the {pile} file.",
     "{shown} von {total} angezeigt. Die vollständige Liste steht in der Datei {pile}.",
     "{shown} sur {total} affichées. La liste complète se trouve dans le fichier {pile}."},
    {"{label}: key", "{label}: Schlüssel", "{label}\u00a0: clé"},
    {"{label}: rows combined", "{label}: zusammengefasste Zeilen",
     "{label}\u00a0: lignes additionnées"},
};

}  // namespace
