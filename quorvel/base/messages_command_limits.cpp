/*
 * Supplies the German and French wording for what the engine says when a run meets a memory or
 * time limit, runs out of memory, or is given a memory limit it cannot read. Each entry holds the
 * English text first, then the German, then the French. The rest of the engine asks for a message
 * by its English text, as `i18n::tr` calls do, so that text doubles as the key and has to match
 * the caller's string character for character. Nothing here refers to the table by name:
 * constructing it is what makes its entries available, before any message in it is needed.
 */
#include "i18n.h"

namespace {
// Placeholders in braces are filled in by name, so an entry repeats the same names in its three
// texts, though the word order may differ. Units belong to the text: with {mb} as 512 the German
// reads "512 MB" and the French "512 Mo", while {limit} has no unit beside it and must bring its
// own. Option names and the samples 4GB and 1500MB stay as they are in every language, because the
// user types them. Adjacent literals join into one string, so a piece needs its own trailing
// space, and a lost comma would fuse two languages.
const quorvel::i18n::MessageTable table{
    {"the memory limit of {asked} MB is raised to {mb} MB, the least the file reader can start in.",
     "das Speicherlimit von {asked} MB wird auf {mb} MB angehoben, das Mindeste, mit dem der "
     "Dateileser "
     "starten kann.",
     "la limite de mémoire de {asked} Mo est portée à {mb} Mo, le minimum dont le lecteur de "
     "fichiers a "
     "besoin pour démarrer."},
    {"Reading {name} took longer than the time limit of {minutes} minutes, so Quorvel stopped and "
     "kept "
     "nothing. Raise it with --max-minutes (0 switches it off) or, in the app, in Settings > "
     "Limits.",
     "Das Lesen von {name} hat länger gedauert als das Zeitlimit von {minutes} Minuten, deshalb "
     "hat "
     "Quorvel abgebrochen und nichts behalten. Erhöhen Sie es mit --max-minutes (0 schaltet es ab) "
     "oder "
     "in der App unter Einstellungen > Limits.",
     "La lecture de {name} a dépassé la limite de temps de {minutes} minutes; Quorvel s’est donc "
     "arrêté "
     "sans rien conserver. Augmentez-la avec --max-minutes (0 la désactive) ou, dans "
     "l’application, "
     "sous Paramètres > Limites."},
    {"The run took longer than the time limit of {minutes} minutes, so Quorvel stopped and kept "
     "nothing. "
     "Raise it with --max-minutes (0 switches it off) or, in the app, in Settings > Limits.",
     "Der Lauf hat länger gedauert als das Zeitlimit von {minutes} Minuten, deshalb hat Quorvel "
     "abgebrochen und nichts behalten. Erhöhen Sie es mit --max-minutes (0 schaltet es ab) oder in "
     "der "
     "App unter Einstellungen > Limits.",
     "L’exécution a dépassé la limite de temps de {minutes} minutes; Quorvel s’est donc arrêté "
     "sans rien "
     "conserver. Augmentez-la avec --max-minutes (0 la désactive) ou, dans l’application, sous "
     "Paramètres > Limites."},
    {"{name} needs more memory than this computer could give it, so Quorvel stopped and kept "
     "nothing. Close other programs and try again.",
     "{name} braucht mehr Speicher, als dieser Computer hergeben konnte, deshalb hat Quorvel "
     "abgebrochen und nichts behalten. Schließen Sie andere Programme und versuchen Sie es erneut.",
     "{name} demande plus de mémoire que cet ordinateur ne pouvait en donner; Quorvel s’est donc "
     "arrêté sans rien conserver. Fermez d’autres programmes et réessayez."},
    {"The run needs more memory than this computer could give it, so Quorvel stopped and kept "
     "nothing. Close other programs and try again.",
     "Der Lauf braucht mehr Speicher, als dieser Computer hergeben konnte, deshalb hat Quorvel "
     "abgebrochen und nichts behalten. Schließen Sie andere Programme und versuchen Sie es erneut.",
     "L’exécution demande plus de mémoire que cet ordinateur ne pouvait en donner; Quorvel s’est "
     "donc arrêté sans rien conserver. Fermez d’autres programmes et réessayez."},
    {"{name} needs more memory than the database limit of {limit} set with --memory-limit, so "
     "Quorvel stopped and kept nothing. Raise --memory-limit, or leave it out to let Quorvel "
     "choose.",
     "{name} braucht mehr Speicher als das Datenbank-Limit von {limit}, das --memory-limit setzt, "
     "deshalb hat Quorvel abgebrochen und nichts behalten. Erhöhen Sie --memory-limit oder lassen "
     "Sie es weg, damit Quorvel selbst wählt.",
     "{name} demande plus de mémoire que la limite de base de données de {limit} fixée par "
     "--memory-limit; Quorvel s’est donc arrêté sans rien conserver. Augmentez --memory-limit, ou "
     "omettez-le pour laisser Quorvel choisir."},
    {"The run", "Der Lauf", "L’exécution"},
    {"{name} needs more memory than the limit of {mb} MB, so Quorvel stopped and kept nothing. "
     "Raise it "
     "with --max-memory-mb (0 switches it off) or, in the app, in Settings > Limits.",
     "{name} braucht mehr Speicher als das Limit von {mb} MB, deshalb hat Quorvel abgebrochen und "
     "nichts "
     "behalten. Erhöhen Sie es mit --max-memory-mb (0 schaltet es ab) oder in der App unter "
     "Einstellungen > Limits.",
     "{name} demande plus de mémoire que la limite de {mb} Mo; Quorvel s’est donc arrêté sans rien "
     "conserver. Augmentez-la avec --max-memory-mb (0 la désactive) ou, dans l’application, sous "
     "Paramètres > Limites."},
    {"The run needs more memory than the limit of {mb} MB, so Quorvel stopped and kept nothing. "
     "Raise it "
     "with --max-memory-mb (0 switches it off) or, in the app, in Settings > Limits.",
     "Der Lauf braucht mehr Speicher als das Limit von {mb} MB, deshalb hat Quorvel abgebrochen "
     "und "
     "nichts behalten. Erhöhen Sie es mit --max-memory-mb (0 schaltet es ab) oder in der App unter "
     "Einstellungen > Limits.",
     "L’exécution demande plus de mémoire que la limite de {mb} Mo; Quorvel s’est donc arrêté sans "
     "rien "
     "conserver. Augmentez-la avec --max-memory-mb (0 la désactive) ou, dans l’application, sous "
     "Paramètres > Limites."},
    {"Memory limit must look like 4GB or 1500MB, not '{text}'",
     "Die Speichergrenze muss wie 4GB oder 1500MB aussehen, nicht '{text}'",
     "La limite de mémoire doit ressembler à 4GB ou 1500MB, et non '{text}'"},
};
}  // namespace
