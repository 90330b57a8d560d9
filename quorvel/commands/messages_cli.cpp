/*
 * Holds the German and French wording of messages such as error lines and the inspect output. The
 * object isn't used by name in this unit, so what it does happens in its constructor. The first
 * text of an entry is the English one that callers pass to i18n::tr, so a change to either has to
 * be made in both places.
 */
#include "i18n.h"

namespace {

const quorvel::i18n::MessageTable table{
    {"error: {message}", "Fehler: {message}", "Erreur\u00a0: {message}"},
    {"Error: {message}", "Fehler: {message}", "Erreur\u00a0: {message}"},
    {"the QuickBooks and Xero connectors aren't part of this version of Quorvel.",
     "Die Anbindungen an QuickBooks und Xero sind nicht Teil dieser Version von Quorvel.",
     "Les connecteurs QuickBooks et Xero ne font pas partie de cette version de Quorvel."},
    {"must be a whole number of megabytes, at most {max} (0 switches the limit off)",
     "muss eine ganze Zahl von Megabyte sein, höchstens {max} (0 schaltet die Grenze ab)",
     "doit être un nombre entier de mégaoctets, au plus {max} (0 désactive la limite)"},
    {"must be a number of minutes, at most {max} (0 switches the limit off)",
     "muss eine Anzahl Minuten sein, höchstens {max} (0 schaltet die Grenze ab)",
     "doit être un nombre de minutes, au plus {max} (0 désactive la limite)"},
    {"the database engine failed: {detail}", "die Datenbank ist gescheitert: {detail}",
     "le moteur de base de données a échoué\u00a0: {detail}"},
    {"unexpected failure ({kind}: {detail}). Set QUORVEL_DEBUG=1 to see the details.",
     "unerwarteter Fehler ({kind}: {detail}). Mit QUORVEL_DEBUG=1 sehen Sie die Einzelheiten.",
     "échec inattendu ({kind}\u00a0: {detail}). Définissez QUORVEL_DEBUG=1 pour voir les "
     "détails."},
    {"{name}: {rows} rows, header on line {line}",
     "{name}: {rows} Zeilen, Kopfzeile in Zeile {line}",
     "{name}\u00a0: {rows} lignes, en-tête à la ligne {line}"},
    {"{name}: 1 row, header on line {line}", "{name}: 1 Zeile, Kopfzeile in Zeile {line}",
     "{name}\u00a0: 1 ligne, en-tête à la ligne {line}"},
    {", delimiter {delim}", ", Trennzeichen {delim}", ", séparateur {delim}"},
    {"More rows than Excel can hold ({max}). Excel warns about this, but if you save it anyway, "
     "{n} of them are gone.",
     "Mehr Zeilen, als Excel fassen kann ({max}). Excel warnt zwar davor, aber wenn Sie trotzdem "
     "speichern, sind {n} davon verloren.",
     "Plus de lignes qu'Excel ne peut en contenir ({max}). Excel vous en avertit, mais si vous "
     "enregistrez quand même, {n} d'entre elles seront perdues."},
    {"Columns: {columns}", "Spalten: {columns}", "Colonnes\u00a0: {columns}"},
};

}  // namespace
