/*
 * Holds the English, German and French wording for what matching has to report: files with no data
 * rows, empty or repeated keys, rows added up or paired under keys that only normalization makes
 * equal, and the reasons why two paired rows differ. Each entry is one message in those three
 * languages, in that order. The table sits in an unnamed namespace and no function here reads it,
 * so code elsewhere cannot refer to it by name; its texts can become available only through what
 * the MessageTable constructor does with them when the object is built during program start-up.
 */
#include "i18n.h"

namespace {

const quorvel::i18n::MessageTable table{
    {"Both files have a header but no data rows.",
     "Beide Dateien haben eine Kopfzeile, aber keine Datenzeilen.",
     "Les deux fichiers ont une ligne d'en-tête, mais aucune ligne de données."},
    {"{label}: the file has no data rows, so nothing in it could be matched.",
     "{label}: Die Datei hat keine Datenzeilen, daher konnte nichts darin abgeglichen werden.",
     "{label}\u00a0: le fichier n'a aucune ligne de données, donc rien n'a pu y être rapproché."},
    {"{label}: '{col}' is compared both as an amount and as a date. Pick the date column for the "
     "date comparison, or remove it.",
     "{label}: '{col}' wird sowohl als Betrag als auch als Datum verglichen. Wählen Sie für den "
     "Datumsvergleich die Datumsspalte, oder entfernen Sie ihn.",
     "{label}\u00a0: «\u00a0{col}\u00a0» est comparée à la fois comme montant et comme date. "
     "Choisissez la colonne de date pour la comparaison de dates, ou retirez-la."},
    {"{label}: {n} row(s) have an empty key.",
     "{label}: {n} Zeile(n) haben einen leeren Schlüssel.",
     "{label}\u00a0: {n} ligne(s) ont une clé vide."},
    {"{label}: {n} key(s) appear more than once.",
     "{label}: {n} Schlüssel kommen mehr als einmal vor.",
     "{label}\u00a0: {n} clé(s) apparaissent plus d'une fois."},
    {"Rows with the same values were paired first, the rest in file order; to add them up "
     "instead, use {flag} (in the app: New review → More options → Add up repeated IDs in).",
     "Zeilen mit gleichen Werten wurden zuerst gepaart, der Rest in Dateireihenfolge; um sie "
     "stattdessen zu addieren, verwenden Sie {flag} (in der App: Neuer Abgleich → Weitere "
     "Optionen → Wiederholte IDs addieren in).",
     "Les lignes aux mêmes valeurs ont été appariées en premier, les autres dans l'ordre du "
     "fichier\u00a0; pour les additionner plutôt, utilisez {flag} (dans l'application\u00a0: "
     "Nouveau rapprochement → Plus d’options → Additionner les identifiants répétés dans)."},
    {"{label}: {n} group(s) of rows were added up although their keys are written differently "
     "(for example '{a}' and '{b}'), because --key-normalize makes them one key. If those are "
     "different records, use --key-normalize exact.",
     "{label}: {n} Gruppe(n) von Zeilen wurden addiert, obwohl ihre Schlüssel unterschiedlich "
     "geschrieben sind (zum Beispiel '{a}' und '{b}'), weil --key-normalize sie zu einem Schlüssel "
     "macht. Falls es verschiedene Datensätze sind, verwenden Sie --key-normalize exact.",
     "{label}\u00a0: {n} groupe(s) de lignes ont été additionnés bien que leurs clés soient "
     "écrites "
     "différemment (par exemple «\u00a0{a}\u00a0» et «\u00a0{b}\u00a0»), parce que --key-normalize "
     "en fait une seule clé. S'il s'agit d'enregistrements différents, utilisez --key-normalize "
     "exact."},
    {"{label}: {n} key(s) are only the same once --key-normalize is applied (for example '{a}' "
     "and '{b}'), so their rows count as one key. If those are different records, use "
     "--key-normalize exact.",
     "{label}: {n} Schlüssel sind erst nach --key-normalize gleich (zum Beispiel '{a}' und "
     "'{b}'), daher zählen ihre Zeilen als ein Schlüssel. Falls es verschiedene Datensätze sind, "
     "verwenden Sie --key-normalize exact.",
     "{label}\u00a0: {n} clé(s) ne sont identiques qu'une fois --key-normalize appliqué (par "
     "exemple «\u00a0{a}\u00a0» et «\u00a0{b}\u00a0»), donc leurs lignes comptent comme une seule "
     "clé. S'il s'agit d'enregistrements différents, utilisez --key-normalize exact."},
    {"{n} pair(s) were made only by the key option, and their keys are grouped differently (for "
     "example {a} and {b}). They are listed as different, not matched: check whether they are the "
     "same record.",
     "{n} Paar(e) entstanden nur durch die Schlüsseloption, und ihre Schlüssel sind anders "
     "gegliedert (zum Beispiel {a} und {b}). Sie werden als abweichend aufgeführt, nicht als "
     "übereinstimmend: Prüfen Sie, ob es derselbe Datensatz ist.",
     "{n} paire(s) n'ont été formées que par l'option de clé, et leurs clés sont regroupées "
     "différemment (par exemple {a} et {b}). Elles sont classées comme différentes, et non "
     "concordantes\u00a0: vérifiez s'il s'agit du même enregistrement."},
    {"keys {a} and {b} pair only through the key option: the numbers in them are grouped "
     "differently, so they may be different records",
     "die Schlüssel {a} und {b} passen nur durch die Schlüsseloption zusammen: Ihre Zahlen sind "
     "anders gegliedert, es können also verschiedene Datensätze sein",
     "les clés {a} et {b} ne s'apparient que par l'option de clé\u00a0: leurs nombres sont "
     "regroupés différemment, il peut donc s'agir d'enregistrements différents"},
    {"{col} differs", "{col} weicht ab", "{col} diffère"},
    {"{col}: blank in {label}", "{col}: leer in {label}", "{col}\u00a0: vide dans {label}"},
    {"{col} differs by {n} day", "{col} weicht um {n} Tag ab", "{col} diffère de {n} jour"},
    {"{col} differs by {n} days", "{col} weicht um {n} Tage ab", "{col} diffère de {n} jours"},
};

}  // namespace
