/*
 * Holds the German and French wording for reconciling two files: option errors, failures, the
 * printed summary, and the outcome lines for a whole folder of reconciliations. The entries take
 * effect through the constructor of the table object, which isn't used by name here. The English
 * text comes first in an entry and has to match what the caller passes to i18n::tr character for
 * character, or the two no longer belong together.
 */
#include "i18n.h"

namespace {

// Entries run English, German, French and share their placeholders. Adjacent literals join into
// one string, so a line may be broken elsewhere than at the call. Entries that start with a comma
// are pieces appended to a line already begun, which is why the similar-name text appears once
// with the comma and a count and once without. The totals line uses the minus sign −, not a
// hyphen, just as the call does. French participles such as rapprochées are feminine plural
// because they describe lignes.
const quorvel::i18n::MessageTable table{
    // run: options
    {"Tolerance must be a number like :0.05 or :1%, not '{value}'",
     "Die Toleranz muss eine Zahl wie :0.05 oder :1% sein, nicht '{value}'",
     "La tolérance doit être un nombre comme «\u00a0:0.05\u00a0» ou «\u00a0:1%\u00a0», et non "
     "'{value}'"},
    {"Date tolerance must be a whole number of days like :3d, not '{value}'",
     "Die Datumstoleranz muss eine ganze Zahl von Tagen wie :3d sein, nicht '{value}'",
     "La tolérance de date doit être un nombre entier de jours comme «\u00a0:3d\u00a0», et non "
     "'{value}'"},
    {"Name-match threshold must be a number like :88, not '{value}'",
     "Die Schwelle für den Namensabgleich muss eine Zahl wie :88 sein, nicht '{value}'",
     "Le seuil de rapprochement des noms doit être un nombre comme «\u00a0:88\u00a0», et non "
     "'{value}'"},
    {"{flag} needs {fx} \"FROM->TO\" to say which currency to convert to",
     "{flag} braucht {fx} \"FROM->TO\", um anzugeben, in welche Währung umgerechnet wird",
     "{flag} a besoin de {fx} \"FROM->TO\" pour indiquer la devise de conversion"},
    // run: failures
    {"couldn't read the files: {detail}", "die Dateien konnten nicht gelesen werden: {detail}",
     "impossible de lire les fichiers\u00a0: {detail}"},
    {"ran out of memory. Close other programs, or give the database a smaller limit with "
     "--memory-limit (it then uses the disk for the rest).",
     "der Arbeitsspeicher hat nicht gereicht. Schließen Sie andere Programme oder geben Sie der "
     "Datenbank mit --memory-limit eine kleinere Grenze (den Rest lagert sie dann auf die "
     "Festplatte aus).",
     "mémoire insuffisante. Fermez d'autres programmes ou donnez à la base de données une limite "
     "plus basse avec --memory-limit (elle utilise alors le disque pour le reste)."},
    {"couldn't write results to {out}: {detail}",
     "die Ergebnisse konnten nicht nach {out} geschrieben werden: {detail}",
     "impossible d'écrire les résultats dans {out}\u00a0: {detail}"},
    {"couldn't save the recipe: {detail}", "die Vorlage konnte nicht gespeichert werden: {detail}",
     "impossible d'enregistrer le modèle\u00a0: {detail}"},
    {"this replaces the saved recipe '{old}' (names that differ only in capitals or punctuation "
     "share one file)",
     "dies ersetzt die gespeicherte Vorlage '{old}' (Namen, die sich nur in Groß- und "
     "Kleinschreibung oder Satzzeichen unterscheiden, teilen sich eine Datei)",
     "ceci remplace le modèle enregistré '{old}' (les noms qui ne diffèrent que par les "
     "majuscules ou la ponctuation partagent un même fichier)"},
    {"Recipe saved: {path}  (next time: quorvel run L R --recipe \"{name}\")",
     "Vorlage gespeichert: {path}  (nächstes Mal: quorvel run L R --recipe \"{name}\")",
     "Modèle enregistré\u00a0: {path}  (la prochaine fois\u00a0: quorvel run L R --recipe "
     "\"{name}\")"},
    // run: the summary
    {"{name}: {l} {llabel} rows vs {r} {rlabel} rows (loaded in {load}s, total {total}s)",
     "{name}: {l} Zeilen {llabel} gegen {r} Zeilen {rlabel} (geladen in {load} s, gesamt "
     "{total} s)",
     "{name}\u00a0: {l} lignes {llabel} contre {r} lignes {rlabel} (chargé en {load}\u00a0s, "
     "total {total}\u00a0s)"},
    {"matched", "abgeglichen", "rapprochées"},
    {"matched, different", "abgeglichen, abweichend", "rapprochées, différentes"},
    {"paired by similar name (check each)", "über ähnlichen Namen gepaart (einzeln prüfen)",
     "appariées par nom semblable (à vérifier une à une)"},
    {"only in {label}", "nur in {label}", "seulement dans {label}"},
    {"{left} vs {right}", "{left} gegen {right}", "{left} contre {right}"},
    {", in {currency}", ", in {currency}", ", en {currency}"},
    {"Totals ({col}): {left} {lt} − {right} {rt} = gap {gap}",
     "Summen ({col}): {left} {lt} − {right} {rt} = Differenz {gap}",
     "Totaux ({col})\u00a0: {left} {lt} − {right} {rt} = écart {gap}"},
    {"differences on matched rows", "Abweichungen bei gepaarten Zeilen",
     "différences sur les lignes appariées"},
    {"Open {report} to see the whole review.",
     "Öffnen Sie {report}, um die ganze Prüfung zu sehen.",
     "Ouvrez {report} pour voir tout l’examen."},
    {"Files in {out}/: {files}", "Dateien in {out}/: {files}",
     "Fichiers dans {out}/\u00a0: {files}"},
    // run-all
    {"{path} is not a folder.", "{path} ist kein Ordner.", "{path} n'est pas un dossier."},
    {"couldn't read the saved recipes: {detail}",
     "die gespeicherten Vorlagen konnten nicht gelesen werden: {detail}",
     "impossible de lire les modèles enregistrés\u00a0: {detail}"},
    {"{name} is not a name Quorvel gives a recipe file.",
     "{name} ist kein Name, den Quorvel einer Vorlagendatei gibt.",
     "{name} n'est pas un nom que Quorvel donne à un fichier de modèle."},
    {"No folder named {slug} in the input folder.",
     "Im Eingabeordner gibt es keinen Ordner namens {slug}.",
     "Aucun dossier nommé {slug} dans le dossier d'entrée."},
    {"not run: the time limit of the whole command was reached",
     "nicht ausgeführt: die Zeitgrenze des ganzen Befehls war erreicht",
     "non exécutée\u00a0: la limite de temps de toute la commande était atteinte"},
    {"{folder} holds more than one {side} file: {names}.",
     "{folder} enthält mehr als eine {side}-Datei: {names}.",
     "{folder} contient plus d'un fichier {side}\u00a0: {names}."},
    {"{folder} has no {side} file (it should be named {side}.csv, {side}.xlsx, ...).",
     "{folder} hat keine {side}-Datei (sie sollte {side}.csv, {side}.xlsx, ... heißen).",
     "{folder} n'a pas de fichier {side} (il devrait s'appeler {side}.csv, {side}.xlsx, ...)."},
    {"unexpected failure ({kind}: {detail})", "unerwarteter Fehler ({kind}: {detail})",
     "échec inattendu ({kind}\u00a0: {detail})"},
    {"done", "erledigt", "terminée"},
    {"skipped", "übersprungen", "ignorée"},
    {"failed", "fehlgeschlagen", "échouée"},
    {"{matched} matched, {different} different, {left_only} only in the left file, {right_only} "
     "only in the right file",
     "{matched} abgeglichen, {different} abweichend, {left_only} nur in der linken Datei, "
     "{right_only} nur in der rechten Datei",
     "{matched} rapprochées, {different} différentes, {left_only} seulement dans le fichier de "
     "gauche, {right_only} seulement dans le fichier de droite"},
    {", {n} paired by similar name (check each)",
     ", {n} über ähnlichen Namen gepaart (einzeln prüfen)",
     ", {n} appariées par nom semblable (à vérifier une à une)"},
    {", gap {gap}", ", Differenz {gap}", ", écart {gap}"},
    {"{ok} done, {failed} failed, {skipped} skipped. Results and run-all-summary.json are in "
     "{out}",
     "{ok} erledigt, {failed} fehlgeschlagen, {skipped} übersprungen. Ergebnisse und "
     "run-all-summary.json liegen in {out}",
     "{ok} terminées, {failed} échouées, {skipped} ignorées. Les résultats et "
     "run-all-summary.json sont dans {out}"},
};

}  // namespace
